#pragma once

#include <QIcon>
#include <QList>

// The program's own icon, shipped inside the binary so every window has it
// even when the icon theme does not (a build run from its folder, a desktop
// that ignores hicolor). The desktop file names the installed theme copy.
inline constexpr const char* kProgramIconName = "torimo";

// The pixel sizes drawn for the hicolor theme (besides the scalable one).
QList<int> programIconSizes();
QIcon programIcon();
