/*
 * Reads the first bytes of a downloaded file to learn its kind, format, pixel size and playing
 * length, and turns addresses and content types into kinds. It also formats sizes and lengths,
 * parses size text, and decides whether a list entry passes a filter. Every byte reader goes
 * through Bytes, whose reads return 0 outside the sniffed head. A cut-off file therefore yields
 * zeros rather than reads past its end. sniff tells the formats apart by their leading bytes and
 * hands each to a helper that fills Facts. passes relies on Entry::kind, which prefers the sniffed
 * kind over the address's extension.
 */
#include "media_facts.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace media {

namespace {

// A read-only view over the sniffed head; each reader returns 0 for bytes outside it.
struct Bytes {
    const uchar* d = nullptr;
    qsizetype n = 0;
    // Written as len <= n - at so a large at plus len cannot overflow; with n = 10, has(8, 2) is
    // true and has(9, 2) false.
    bool has(qsizetype at, qsizetype len) const { return at >= 0 && len >= 0 && at <= n && len <= n - at; }
    quint32 be16(qsizetype at) const { return has(at, 2) ? quint32(d[at]) << 8 | d[at + 1] : 0; }
    quint32 le16(qsizetype at) const { return has(at, 2) ? quint32(d[at + 1]) << 8 | d[at] : 0; }
    // Built from two 16-bit reads: bytes 12 34 56 78 give 0x12345678.
    quint32 be32(qsizetype at) const { return has(at, 4) ? be16(at) << 16 | be16(at + 2) : 0; }
    quint32 le32(qsizetype at) const { return has(at, 4) ? le16(at + 2) << 16 | le16(at) : 0; }
    quint64 be64(qsizetype at) const { return has(at, 8) ? quint64(be32(at)) << 32 | be32(at + 4) : 0; }
    // Compares up to the text's terminating zero, so the signatures matched here must not contain
    // a zero byte.
    bool is(qsizetype at, const char* text) const {
        const qsizetype len = qsizetype(qstrlen(text));
        return has(at, len) && memcmp(d + at, text, size_t(len)) == 0;
    }
};

// Walks the segments that follow the two-byte start; each is FF, a marker and a big-endian length
// that counts itself. The walk stops at the first frame header.
void jpeg(const Bytes& b, Facts& f) {
    qsizetype pos = 2;
    while (b.has(pos, 4)) {
        if (b.d[pos] != 0xFF) return;
        const uchar marker = b.d[pos + 1];
        // Repeated FF bytes are fill: step one byte and read again.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // The walk ends at these markers, since no header read here follows them.
        if (marker == 0xD9 || marker == 0xDA) return;
        // These markers carry no length field, so only their two bytes are skipped.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        const qsizetype length = b.be16(pos + 2);
        if (length < 2) return;
        // Frame headers hold a precision byte, then the height, then the width; the three excluded
        // markers are not frame headers.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && b.has(pos + 4, 5)) {
            f.height = int(b.be16(pos + 5));
            f.width = int(b.be16(pos + 7));
            return;
        }
        // A segment at pos 2 with length 16 puts the next marker at 20.
        pos += 2 + length;
    }
}

// The chunk name at offset 12 picks the layout. In VP8 the top two bits of each 16-bit field are
// masked off. VP8L packs width-1 and height-1 as 14-bit fields. VP8X stores them as 24-bit values,
// so bytes FF 01 00 give 512.
void webp(const Bytes& b, Facts& f) {
    if (b.is(12, "VP8 ") && b.has(26, 4)) {
        f.width = int(b.le16(26) & 0x3FFF);
        f.height = int(b.le16(28) & 0x3FFF);
    } else if (b.is(12, "VP8L") && b.has(21, 4)) {
        const quint32 bits = b.le32(21);
        f.width = int(bits & 0x3FFF) + 1;
        f.height = int((bits >> 14) & 0x3FFF) + 1;
    } else if (b.is(12, "VP8X") && b.has(24, 6)) {
        f.width = int(b.d[24] | b.d[25] << 8 | b.d[26] << 16) + 1;
        f.height = int(b.d[27] | b.d[28] << 8 | b.d[29] << 16) + 1;
    }
}

