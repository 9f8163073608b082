#include "user_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr const char* kScanKey = "capture/scan";
constexpr const char* kScanFull = "all";
constexpr const char* kScanClassic = "classic";

}  // namespace

QString UserSettings::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/torimo/torimo.conf");
}

UserSettings::ScanChoice UserSettings::scanChoice() {
    const QSettings s(filePath(), QSettings::IniFormat);
    return s.value(kScanKey).toString() == QLatin1String(kScanFull) ? ScanChoice::Full : ScanChoice::Classic;
}

void UserSettings::setScanChoice(ScanChoice choice) {
    QSettings s(filePath(), QSettings::IniFormat);
    s.setValue(kScanKey, QLatin1String(choice == ScanChoice::Full ? kScanFull : kScanClassic));
    s.sync();
}
