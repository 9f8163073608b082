/*
 * Decides where a secondary window opens and remembers where the user left it.
 * placeSecondaryWindow marks each window once with a dynamic property and attaches a PlaceKeeper
 * event filter that the window owns. It then tries the saved top-left corner and clamps it onto
 * the screen under the frame's centre; failing that, it centres the window over the visible page
 * area or the main window. PlaceKeeper writes the frame's top-left under the same per-form key
 * whenever the window is hidden or closed, so the next placement reads it back.
 */
#include "placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace Placement {

QPoint centredOver(const QRect& area, const QSize& frame, const QRect& screen) {
    // QRect::center() rounds down on an inclusive right edge, and the +1 makes up for it: an area
    // of 0..99 has centre 49, and a 50-wide frame gets 49 - 25 + 1 = 25, covering 25..74.
    QPoint p(area.center().x() - frame.width() / 2 + 1, area.center().y() - frame.height() / 2 + 1);
    // The min pulls the right edge in first and the max then pushes the left edge out. On a
    // 0..1919 screen, a 2000-wide frame gets min(p, -80), then max(0, -80) = 0, so its top-left
    // stays on the screen.
    p.setX(std::max(screen.left(), std::min(p.x(), screen.right() + 1 - frame.width())));
    p.setY(std::max(screen.top(), std::min(p.y(), screen.bottom() + 1 - frame.height())));
    return p;
}

QRect keptInside(const QRect& frame, const QRect& screen) {
    // Shrinking to the screen's size first means the clamp below always fits the whole rect.
    const QSize size(std::min(frame.width(), screen.width()), std::min(frame.height(), screen.height()));
    QPoint p = frame.topLeft();
    p.setX(std::max(screen.left(), std::min(p.x(), screen.right() + 1 - size.width())));
    p.setY(std::max(screen.top(), std::min(p.y(), screen.bottom() + 1 - size.height())));
    return QRect(p, size);
}

}  // namespace Placement

namespace {

// One settings object, created on first call and shared by every read and write of window places.
QSettings& placeSettings() {
    static QSettings settings(QStringLiteral("Torimo"), QStringLiteral("Torimo"));
    return settings;
}

// For example "windows/Frm_Save/pos".
QString key(const QString& formName) { return QStringLiteral("windows/%1/pos").arg(formName); }

// Writes the window's place whenever it goes away.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) {
            auto* w = static_cast<QWidget*>(watched);
            // Only a normal-state window with an explicit position is saved, so minimized or
            // maximized geometry never replaces the remembered place.
            if (w->isWindow() && !w->isMinimized() && !w->isMaximized() && w->testAttribute(Qt::WA_Moved)) {
                placeSettings().setValue(key(m_name), w->frameGeometry().topLeft());
                // Written out at once rather than left for later.
                placeSettings().sync();
            }
        }
        // The event is never consumed; the window still hides or closes as usual.
        return false;
    }

private:
    QString m_name;
};

}  // namespace

void placeSecondaryWindow(QWidget* window, const QString& formName, QWidget* mainWindow, QWidget* pageArea) {
    if (!window || window == mainWindow) return;
    // The property makes this run once per window, so later shows keep wherever the window is now
    // and no second filter is added.
    if (window->property("torimoPlaced").toBool()) return;
    window->setProperty("torimoPlaced", true);
    window->installEventFilter(new PlaceKeeper(formName, window));

    const QVariant saved = placeSettings().value(key(formName));
    if (saved.isValid()) {
        const QPoint p = saved.toPoint();
        const QRect frame(p, window->frameGeometry().size());
        // A saved place whose centre lies on no current screen is ignored, and the window is
        // centred instead.
        if (QScreen* s = QGuiApplication::screenAt(frame.center())) {
            window->move(Placement::keptInside(frame, s->availableGeometry()).topLeft());
            return;
        }
    }
    // When neither widget is visible the window is left where Qt puts it.
    QWidget* over = pageArea && pageArea->isVisible() ? pageArea : mainWindow;
    if (!over || !over->isVisible()) return;
    const QRect area(over->mapToGlobal(QPoint(0, 0)), over->size());
    QScreen* screen = over->screen();
    if (!screen) return;
    window->move(Placement::centredOver(area, window->frameGeometry().size(), screen->availableGeometry()));
}