// RIFF chunks after the 12-byte header: calls `chunk(id, dataAt, size)`.
template <typename F>
void riffChunks(const Bytes& b, qsizetype from, qsizetype end, F&& chunk) {
    qsizetype pos = from;
    // At most 200 chunks are read, and odd sizes are padded: a 5-byte chunk at 12 leads to the
    // next at 26. The callback returns false to stop.
    for (int guard = 0; guard < 200 && b.has(pos, 8) && pos < end; ++guard) {
        const QByteArray id(reinterpret_cast<const char*>(b.d + pos), 4);
        const qsizetype size = b.le32(pos + 4);
        if (!chunk(id, pos + 8, size)) return;
        pos += 8 + size + (size & 1);
    }
}

// The length is the data chunk's size over the byte rate from "fmt ": 1,764,000 / 176,400 gives
// 10,000 ms. If data comes before fmt, the rate is still 0 and no length is set.
void wav(const Bytes& b, Facts& f) {
    quint32 byteRate = 0;
    riffChunks(b, 12, b.n, [&](const QByteArray& id, qsizetype at, qsizetype size) {
        if (id == "fmt " && b.has(at, 12)) byteRate = b.le32(at + 8);
        if (id == "data") {
            if (byteRate > 0) f.durationMs = qint64(double(size) * 1000.0 / byteRate + 0.5);
            return false;
        }
        return true;
    });
}

// The offsets assume avih sits right after the LIST header, with its data at 32.
void avi(const Bytes& b, Facts& f) {
    // RIFF AVI: LIST hdrl, then avih with the frame time and count and the size.
    if (!b.is(12, "LIST") || !b.is(20, "hdrl") || !b.is(24, "avih") || !b.has(32, 40)) return;
    const quint32 usPerFrame = b.le32(32);
    const quint32 frames = b.le32(32 + 16);
    // 40,000 µs per frame times 250 frames over 1000 gives 10,000 ms.
    if (usPerFrame > 0 && frames > 0) f.durationMs = qint64(double(usPerFrame) * frames / 1000.0 + 0.5);
    f.width = int(b.le32(32 + 32));
    f.height = int(b.le32(32 + 36));
}

