#pragma once

#include <QIcon>
#include <QString>

// The picture for a button, by its freedesktop icon name ("go-home",
// "document-print", ...): the desktop theme's own icon where the theme has
// one (its symbolic form otherwise), else the program's bundled SVG, else an
// empty icon. SVGs stay sharp on a display scaled to 200 %.
QIcon buttonIcon(const QString& name);

// True when the program bundles a picture of its own for the name.
bool hasBundledIcon(const QString& name);
