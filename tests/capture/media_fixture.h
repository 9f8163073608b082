/*
 * Builds small media files in memory for tests: pictures through Qt's image writers, and WAV, MP4,
 * AVI and MP3 data assembled from little- and big-endian integer helpers and MP4 boxes. Only the
 * header fields a reader needs for size, duration or dimensions are filled; the rest is zero
 * padding.
 */
#pragma once

// Small media files made in memory: pictures through Qt's writers, and the
// headers of sound and video files as their formats lay them out.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

namespace mediafixture {


// Returns an empty array when the writer fails, for instance on a format Qt cannot write, so
// callers can test isEmpty().
inline QByteArray encoded(int w, int h, const char* format) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? out : QByteArray();
}

// A picture of random pixels (a fixed seed), so its encoded size is that of a photo, not of a flat colour.
inline QByteArray noisy(int w, int h, const char* format, quint32 seed = 7) {
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, random.generate() | 0xFF000000u);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? out : QByteArray();
}

// le32(0x12345678) gives the bytes 78 56 34 12; be32 gives 12 34 56 78.
inline QByteArray le16(quint32 v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); }
inline QByteArray le32(quint32 v) { return le16(v & 0xFFFF) + le16(v >> 16); }
inline QByteArray be16(quint32 v) { return QByteArray(1, char((v >> 8) & 0xFF)) + QByteArray(1, char(v & 0xFF)); }
inline QByteArray be32(quint32 v) { return be16(v >> 16) + be16(v & 0xFFFF); }
// The big-endian size counts the box's own 8-byte header, so box("free", "") is exactly 8 bytes.
inline QByteArray box(const char* type, const QByteArray& body) { return be32(quint32(8 + body.size())) + type + body; }

inline QByteArray wav(quint32 byteRate, quint32 dataBytes) {
    // PCM format for one channel of 8-bit samples, so the sample rate equals byteRate and the
    // sound lasts dataBytes / byteRate seconds.
    QByteArray fmt = le16(1) + le16(1) + le32(byteRate) + le32(byteRate) + le16(1) + le16(8);
    // The LIST chunk declares 3 bytes and is followed by a pad byte, as RIFF pads odd chunks to
    // even length, so reaching data needs that padding skipped.
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(quint32(fmt.size())) + fmt + "LIST" + le32(3) + "abc" +
                      QByteArray(1, 0) + "data" + le32(dataBytes) + QByteArray(int(dataBytes), 0);
    return "RIFF" + le32(quint32(body.size())) + body;
}

inline QByteArray mp4(quint32 scale, quint32 duration, int w, int h) {
    QByteArray mvhd = QByteArray(4, 0) + be32(0) + be32(0) + be32(scale) + be32(duration) + QByteArray(80, 0);
    // The 72 bytes cover the tkhd fields before width and height, which follow in 16.16 fixed
    // point.
    QByteArray tkhd = QByteArray(4, 0) + QByteArray(72, 0) + be32(quint32(w) << 16) + be32(quint32(h) << 16);
    QByteArray soundTkhd = QByteArray(4, 0) + QByteArray(80, 0);
    return box("ftyp", "isom" + be32(512) + "isommp41") + box("free", "") +
           box("moov", box("mvhd", mvhd) + box("trak", box("tkhd", soundTkhd)) + box("trak", box("tkhd", tkhd))) +
           box("mdat", QByteArray(64, 1));
}

inline QByteArray avi(quint32 usPerFrame, quint32 frames, quint32 w, quint32 h) {
    // Follows the AVI main header layout: frame time, total frames fifth, one stream seventh, then
    // width and height.
    QByteArray avih = le32(usPerFrame) + le32(0) + le32(0) + le32(0) + le32(frames) + le32(0) + le32(1) + le32(0) +
                      le32(w) + le32(h) + QByteArray(16, 0);
    QByteArray hdrl = "hdrl" + QByteArray("avih") + le32(quint32(avih.size())) + avih;
    QByteArray body = "AVI " + QByteArray("LIST") + le32(quint32(hdrl.size())) + hdrl;
    return "RIFF" + le32(quint32(body.size())) + body;
}

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz, joint stereo.
inline QByteArray mp3Frame(bool xingFrames, quint32 frames = 0) {
    QByteArray f = QByteArray("\xFF\xFB\x90\x40", 4) + QByteArray(32, 0);
    // The tag follows the 4-byte header and 32 bytes of side information; flag 1 says a frame
    // count follows.
    if (xingFrames) f += "Xing" + be32(1) + be32(frames);
    return f + QByteArray(400, 0);
}

// The 43-byte transparent 1x1 GIF of old web pages.
inline QByteArray spacerGif() {
    // The length must be given because the literal holds zero bytes, where a length-less
    // constructor would stop.
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                      "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                      43);
}

}  // namespace mediafixture
