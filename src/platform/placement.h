#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class Program;
class QString;
class QWidget;

// Where windows open and how they stay on screen.
namespace Placement {

// The top-left corner of a window frame of `frame` size centred over
// `area` and moved, as little as needed, into `screen`; a frame larger
// than the screen keeps its top-left corner on it.
QPoint centredOver(const QRect& area, const QSize& frame, const QRect& screen);

// `frame` moved (and shrunk, keeping its top-left corner) into `screen`.
QRect keptInside(const QRect& frame, const QRect& screen);

}  // namespace Placement

// Places a secondary window before it is first shown: where the user last
// put it (when that is still on a screen), else over the main window's page
// area. Remembers the place when the window is hidden or closed.
void placeSecondaryWindow(QWidget* window, const QString& formName, QWidget* mainWindow, QWidget* pageArea);
