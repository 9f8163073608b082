// The program icon: every hicolor size is there, drawn at its own size, and
// is a drawing of the scalable icon (a PNG left stale after the SVG changed
// shows up as a large difference).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cmath>

#include "appicon.h"

namespace {

QString pngFor(int size) { return QStringLiteral(":/icons/hicolor/%1x%1/apps/torimo.png").arg(size); }

// Mean difference per channel (0..255) of two images of one size, over
// premultiplied pixels so that colour hidden under full transparency counts for nothing.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i) sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 4);
}

TEST(ProgramIcon, EverySizeIsDrawnAtItsSizeFromTheSvg) {
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> expected;
    for (int size : programIconSizes()) expected << QSize(size, size);
    EXPECT_EQ(icon.availableSizes(), expected);

    for (int size : programIconSizes()) {
        SCOPED_TRACE(size);
        QImage png(pngFor(size));
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.size(), QSize(size, size));
        EXPECT_TRUE(png.hasAlphaChannel());
        // Transparent corners (the rounded square), an opaque middle.
        EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(png.pixel(size / 2, size / 2)), 255);

        QImageReader svg(QStringLiteral(":/icons/torimo.svg"));
        svg.setScaledSize(QSize(size, size));
        const QImage drawn = svg.read();
        if (drawn.isNull()) GTEST_SKIP() << "no SVG image plugin: " << svg.errorString().toStdString();
        // Two renderers anti-alias differently, most at the smallest sizes.
        EXPECT_LT(meanDifference(png, drawn), size <= 24 ? 14.0 : 8.0);
    }
}

}  // namespace
