// Button pictures looked up when first drawn: the same pixels as the picture
// looked up at once, sharp at 200 %, and the style's picture where neither the
// theme nor the program has one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>

#include "icons.h"

namespace {

QImage pixels(const QIcon& icon, qreal scale) {
    return icon.pixmap(QSize(16, 16), scale).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage painted(const QIcon& icon) {
    QImage image(QSize(24, 24), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    icon.paint(&p, QRect(4, 4, 16, 16));
    return image;
}

TEST(DeferredButtonIcon, DrawsWhatTheImmediateLookUpFinds) {
    const struct {
        const char* name;
        QStyle::StandardPixmap fallback;
        bool fromStyle;  // neither theme nor program has the name
    } cases[] = {
        {"go-home", QStyle::SP_DirHomeIcon, false},          // a theme (or bundled) picture
        {"applications-painting", QStyle::SP_DesktopIcon, false},  // bundled where no theme has it
        {"torimo-no-such-picture", QStyle::SP_BrowserStop, true},
        {"", QStyle::SP_FileDialogContentsView, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QIcon deferred = deferredButtonIcon(QString::fromLatin1(c.name), c.fallback);
        EXPECT_FALSE(deferred.isNull());
        const QIcon expected = c.fromStyle ? QApplication::style()->standardIcon(c.fallback)
                                           : buttonIcon(QString::fromLatin1(c.name));
        ASSERT_FALSE(expected.isNull());
        for (qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(scale);
            const QImage got = pixels(deferred, scale);
            // A picture for a 200 % display has twice the pixels, not a blown-up 16 x 16.
            EXPECT_EQ(got.size(), QSize(16, 16) * scale);
            EXPECT_EQ(got, pixels(expected, scale));
        }
        EXPECT_EQ(painted(deferred), painted(expected));
        // A copy (a button's icon is copied into its style option) draws the same.
        const QIcon copy = deferred;
        QIcon detached = copy;
        detached.detach();
        EXPECT_EQ(pixels(detached, 1.0), pixels(expected, 1.0));
    }
}

}  // namespace
