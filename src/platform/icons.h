#pragma once

#include <QIcon>
#include <QStyle>
#include <QString>

// The picture for a button, by its freedesktop icon name ("go-home",
// "document-print", ...): the desktop theme's own icon where the theme has
// one (its symbolic form otherwise), else the program's bundled SVG, else an
// empty icon. SVGs stay sharp on a display scaled to 200 %.
QIcon buttonIcon(const QString& name);

// The same picture, looked up only when it is first drawn or asked about,
// and the style's standard picture `fallback` when neither the theme nor the
// program has one. Never a null icon. Building a window full of these costs
// no theme look-up, so a window can be shown before its pictures are found.
QIcon deferredButtonIcon(const QString& name, QStyle::StandardPixmap fallback);

// True when the program bundles a picture of its own for the name.
bool hasBundledIcon(const QString& name);
