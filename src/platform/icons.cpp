#include "icons.h"

#include <QApplication>
#include <QDir>
#include <QIconEngine>
#include <QPainter>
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

namespace {

// Stands for a button picture until something needs its pixels or sizes;
// then the theme is asked once and everything goes to the found picture.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QString name, QStyle::StandardPixmap fallback) : m_name(std::move(name)), m_fallback(fallback) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // `size` is in device pixels here.
        if (scale <= 0) scale = 1;
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // There is always a picture: the style's own one at worst.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("torimo-deferred"); }
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(m_name, m_fallback);
        copy->m_icon = m_icon;
        copy->m_found = m_found;
        return copy;
    }

private:
    const QIcon& icon() {
        if (!m_found) {
            m_found = true;
            m_icon = buttonIcon(m_name);
            if (m_icon.isNull() && QApplication::instance()) m_icon = QApplication::style()->standardIcon(m_fallback);
        }
        return m_icon;
    }

    QString m_name;
    QStyle::StandardPixmap m_fallback;
    QIcon m_icon;
    bool m_found = false;
};

}  // namespace

QIcon deferredButtonIcon(const QString& name, QStyle::StandardPixmap fallback) {
    return QIcon(new DeferredIconEngine(name, fallback));
}
