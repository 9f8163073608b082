/*
 * Pure calculations for the main browser window: reading a progress value, formatting it, and the
 * widths and places the controls take on a resize.
 */
#include "browser_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace BrowserRules {

double progressValue(const QVariant& psent) {
    if (psent.isNull() || !psent.isValid()) return 0;
    if (psent.typeId() == QMetaType::QString) {
        // Only a number at the start counts: " 12.5 of 100" gives 12.5, and "abc" gives 0.
        static const QRegularExpression lead(QStringLiteral("^\\s*([-+]?\\d*\\.?\\d+)"));
        const auto m = lead.match(psent.toString());
        return m.hasMatch() ? m.captured(1).toDouble() : 0;
    }
    bool ok = false;
    const double v = psent.toDouble(&ok);
    return ok ? v : 0;
}

QString progressText(double value) {
    const QString number = QString::number(value, 'g', 15);
    return (value >= 0 ? " " : "") + number + "%";
}

int widthBeside(int left, int wanted, int obstacleLeft, int gap, int minWidth) {
    const int room = obstacleLeft - gap - left;
    if (room >= wanted) return wanted;
    // Room 1300 with 2000 wanted gives 1300; room 200 with minWidth 500 gives 500.
    return std::max(std::min(room, wanted), std::min(minWidth, wanted));
}

Layout layout(int windowWidth, int clientWidth, int clientHeight, int labelWidth,
              int toolbarBottom, int barWidth, int currentComboWidth) {
    Layout l;
    l.lineEnd = windowWidth - 100;
    const int combo = clientWidth - 100 - labelWidth - 1500;
    if (combo >= 0) l.comboWidth = combo;
    const int view = clientWidth - 100;
    if (view >= 0) l.viewWidth = view;
    // The text box follows the new combo width when there is one, else the current one. For
    // example, client width 9000 and label width 1000 give combo 6400 and text 6110.
    const int text = l.comboWidth.value_or(currentComboWidth) - 290;
    if (text >= 0) l.textWidth = text;
    const int height = clientHeight - toolbarBottom - 100;
    if (height >= 0) l.viewHeight = height;
    l.barLeft = windowWidth - barWidth - 130;
    return l;
}

}  // namespace BrowserRules