// The boxes of an ISO media file in [from, end): finds moov/mvhd for the
// length and the first video track's tkhd for the size.
void mp4Boxes(const Bytes& b, qsizetype from, qsizetype end, Facts& f, int depth) {
    // At most 500 boxes per level and a depth under 6 bound the walk on malformed files.
    qsizetype pos = from;
    for (int guard = 0; guard < 500 && depth < 6 && b.has(pos, 8) && pos < end; ++guard) {
        qsizetype size = b.be32(pos);
        qsizetype header = 8;
        // Size 1 means a 64-bit size follows the type, and the header is then 16 bytes. Size 0
        // means the box runs to the end of its parent.
        if (size == 1) {
            size = qsizetype(b.be64(pos + 8));
            header = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        // Smaller than its own header: nothing sound follows, so the walk stops.
        if (size < header) return;
        const qsizetype body = pos + header;
        // Child walks are clipped to the parent's end.
        const qsizetype boxEnd = std::min(end, pos + size);
        if (b.is(pos + 4, "moov") || b.is(pos + 4, "trak")) {
            mp4Boxes(b, body, boxEnd, f, depth + 1);
        } else if (b.is(pos + 4, "mvhd") && b.has(body, 32)) {
            const int version = b.d[body];
            // Version 1 uses 64-bit times, which moves the scale and length to 20 and 24. A scale
            // of 600 with a length of 36,000 gives 60,000 ms.
            const quint64 scale = version == 1 ? b.be32(body + 20) : b.be32(body + 12);
            const quint64 length = version == 1 ? b.be64(body + 24) : b.be32(body + 16);
            if (scale > 0) f.durationMs = qint64(double(length) * 1000.0 / double(scale) + 0.5);
        } else if (b.is(pos + 4, "tkhd") && f.width <= 0) {
            const int version = b.has(body, 1) ? b.d[body] : 0;
            const qsizetype dims = body + (version == 1 ? 88 : 76);
            if (b.has(dims, 8)) {
                // The sizes are 16.16 fixed point; the shift keeps the whole part.
                const int w = int(b.be32(dims) >> 16);
                const int h = int(b.be32(dims + 4) >> 16);
                if (w > 0 && h > 0) {  // sound tracks have none
                    f.width = w;
                    f.height = h;
                }
            }
        }
        pos += size;
    }
}

// MPEG audio: the first frame after an ID3v2 tag; its Xing/Info header gives
// the frame count, else a constant rate and the file's size give the length.
void mp3(const Bytes& b, qsizetype frame, qint64 totalSize, Facts& f) {
    static const int kRates[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static const int kSampleRates[3] = {44100, 48000, 32000};
    const quint32 h = b.be32(frame);
    // The header's bit fields: version, layer, bitrate index and sample-rate index.
    const int versionBits = (h >> 19) & 3;  // 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
    const int layer = (h >> 17) & 3;        // 1 = layer III
    const int rateIndex = (h >> 12) & 15;
    const int srIndex = (h >> 10) & 3;
    // Rejects version value 1, any layer other than III and sample-rate index 3.
    if (versionBits == 1 || layer != 1 || srIndex == 3) return;
    const bool mpeg1 = versionBits == 3;
    int sampleRate = kSampleRates[srIndex];
    // The base rate is halved for MPEG-2 and quartered for MPEG-2.5.
    if (versionBits == 2) sampleRate /= 2;
    if (versionBits == 0) sampleRate /= 4;
    const int kbps = kRates[mpeg1 ? 0 : 1][rateIndex];
    const int samplesPerFrame = mpeg1 ? 1152 : 576;
    const bool mono = ((h >> 6) & 3) == 3;
    // The Xing/Info header follows the 4-byte frame header and the side information. The side
    // information's size depends on the version and on whether the channel-mode bits say mono.
    const qsizetype side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const qsizetype xing = frame + 4 + side;
    // Flag bit 1 says a frame count is present. 1000 frames of 1152 samples at 44,100 Hz give
    // 26,122 ms.
    if ((b.is(xing, "Xing") || b.is(xing, "Info")) && (b.be32(xing + 4) & 1)) {
        const quint32 frames = b.be32(xing + 8);
        f.durationMs = qint64(double(frames) * samplesPerFrame * 1000.0 / sampleRate + 0.5);
    } else if (kbps > 0 && totalSize > frame) {
        // kbps equals bits per millisecond: 4,000,000 bytes at 128 kbps give 250,000 ms.
        f.durationMs = qint64(double(totalSize - frame) * 8.0 / kbps + 0.5);
    }
}

// A frame starts with FF and the top three bits of the next byte set.
bool mp3Sync(const Bytes& b, qsizetype at) { return b.has(at, 4) && b.d[at] == 0xFF && (b.d[at + 1] & 0xE0) == 0xE0; }

}  // namespace

// Unknown has no word; kindFromWord maps any other text back to Unknown.
QString kindWord(Kind kind) {
    switch (kind) {
    case Kind::Image: return QStringLiteral("image");
    case Kind::Audio: return QStringLiteral("audio");
    case Kind::Video: return QStringLiteral("video");
    default: return {};
    }
}

Kind kindFromWord(const QString& word) {
    for (const Kind k : {Kind::Image, Kind::Audio, Kind::Video})
        if (word == kindWord(k)) return k;
    return Kind::Unknown;
}

// Query and fragment are cut first, so "a.b/c?x.jpg" keeps "a.b/c". Its last dot stands before the
// last slash, so the result is Unknown.
Kind kindOfAddress(const QString& address) {
    QString path = address;
    const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0) path.truncate(cut);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash) return Kind::Unknown;
    const QString ext = path.mid(dot + 1).toLower();
    static const QStringList images{"jpg", "jpeg", "jpe", "gif", "png", "bmp", "webp", "ico", "tif", "tiff", "svg"};
    static const QStringList audio{"mid", "midi", "mp3", "wav", "ra", "ram", "rm", "ogg", "oga", "m4a", "aac", "flac", "opus"};
    static const QStringList video{"mpg", "mpeg", "mov", "qt", "mp4", "m4v", "avi", "webm", "mkv", "wmv", "flv"};
    if (images.contains(ext)) return Kind::Image;
    if (audio.contains(ext)) return Kind::Audio;
    if (video.contains(ext)) return Kind::Video;
    return Kind::Unknown;
}

