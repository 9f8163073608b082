#pragma once

#include <QString>

// Settings of our own, for what goes beyond the Windows program: an ini file
// in the XDG config folder (normally ~/.config/torimo/torimo.conf). The
// Windows-format working files never hold them.
class UserSettings {
public:
    // What "自動取込" (toolbar button and menu item) runs.
    enum class ScanChoice { Classic, Full };

    static ScanChoice scanChoice();  // Classic unless Full was stored
    static void setScanChoice(ScanChoice choice);

    // The settings file.
    static QString filePath();
};
