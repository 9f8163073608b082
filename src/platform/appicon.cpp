/*
 * Builds the program icon from PNGs compiled into the binary's Qt resources. The resource is
 * registered once, then each listed size whose file exists in it is added to one QIcon.
 */
#include "appicon.h"

#include <QFile>
#include <QString>

static void initIconResource() {
    // A function-local static runs Q_INIT_RESOURCE only on the first call.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

QList<int> programIconSizes() { return {16, 22, 24, 32, 48, 64, 128, 256}; }

QIcon programIcon() {
    initIconResource();
    QIcon shipped;
    for (int size : programIconSizes()) {
        const QString file = QStringLiteral(":/icons/hicolor/%1x%1/apps/torimo.png").arg(size);
        if (QFile::exists(file)) shipped.addFile(file, QSize(size, size));
    }
    // Sizes with no file are skipped; with none present the icon is null.
    return shipped;
}
