#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <span>

// Every window lays out its controls from one table: name, kind, caption,
// tool-tip and rectangle in twips, the way the window is laid out.
enum class ControlKind {
    Label,
    WrapLabel,      // a label whose text wraps
    Text,
    Password,       // a text box that shows "*"
    TextArea,       // a read-only text of several lines
    Button,
    ToolButton,     // a button with its caption under a picture
    PictureButton,  // picture only: the theme icon of the row
    ArrowButton,    // picture only: the "move down" arrow
    List,           // several entries can be chosen at once
    Check,
    Option,
    Combo,
    Frame,          // a plain container
    GroupFrame,     // a container with a frame and its caption drawn around it
    Box,            // a drawn rectangle
    Line,           // a horizontal rule
    PageView,
    Drive,
    Dir,
    File,
    Grid,
    Image,
    VScroll,
};

struct ControlRow {
    const char* name;
    ControlKind kind;
    const char* caption;
    const char* toolTip;
    int left, top, width, height;  // twips, relative to the container
    const char* container = nullptr;  // a control built earlier in the table, or the form
    const char* icon = nullptr;       // theme icon of a picture button
};

// Builds every control of a table, each named after its row (its objectName);
// returns them by name.
QHash<QString, QWidget*> buildControls(QWidget* form, std::span<const ControlRow> table);

// How much wider and higher a control would have to be to show its caption
// whole at its present font (0, 0 when it fits). Labels, buttons, options,
// check boxes and framed groups have captions; other controls fit.
QSize captionExcess(const QWidget* control);

// Shrinks the font of each control under `window` whose caption does not fit,
// half a point at a time down to kSmallestCaptionPoint; positions and sizes
// stay as laid out. Returns the controls that still do not fit.
inline constexpr double kSmallestCaptionPoint = 6.5;
QList<QWidget*> fitCaptions(QWidget* window);

// Widens or heightens a window so that each laid-out control that starts
// inside it also ends inside it (a layout drawn for a window frame of another
// size can run a few pixels past the edge). Controls moved out of sight stay
// out of sight.
void fitWindowToControls(QWidget* window);