// Parameters are dropped and case ignored: "Image/PNG; charset=x" is an image.
Kind kindOfContentType(const QString& contentType) {
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type.startsWith(QLatin1String("image/"))) return Kind::Image;
    if (type.startsWith(QLatin1String("audio/"))) return Kind::Audio;
    if (type.startsWith(QLatin1String("video/"))) return Kind::Video;
    return Kind::Unknown;
}

// The branches are tested in order and the first match decides. The RIFF forms are told apart by
// the name at offset 8.
Facts sniff(const QByteArray& head, qint64 totalSize) {
    const Bytes b{reinterpret_cast<const uchar*>(head.constData()), head.size()};
    Facts f;
    auto picture = [&](const char* format) {
        f.kind = Kind::Image;
        f.format = QString::fromLatin1(format);
    };
    if (b.has(0, 3) && b.d[0] == 0xFF && b.d[1] == 0xD8 && b.d[2] == 0xFF) {
        picture("JPEG");
        jpeg(b, f);
    } else if (b.is(0, "\x89PNG\r\n\x1a\n")) {
        picture("PNG");
        if (b.is(12, "IHDR")) {
            f.width = int(b.be32(16));
            f.height = int(b.be32(20));
        }
    } else if (b.is(0, "GIF87a") || b.is(0, "GIF89a")) {
        picture("GIF");
        if (b.has(6, 4)) {
            f.width = int(b.le16(6));
            f.height = int(b.le16(8));
        }
    } else if (b.is(0, "BM") && b.has(14, 4) && b.le32(14) >= 12) {
        picture("BMP");
        // A 12-byte header holds 16-bit sizes; larger headers hold signed 32-bit ones.
        if (b.le32(14) == 12) {
            f.width = int(b.le16(18));
            f.height = int(b.le16(20));
        } else if (b.has(18, 8)) {
            f.width = int(qint32(b.le32(18)));
            f.height = std::abs(int(qint32(b.le32(22))));  // negative: stored top-down
        }
    } else if (b.is(0, "RIFF") && b.is(8, "WEBP")) {
        picture("WebP");
        webp(b, f);
    } else if (b.is(0, "RIFF") && b.is(8, "WAVE")) {
        f.kind = Kind::Audio;
        f.format = QStringLiteral("WAV");
        wav(b, f);
    } else if (b.is(0, "RIFF") && b.is(8, "AVI ")) {
        f.kind = Kind::Video;
        f.format = QStringLiteral("AVI");
        avi(b, f);
    } else if (b.is(0, "MThd")) {
        f.kind = Kind::Audio;
        f.format = QStringLiteral("MIDI");
    } else if (b.is(4, "ftyp")) {
        f.kind = Kind::Video;
        f.format = QStringLiteral("MP4");
        // These brands mark an MPEG-4 file as sound only.
        if (b.is(8, "M4A ") || b.is(8, "M4B ")) f.kind = Kind::Audio;
        mp4Boxes(b, 0, b.n, f, 0);
    } else if (b.is(4, "moov") || b.is(4, "mdat") || b.is(4, "wide") || b.is(4, "free")) {
        f.kind = Kind::Video;
        f.format = QStringLiteral("MOV");
        mp4Boxes(b, 0, b.n, f, 0);
    } else if (b.has(0, 4) && b.be32(0) == 0x000001BA) {
        f.kind = Kind::Video;
        f.format = QStringLiteral("MPEG");
    } else if (b.has(0, 6) && b.le16(0) == 0 && b.le16(2) == 1 && b.le16(4) > 0) {
        picture("ICO");
        if (b.has(6, 2)) {
            // A size byte of 0 stands for 256.
            f.width = b.d[6] ? b.d[6] : 256;
            f.height = b.d[7] ? b.d[7] : 256;
        }
    } else if (b.is(0, "ID3") && b.has(6, 4)) {
        // ID3v2: a synch-safe size, then the first frame.
        const qsizetype tag = 10 + qsizetype((b.d[6] & 0x7F) << 21 | (b.d[7] & 0x7F) << 14 | (b.d[8] & 0x7F) << 7 |
                                             (b.d[9] & 0x7F));
        // The ID3 size is four 7-bit bytes plus the 10-byte tag header: 00 00 02 01 gives 257, so
        // the frame is sought at 267.
        f.kind = Kind::Audio;
        f.format = QStringLiteral("MP3");
        if (mp3Sync(b, tag)) mp3(b, tag, totalSize, f);
    } else if (mp3Sync(b, 0) && ((b.d[1] >> 1) & 3) == 1) {
        f.kind = Kind::Audio;
        f.format = QStringLiteral("MP3");
        mp3(b, 0, totalSize, f);
    }
    // Unless both sizes are positive, both become -1, so one missing side clears the other.
    if (f.width <= 0 || f.height <= 0) f.width = f.height = -1;
    return f;
}

