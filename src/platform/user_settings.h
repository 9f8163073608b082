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

    // Connections to one server at once, for scans and downloads (1 to 8;
    // 4 until the user chooses).
    static int connectionsPerHost();
    static void setConnectionsPerHost(int n);

    // The settings file.
    static QString filePath();
};
