#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace BrowserRules {

// The numeric value of a progress argument: a null value is 0, a text gives
// its leading number (0 when there is none).
double progressValue(const QVariant& psent);

// " 50%" for 50: a leading blank for values of 0 and above.
QString progressText(double value);

// Widths and positions (twips) that the main window takes on a resize. An
// empty value means "keep the old one" (it would be negative).
struct Layout {
    int lineEnd = 0;
    std::optional<int> comboWidth;
    std::optional<int> viewWidth;
    std::optional<int> textWidth;  // from the new (or kept) combo width
    std::optional<int> viewHeight;
    std::optional<int> barLeft;
};

// The width of a box at `left` that should be `wanted` wide but end `gap`
// before `obstacleLeft`; never below `minWidth`, never wider than `wanted`.
int widthBeside(int left, int wanted, int obstacleLeft, int gap, int minWidth);

Layout layout(int windowWidth, int clientWidth, int clientHeight, int labelWidth,
              int toolbarBottom, int barWidth, int currentComboWidth);

}  // namespace BrowserRules