// Negative input gives "". 1536 gives "1.5 KB"; values of 100 or more are rounded whole, and units
// stop at TB.
QString sizeText(qint64 bytes) {
    if (bytes < 0) return {};
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    const QString number = value < 100 ? QString::number(value, 'f', 1) : QString::number(qint64(value + 0.5));
    return number + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

// Rounds to the nearest second: 59,500 ms shows "1:00", and 3,723,000 ms shows "1:02:03".
QString durationText(qint64 ms) {
    if (ms < 0) return {};
    const qint64 s = (ms + 500) / 1000;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s < 3600) return QString::number(s / 60) + QLatin1Char(':') + two(s % 60);
    return QString::number(s / 3600) + QLatin1Char(':') + two(s / 60 % 60) + QLatin1Char(':') + two(s % 60);
}

// The sniffed kind wins; the address only decides when sniffing found none.
Kind Entry::kind() const {
    if (facts.kind != Kind::Unknown) return facts.kind;
    return kindOfAddress(address);
}

// True when any setting differs from showing everything.
bool Filter::active() const {
    return !images || !audio || !video || minWidth > 0 || minHeight > 0 || minSize > 0 || maxSize > 0 ||
           !text.isEmpty() || hideFailed;
}

// Checks run in order: kind, then text, then state. Failed and pending entries return before the
// size checks, since they carry no size or facts.
bool passes(const Entry& entry, const Filter& filter) {
    switch (entry.kind()) {
    case Kind::Image:
        if (!filter.images) return false;
        break;
    case Kind::Audio:
        if (!filter.audio) return false;
        break;
    case Kind::Video:
        if (!filter.video) return false;
        break;
    case Kind::Unknown:
        // Neither picture, sound nor video: shown only while no type is left out.
        if (!filter.images || !filter.audio || !filter.video) return false;
        break;
    }
    if (!filter.text.isEmpty() && !entry.address.contains(filter.text, Qt::CaseInsensitive)) return false;
    if (entry.state == Entry::State::Failed) return !filter.hideFailed;
    if (entry.state == Entry::State::Pending) return true;

    // An unknown size (-1) fails either bound.
    if (filter.minSize > 0 && (entry.size < 0 || entry.size < filter.minSize)) return false;
    if (filter.maxSize > 0 && (entry.size < 0 || entry.size > filter.maxSize)) return false;
    const bool hasPixels = entry.facts.width > 0 && entry.facts.height > 0;
    // Pixel bounds apply to images and to anything whose pixel size is known; an image of unknown
    // size fails any minimum.
    const bool pixelBounds = entry.kind() == Kind::Image || hasPixels;
    if (pixelBounds) {
        if (filter.minWidth > 0 && (!hasPixels || entry.facts.width < filter.minWidth)) return false;
        if (filter.minHeight > 0 && (!hasPixels || entry.facts.height < filter.minHeight)) return false;
    }
    return true;
}

// Returns 0 for empty text (no bound) and -1 for text that does not match. "1.5 MB" becomes
// "1.5MB", then 1,572,864 after rounding.
qint64 parseSize(const QString& text) {
    QString t = text.trimmed().toUpper();
    t.remove(QLatin1Char(' '));
    if (t.isEmpty()) return 0;
    static const QRegularExpression re(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)([KMG]?)B?$"));
    const auto m = re.match(t);
    if (!m.hasMatch()) return -1;
    double value = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    if (unit == QLatin1String("K")) value *= 1024.0;
    if (unit == QLatin1String("M")) value *= 1024.0 * 1024.0;
    if (unit == QLatin1String("G")) value *= 1024.0 * 1024.0 * 1024.0;
    return qint64(std::llround(value));
}

}  // namespace media
