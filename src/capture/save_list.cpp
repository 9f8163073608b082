/*
 * Reads a leading number from text, writes counts back as short numbers, and orders list-box
 * entries case-blind through one shared collator. sortedInsertPosition uses listBoxLess with a
 * binary search, so the list it is given must already be sorted by that same order.
 */
#include "save_list.h"

#include <QCollator>

#include <algorithm>

namespace savelist {

double vbVal(const QString& text) {
    int i = 0;
    const int n = int(text.size());
    // Leading blanks are spaces, tabs and the ideographic space U+3000.
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t') ||
                     text.at(i) == QChar(0x3000)))
        ++i;
    const int start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) ++i;
    bool digits = false;
    // Only ASCII digits count, since isDigit alone also accepts other scripts' digits.
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 0x80) {
        ++i;
        digits = true;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 0x80) {
            ++i;
            digits = true;
        }
    }
    // A lone sign or point, such as "+" or ".", has no digits and gives 0.
    if (!digits) return 0;
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0;
}

QString numberText(double value) { return QString::number(value, 'g', 15); }

namespace {
const QCollator& collator() {
    // Built once, on first use, and reused by every comparison.
    static const QCollator c = [] {
        QCollator k;
        k.setCaseSensitivity(Qt::CaseInsensitive);
        return k;
    }();
    return c;
}
}  // namespace

bool listBoxLess(const QString& a, const QString& b) {
    // Folding first keeps the order case-blind even where the collation
    // itself would not be.
    return collator().compare(a.toCaseFolded(), b.toCaseFolded()) < 0;
}

int sortedInsertPosition(const QStringList& sorted, const QString& text) {
    // upper_bound returns the position after equal entries: "b" in ["a","B","c"] goes to 2.
    const auto it = std::upper_bound(sorted.cbegin(), sorted.cend(), text, listBoxLess);
    return int(it - sorted.cbegin());
}

}  // namespace savelist
