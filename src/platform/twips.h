#pragma once

#include <QRect>
#include <QWidget>

// Window layouts are given in twips: 15 twips to a pixel at 96 dpi.
constexpr int twips(int t) { return t / 15; }
constexpr int toTwips(int px) { return px * 15; }

// Moves a control to a rectangle given in twips.
inline void placeTwips(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
    // Kept so that a check can tell a planned overlap from an accidental one.
    w->setProperty("designRect", w->geometry());
}

// "Moved out of sight": top = 60000 twips. The control keeps existing and
// can still be used by code (and reached by keyboard).
inline void moveOutOfSight(QWidget* w) { w->move(w->x(), twips(60000)); }
