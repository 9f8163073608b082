#include "icons.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

// The pictures live in a resource of a static library: make sure they are linked in.
static void initButtonResource() { Q_INIT_RESOURCE(buttons); }

namespace {

void prepareThemes() {
    static bool done = false;
    if (done) return;
    done = true;
    initButtonResource();
    // Outside a desktop session Qt looks only in "hicolor", which has no
    // action icons: the desktop's usual theme is asked next.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor")) {
        for (const char* theme : {"Adwaita", "breeze"}) {
            if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                        QStringLiteral("icons/%1/index.theme").arg(QLatin1String(theme)))
                     .isEmpty()) {
                QIcon::setFallbackThemeName(QString::fromLatin1(theme));
                break;
            }
        }
    }
}

}  // namespace

bool hasBundledIcon(const QString& name) {
    prepareThemes();
    return QFile::exists(QStringLiteral(":/buttons/%1.svg").arg(name));
}

QIcon buttonIcon(const QString& name) {
    prepareThemes();
    if (name.isEmpty()) return {};
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    const QString symbolic = name + QStringLiteral("-symbolic");
    if (QIcon::hasThemeIcon(symbolic)) return QIcon::fromTheme(symbolic);
    if (hasBundledIcon(name)) return QIcon(QStringLiteral(":/buttons/%1.svg").arg(name));
    return {};
}
