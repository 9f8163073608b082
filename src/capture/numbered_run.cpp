#include "numbered_run.h"

#include <cmath>
#include <vector>

namespace {

// Code points, so that a character outside the basic plane (a surrogate pair
// in UTF-16) is compared and moved as one character.
using Chars = std::vector<char32_t>;

// Both ways keep every character as it was: U+FEFF is text here, not a
// byte order mark, and a lone surrogate stays itself rather than becoming
// U+FFFD (Qt's UCS-4 conversions do both).
Chars toChars(const QString& text) {
    Chars out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

QString fromChars(const Chars& chars) {
    QString out;
    out.reserve(static_cast<qsizetype>(chars.size()));
    for (const char32_t c : chars) {
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Writes k with at least `width` digits, as the formats "0" … "00000" do
// (a fraction is rounded, half away from zero).
QString formatNumber(double k, int width) {
    const long long whole = std::llround(k);
    QString digits = QString::number(whole < 0 ? -whole : whole);
    digits = digits.rightJustified(width, QLatin1Char('0'));
    return whole < 0 ? QLatin1Char('-') + digits : digits;
}

constexpr int kMaxWidth = 5;

}  // namespace

NumberedRunSplit splitNumberedRun(const QString& first, const QString& last) {
    const Chars s = toChars(first);
    const Chars e = toChars(last);

    // The shared prefix; from the first difference on, both texts go into
    // the middle parts. A character of `last` beyond its end is empty and so
    // adds nothing to m2.
    Chars prefix, m1, m2;
    bool differing = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t a = s[i];
        const bool haveB = i < e.size();
        if (!differing && haveB && e[i] == a) {
            prefix.push_back(a);
        } else {
            differing = true;
            m1.push_back(a);
            if (haveB) m2.push_back(e[i]);
        }
    }

    // The shared suffix, walking the middle parts from the end of m1. Both
    // are indexed from the left, so a shorter m2 lines up wrongly; that is
    // how runs with numbers of different lengths have always been split.
    Chars suffix, n1, n2;
    differing = false;
    for (size_t i = m1.size(); i-- > 0;) {
        const char32_t a = m1[i];
        const bool haveB = i < m2.size();
        if (!differing && haveB && m2[i] == a) {
            suffix.insert(suffix.begin(), a);
        } else {
            differing = true;
            n1.insert(n1.begin(), a);
            if (haveB) n2.insert(n2.begin(), m2[i]);
        }
    }

    NumberedRunSplit split;
    split.prefix = fromChars(prefix);
    split.n1 = fromChars(n1);
    split.n2 = fromChars(n2);
    split.suffix = fromChars(suffix);
    split.width = static_cast<int>(n1.size());
    return split;
}

double leadingNumber(const QString& text) {
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n')) compact += c;
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < compact.size() && (compact[i] == QLatin1Char('-') || compact[i] == QLatin1Char('+'))) {
        negative = compact[i] == QLatin1Char('-');
        ++i;
    }
    auto isDigit = [&](qsizetype at) {
        return at < compact.size() && compact[at] >= QLatin1Char('0') && compact[at] <= QLatin1Char('9');
    };
    double value = 0;
    bool any = false;
    while (isDigit(i)) {
        value = value * 10 + (compact[i].unicode() - '0');
        any = true;
        ++i;
    }
    if (i < compact.size() && compact[i] == QLatin1Char('.')) {
        ++i;
        double scale = 0.1;
        while (isDigit(i)) {
            value += (compact[i].unicode() - '0') * scale;
            scale /= 10;
            any = true;
            ++i;
        }
    }
    if (!any) return 0;
    return negative ? -value : value;
}

QStringList numberedRun(const QString& first, const QString& last) {
    const NumberedRunSplit split = splitNumberedRun(first, last);
    QStringList run;
    // Only widths 1 to 5 are written; any other width gives nothing, so there
    // is no point walking the numbers at all.
    if (split.width < 1 || split.width > kMaxWidth) return run;
    const double from = leadingNumber(split.n1);
    const double to = leadingNumber(split.n2);
    if (from > to) return run;
    // At most five characters each: the run is bounded (under 110,000 entries).
    const long long count = static_cast<long long>(std::floor(to - from)) + 1;
    run.reserve(static_cast<qsizetype>(count));
    for (long long i = 0; i < count; ++i) {
        run << split.prefix + formatNumber(from + static_cast<double>(i), split.width) + split.suffix;
    }
    return run;
}

NumberedRunOutcome numberedRunForCommandLine(const QString& first, const QString& last) {
    NumberedRunOutcome outcome;
    if (first.isEmpty() || last.isEmpty()) {
        outcome.error = QStringLiteral("開始画像と終了画像のアドレスを指定してください。");
        return outcome;
    }
    if (first == last) {
        outcome.error = QStringLiteral("開始画像と終了画像が同じです。");
        return outcome;
    }
    const NumberedRunSplit split = splitNumberedRun(first, last);
    if (split.width == 0) {
        outcome.error = QStringLiteral("開始画像と終了画像に番号の違いがありません。");
        return outcome;
    }
    if (split.width > kMaxWidth) {
        outcome.error = QStringLiteral("番号の部分が長すぎます（%1 文字まで）。").arg(kMaxWidth);
        return outcome;
    }
    outcome.addresses = numberedRun(first, last);
    if (outcome.addresses.isEmpty()) {
        outcome.error = QStringLiteral("開始画像の番号が終了画像の番号より大きいです。");
    }
    return outcome;
}
