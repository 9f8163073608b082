/*
 * Keeps the user's choices in an INI file under the generic config location. Each call opens the
 * file anew, and each setter syncs before returning, so a later getter sees the new value.
 */
#include "user_settings.h"

#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

#include "transfer_engine.h"

namespace {

constexpr const char* kScanKey = "capture/scan";
constexpr const char* kScanFull = "all";
constexpr const char* kScanClassic = "classic";
constexpr const char* kPerHostKey = "transfer/connectionsPerHost";

}  // namespace

QString UserSettings::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/torimo/torimo.conf");
}

UserSettings::ScanChoice UserSettings::scanChoice() {
    const QSettings s(filePath(), QSettings::IniFormat);
    // Anything stored other than "all", including no value at all, reads as Classic.
    return s.value(kScanKey).toString() == QLatin1String(kScanFull) ? ScanChoice::Full : ScanChoice::Classic;
}

void UserSettings::setScanChoice(ScanChoice choice) {
    QSettings s(filePath(), QSettings::IniFormat);
    s.setValue(kScanKey, QLatin1String(choice == ScanChoice::Full ? kScanFull : kScanClassic));
    s.sync();
}

int UserSettings::connectionsPerHost() {
    const QSettings s(filePath(), QSettings::IniFormat);
    bool ok = false;
    const int n = s.value(kPerHostKey).toInt(&ok);
    // A missing or non-numeric value gives kPerHost; a stored 0 reads as 1 and 20 as kTotal (8).
    if (!ok) return int(transfer::ConnectionLimits::kPerHost);
    return std::clamp(n, 1, int(transfer::ConnectionLimits::kTotal));
}

void UserSettings::setConnectionsPerHost(int n) {
    QSettings s(filePath(), QSettings::IniFormat);
    // Clamped on write as well, so the file never holds a count outside 1 to kTotal.
    s.setValue(kPerHostKey, std::clamp(n, 1, int(transfer::ConnectionLimits::kTotal)));
    s.sync();
}
