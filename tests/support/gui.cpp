/*
 * Holds this process's temporary home in a function-local static, and builds fixture paths from an
 * environment override or the source tree.
 */
#include "gui.h"

#include <QByteArray>

namespace {
QString& homeStore() {
    static QString home;
    return home;
}
}  // namespace

// Set once by main() before any test runs.
void setTestHome(const QString& home) { homeStore() = home; }

QString testHome() { return homeStore(); }

QString fixturePath(const QString& relative) {
    QString root = qEnvironmentVariable("TORIMO_FIXTURES");
    // An unset or empty variable falls back to the fixtures folder in the source tree.
    if (root.isEmpty()) root = QStringLiteral(TORIMO_SOURCE_DIR "/tests/fixtures");
    return root + QLatin1Char('/') + relative;
}
