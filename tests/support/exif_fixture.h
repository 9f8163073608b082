#pragma once

// Camera-style JPEG files for tests and benchmarks: a main picture with an
// EXIF block (APP1 right after the start marker) whose second IFD points at
// an embedded JPEG thumbnail, the way cameras write them.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace exiffixture {

inline QByteArray jpegBytes(const QImage& image, int quality = 85) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return out;
}

// `orientation` 0 writes no orientation tag; `bigEndian` writes "MM" order.
inline QByteArray cameraJpeg(const QImage& main, const QImage& thumbnail, int orientation = 1,
                             bool bigEndian = false, int quality = 85) {
    const QByteArray thumb = thumbnail.isNull() ? QByteArray() : jpegBytes(thumbnail, 80);
    QByteArray tiff;
    auto u16 = [&](quint32 v) {
        if (bigEndian) {
            tiff += char((v >> 8) & 0xFF);
            tiff += char(v & 0xFF);
        } else {
            tiff += char(v & 0xFF);
            tiff += char((v >> 8) & 0xFF);
        }
    };
    auto u32 = [&](quint32 v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    tiff += bigEndian ? "MM" : "II";
    u16(42);
    u32(8);
    // IFD0: the orientation (when asked) and the offset of IFD1.
    const int ifd0Entries = orientation > 0 ? 1 : 0;
    const quint32 ifd1At = 8 + 2 + 12 * ifd0Entries + 4;
    u16(ifd0Entries);
    if (orientation > 0) {
        u16(0x0112);
        u16(3);  // SHORT
        u32(1);
        u16(quint32(orientation));
        u16(0);
    }
    u32(thumb.isEmpty() ? 0 : ifd1At);
    if (!thumb.isEmpty()) {
        const quint32 thumbAt = ifd1At + 2 + 12 * 2 + 4;
        u16(2);
        u16(0x0201);
        u16(4);  // LONG
        u32(1);
        u32(thumbAt);
        u16(0x0202);
        u16(4);
        u32(1);
        u32(quint32(thumb.size()));
        u32(0);
        tiff += thumb;
    }
    QByteArray app1("\xFF\xE1", 2);
    const int length = 2 + 6 + int(tiff.size());
    app1 += char((length >> 8) & 0xFF);
    app1 += char(length & 0xFF);
    app1 += QByteArray("Exif\0\0", 6);
    app1 += tiff;

    QByteArray file = jpegBytes(main, quality);
    file.insert(2, app1);
    return file;
}

// The thumbnail a camera writes of a photo: 160 x 120, the photo fitted
// inside with black bars where the proportions differ.
inline QImage cameraThumbnail(const QImage& photo) {
    QImage thumb(160, 120, QImage::Format_RGB32);
    thumb.fill(Qt::black);
    const QImage small = photo.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            thumb.setPixel((160 - small.width()) / 2 + x, (120 - small.height()) / 2 + y, small.pixel(x, y));
    return thumb;
}

}  // namespace exiffixture
