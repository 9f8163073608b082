/*
 * Produces small pictures of image files for a requested fit, trying sources from cheapest to
 * dearest. `forFile` first looks in an on-disk cache of PNGs under `cacheRoot()`, sorted into size
 * buckets and named by the MD5 of the file's URI. It then tries the JPEG's embedded EXIF
 * thumbnail, read from the file's head by walking JPEG segments and then TIFF IFDs, and finally a
 * scaled decode. What it makes for a bucket is written back with the source's URI, modification
 * time, size and original dimensions, and a later read accepts it only if these still match.
 * `fromBytes` runs the EXIF and decode steps on data in memory, with no cache.
 */
#include "thumbnails.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTransform>

#include <algorithm>
#include <cstdio>

namespace thumbs {

namespace {

// The EXIF block lives in an APP1 segment of at most 64 KB right after the
// start of the file; a little more covers the segments before it.
constexpr qint64 kHeadBytes = 72 * 1024;

// Used when XDG_CACHE_HOME is unset, empty or relative.
QString homeCache() { return QDir::homePath() + QStringLiteral("/.cache"); }

}  // namespace

// A relative XDG_CACHE_HOME is ignored, so a value of "cache" yields "<home>/.cache/thumbnails".
QString cacheRoot() {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) ? xdg : homeCache();
    return QDir::cleanPath(base) + QStringLiteral("/thumbnails");
}

// Each threshold is inclusive; a bucket value between two thresholds falls into the next folder
// up, and anything past kXLarge goes to "xx-large".
QString bucketFolder(int bucket) {
    if (bucket <= kNormal) return QStringLiteral("normal");
    if (bucket <= kLarge) return QStringLiteral("large");
    if (bucket <= kXLarge) return QStringLiteral("x-large");
    return QStringLiteral("xx-large");
}

// Only the longer side counts: a fit of 100 x 300 is bucketed by 300.
int bucketFor(const QSize& fit) {
    const int side = std::max(fit.width(), fit.height());
    if (side <= kNormal) return kNormal;
    if (side <= kLarge) return kLarge;
    if (side <= kXLarge) return kXLarge;
    return kXXLarge;
}

QByteArray fileUri(const QString& absolutePath) {
    static const char kHex[] = "0123456789ABCDEF";
    static const QByteArray kKept = QByteArrayLiteral("-._~!$&'()*+,;=:@/");
    QByteArray uri = QByteArrayLiteral("file://");
    for (const char c : absolutePath.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           kKept.contains(c);
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[u >> 4];
            uri += kHex[u & 15];
        }
    }
    return uri;
}

// The name depends only on the URI, so one source has the same file name in every bucket folder.
QString cacheFileName(const QByteArray& uri) {
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QString cachePath(const QString& absolutePath, int bucket) {
    return cacheRoot() + QLatin1Char('/') + bucketFolder(bucket) + QLatin1Char('/') +
           cacheFileName(fileUri(absolutePath));
}

namespace {

// Keeps the cache's own files out of the cache; the trailing slash stops a sibling such as
// "thumbnails2" from matching.
bool insideCache(const QString& absolutePath) {
    return absolutePath.startsWith(cacheRoot() + QLatin1Char('/'));
}

}  // namespace

namespace {
// A missing or non-numeric key reads as 0, so an invalid QSize comes back unless both sides are
// positive.
QSize recordedOriginal(const QImage& cached) {
    const int w = cached.text(QStringLiteral("Thumb::Image::Width")).toInt();
    const int h = cached.text(QStringLiteral("Thumb::Image::Height")).toInt();
    return w > 0 && h > 0 ? QSize(w, h) : QSize();
}
}  // namespace

// Any mismatch returns a null image, which callers treat as a miss; the source itself must still
// exist as a regular file.
QImage readCached(const QString& path, int bucket) {
    const QFileInfo file(path);
    if (!file.isFile()) return {};
    const QString absolute = file.absoluteFilePath();
    QImageReader reader(cachePath(absolute, bucket), "png");
    QImage image = reader.read();
    if (image.isNull()) return {};
    // The stored URI must equal this path's URI, so an entry recorded for a different path is not
    // used.
    if (image.text(QStringLiteral("Thumb::URI")).toUtf8() != fileUri(absolute)) return {};
    bool ok = false;
    const qint64 mtime = image.text(QStringLiteral("Thumb::MTime")).trimmed().toLongLong(&ok);
    // The seconds key is required and must parse; the millisecond and size keys below are checked
    // only when present.
    if (!ok || mtime != file.lastModified().toSecsSinceEpoch()) return {};
    // Seconds are all the shared keys hold; a picture rewritten within the
    // same second is told apart by the finer time we record beside them.
    const QString ms = image.text(QStringLiteral("X-Torimo::MTimeMs")).trimmed();
    if (!ms.isEmpty() && ms.toLongLong() != file.lastModified().toMSecsSinceEpoch()) return {};
    const QString size = image.text(QStringLiteral("Thumb::Size")).trimmed();
    if (!size.isEmpty() && size.toLongLong() != file.size()) return {};
    // An entry larger than its bucket does not belong there and is refused.
    if (std::max(image.width(), image.height()) > bucket) return {};
    return image;
}

// Returns false without writing for a null image, a missing source, a source inside the cache or
// an image larger than the bucket.
bool writeCached(const QString& path, const QImage& image, int bucket, const QSize& original) {
    const QFileInfo file(path);
    if (image.isNull() || !file.isFile()) return false;
    const QString absolute = file.absoluteFilePath();
    if (insideCache(absolute)) return false;
    if (std::max(image.width(), image.height()) > bucket) return false;

    const QString folder = cacheRoot() + QLatin1Char('/') + bucketFolder(bucket);
    // mkpath creates the root and the bucket folder in one call.
    if (!QDir().mkpath(folder)) return false;
    // The cache is private to its owner.
    QFile::setPermissions(cacheRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QImage tagged = image;
    tagged.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(fileUri(absolute)));
    tagged.setText(QStringLiteral("Thumb::MTime"), QString::number(file.lastModified().toSecsSinceEpoch()));
    tagged.setText(QStringLiteral("Thumb::Size"), QString::number(file.size()));
    tagged.setText(QStringLiteral("X-Torimo::MTimeMs"), QString::number(file.lastModified().toMSecsSinceEpoch()));
    tagged.setText(QStringLiteral("Software"), QStringLiteral("Torimo"));
    // Dimensions are recorded only when known, so `recordedOriginal` later falls back to the
    // cached picture's own size.
    if (original.isValid() && !original.isEmpty()) {
        tagged.setText(QStringLiteral("Thumb::Image::Width"), QString::number(original.width()));
        tagged.setText(QStringLiteral("Thumb::Image::Height"), QString::number(original.height()));
    }

    // Written beside its final name (owner-only, as QTemporaryFile makes it)
    // and renamed over it, so a reader never meets half a file.
    QTemporaryFile temp(folder + QStringLiteral("/torimo-XXXXXX.png"));
    // On any early return below, the temporary file is still set to auto-remove and is deleted
    // when `temp` goes out of scope.
    if (!temp.open()) return false;
    QImageWriter writer(&temp, "png");
    if (!writer.write(tagged) || !temp.flush()) return false;
    temp.close();
    const QString target = folder + QLatin1Char('/') + cacheFileName(fileUri(absolute));
    // The rename replaces any existing entry under the final name in a single step.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // After the rename nothing is left under the temporary name, so the destructor must not try to
    // remove it.
    temp.setAutoRemove(false);
    return true;
}

namespace {

// Bounds-checked reads of the TIFF structure inside the EXIF block.
struct Tiff {
    const uchar* data = nullptr;
    qsizetype size = 0;
    bool little = true;

    // Written as `n <= size - at` rather than `at + n <= size`, so a large offset cannot overflow
    // the sum.
    bool has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at <= size && n <= size - at; }
    // Out-of-range reads return 0, which the callers treat as an absent value or offset.
    quint32 u16(qsizetype at) const {
        if (!has(at, 2)) return 0;
        return little ? quint32(data[at]) | quint32(data[at + 1]) << 8 : quint32(data[at]) << 8 | quint32(data[at + 1]);
    }
    quint32 u32(qsizetype at) const {
        if (!has(at, 4)) return 0;
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    }
};

// Reads one IFD: calls `tag(id, valueOffset)` per entry and returns the
// offset of the next IFD (0 when there is none or the IFD is broken).
template <typename F>
quint32 walkIfd(const Tiff& t, quint32 at, F&& tag) {
    // Offset 0 means no IFD. Each entry is 12 bytes (tag, type, count, value), and the whole table
    // plus the 4-byte next offset must fit: 3 entries at offset 8 span bytes 10..45 and the next
    // offset is read at 46.
    if (at == 0 || !t.has(at, 2)) return 0;
    const quint32 count = t.u16(at);
    if (count > 1000 || !t.has(at + 2, qsizetype(count) * 12 + 4)) return 0;
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype entry = at + 2 + qsizetype(i) * 12;
        tag(t.u16(entry), entry + 8);
    }
    return t.u32(at + 2 + qsizetype(count) * 12);
}

// Offsets in the block count from its first byte, the TIFF header: a byte-order mark, the value
// 42, then the offset of IFD0.
void readExif(const QByteArray& block, ExifThumbnail* out) {
    Tiff t{reinterpret_cast<const uchar*>(block.constData()), block.size(), true};
    if (block.startsWith("II")) t.little = true;
    else if (block.startsWith("MM")) t.little = false;
    else return;
    if (t.u16(2) != 42) return;
    const quint32 ifd0 = t.u32(4);
    const quint32 ifd1 = walkIfd(t, ifd0, [&](quint32 id, qsizetype value) {
        // Tag 0x0112 holds the orientation; values outside 1..8 leave the default untouched.
        if (id == 0x0112) {
            const quint32 o = t.u16(value);
            if (o >= 1 && o <= 8) out->orientation = int(o);
        }
    });
    // An IFD1 pointing back at IFD0 would walk the same table again; a zero IFD1 makes the next
    // walk return at once.
    if (ifd1 == ifd0) return;
    quint32 offset = 0;
    quint32 length = 0;
    walkIfd(t, ifd1, [&](quint32 id, qsizetype value) {
        // Tags 0x0201 and 0x0202 give the embedded JPEG's offset and length within the block.
        if (id == 0x0201) offset = t.u32(value);
        if (id == 0x0202) length = t.u32(value);
    });
    // The whole thumbnail must lie inside the bytes read, and a length of at least 4 makes the
    // two-byte check below safe.
    if (offset == 0 || length < 4 || !t.has(offset, length)) return;
    const QByteArray jpeg = block.mid(offset, length);
    // Kept only if it starts with the JPEG start marker FF D8.
    if (static_cast<uchar>(jpeg[0]) == 0xFF && static_cast<uchar>(jpeg[1]) == 0xD8) out->jpeg = jpeg;
}

QImage oriented(const QImage& image, int orientation) {
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return image.mirrored(true, false).transformed(QTransform().rotate(270));
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

// Orientations 5 to 8 turn the picture a quarter turn, so width and height swap.
QSize orientedSize(const QSize& size, int orientation) { return orientation >= 5 ? size.transposed() : size; }

// Scales to the size the full picture takes in `fit` (worked out from the
// original's size when known, so a picture scaled twice still comes out at
// the same size as one decoded once), never beyond the picture at hand.
QImage scaledToFit(const QImage& image, const QSize& fit, const QSize& original = QSize()) {
    // Example: original 4000 x 3000 and fit 160 x 128 give a target of 160 x 120, and a 256 x 192
    // cached picture is scaled down to that.
    if (image.isNull() || !fit.isValid() || fit.isEmpty()) return image;
    QSize target = fittedSize(original.isValid() && !original.isEmpty() ? original : image.size(), fit);
    // If the target from the recorded original is larger than the picture at hand, the picture's
    // own size is fitted instead, so nothing is enlarged.
    if (target.width() > image.width() || target.height() > image.height()) target = fittedSize(image.size(), fit);
    if (target == image.size()) return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

ExifThumbnail findExifThumbnail(const QByteArray& head) {
    ExifThumbnail out;
    const auto* d = reinterpret_cast<const uchar*>(head.constData());
    const qsizetype n = head.size();
    // Anything that does not start with FF D8 is not a JPEG and yields an empty result.
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return out;
    qsizetype pos = 2;
    // Each pass needs the marker and its two length bytes inside `head`.
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF) return out;  // not a marker: a broken file
        const uchar marker = d[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // end, or the picture data begins
        // RST0 to RST7 and 0x01 stand alone, with no length field.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        const qsizetype length = (qsizetype(d[pos + 2]) << 8) | d[pos + 3];
        if (length < 2) return out;
        const qsizetype body = pos + 4;
        const qsizetype bodyLength = length - 2;
        // Start-of-frame markers C0 to CF carry the picture's size; C4, C8 and CC share that range
        // but are not frames.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && body + 5 <= n && bodyLength >= 5)
            out.imageSize = QSize((int(d[body + 3]) << 8) | d[body + 4], (int(d[body + 1]) << 8) | d[body + 2]);
        // Only the first APP1 segment that starts with "Exif\0\0" is parsed.
        if (marker == 0xE1 && out.jpeg.isEmpty() && bodyLength > 6 && body + 6 <= n &&
            head.mid(body, 6) == QByteArray("Exif\0\0", 6)) {
            // A segment cut short by the head limit is passed as far as it goes; `readExif`'s
            // bounds checks then drop a thumbnail lying past the cut.
            const qsizetype available = std::min(bodyLength - 6, n - body - 6);
            readExif(head.mid(body + 6, available), &out);
        }
        // A length that runs past the end of `head` ends the loop at the next check.
        pos = body + bodyLength;
    }
    return out;
}

// Never enlarges and never returns a zero side: 1000 x 10 in 100 x 100 gives 100 x 1, and an
// unusable fit returns the original unchanged.
QSize fittedSize(const QSize& original, const QSize& fit) {
    if (!original.isValid() || original.isEmpty()) return {};
    if (!fit.isValid() || fit.isEmpty()) return original;
    if (original.width() <= fit.width() && original.height() <= fit.height()) return original;
    return original.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage exifPicture(const ExifThumbnail& thumb, const QSize& need) {
    if (thumb.jpeg.isEmpty()) return {};
    QImage image = QImage::fromData(thumb.jpeg, "JPG");
    if (image.isNull()) return {};
    if (thumb.imageSize.isValid() && !thumb.imageSize.isEmpty()) {
        // Cut to the photo's proportions when the thumbnail's differ by more
        // than a pixel's worth: the bars a camera pads with are not the photo.
        const QSize inside = thumb.imageSize.scaled(image.size(), Qt::KeepAspectRatio);
        if (image.width() - inside.width() > 1 || image.height() - inside.height() > 1)
            image = image.copy((image.width() - inside.width()) / 2, (image.height() - inside.height()) / 2,
                               inside.width(), inside.height());
    }
    image = oriented(image, thumb.orientation);
    // `need` is in turned dimensions, so the check follows `oriented`; a thumbnail too small for
    // it is refused and the caller falls back to decoding.
    if (image.width() < need.width() || image.height() < need.height()) return {};
    return image;
}

namespace {

// The EXIF thumbnail when it serves `fit`, from the head of a JPEG.
QImage exifFor(const QByteArray& head, const QSize& fit, QSize* original) {
    const ExifThumbnail thumb = findExifThumbnail(head);
    // The original size is reported even when there is no usable thumbnail, so a later decode
    // still scales to the same target.
    if (original && thumb.imageSize.isValid()) *original = orientedSize(thumb.imageSize, thumb.orientation);
    // Without the frame size there is no way to compute the size the thumbnail has to serve.
    if (thumb.jpeg.isEmpty() || !thumb.imageSize.isValid()) return {};
    const QSize need = fittedSize(orientedSize(thumb.imageSize, thumb.orientation), fit);
    return exifPicture(thumb, need);
}

// Decodes at reduced size: the JPEG decoder scales while decoding.
QImage decodeScaled(QImageReader& reader, const QSize& fit, QSize* original) {
    // With auto-transform the reader applies the file's orientation, so the original is reported
    // as displayed.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (original && size.isValid()) {
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        *original = turned ? size.transposed() : size;
    }
    if (size.isValid() && fit.isValid() && !fit.isEmpty()) {
        const QSize target = fittedSize(size, fit);
        // A scaled size is set only when shrinking; the JPEG decoder can then skip full-resolution
        // work.
        if (target != size) reader.setScaledSize(target);
    }
    return reader.read();
}

}  // namespace

// Returns an empty Result for a non-file, an unreadable file or a picture that cannot be decoded;
// `Source` tells which path produced the picture.
Result forFile(const QString& path, const QSize& fit) {
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    const QString absolute = info.absoluteFilePath();
    const int bucket = bucketFor(fit);
    const bool cacheable = !insideCache(absolute);

    if (cacheable) {
        // A larger bucket also serves, since its entry only needs scaling down; buckets are tried
        // in doubling steps up to kXXLarge.
        for (int b = bucket; b <= kXXLarge; b *= 2) {
            const QImage cached = readCached(absolute, b);
            if (!cached.isNull()) return {scaledToFit(cached, fit, recordedOriginal(cached)), Source::Cache};
        }
    }

    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.read(kHeadBytes);
    const QSize square(bucket, bucket);
    QSize original;
    // The cache holds pictures of its own size, so the EXIF thumbnail must
    // serve that size to be stored; it may still serve a smaller cell.
    const QImage forCache = exifFor(head, square, &original);
    // The EXIF thumbnail was large enough for the whole bucket, so it is stored as well as
    // returned.
    if (!forCache.isNull()) {
        const QImage stored = scaledToFit(forCache, square, original);
        writeCached(absolute, stored, bucket, original);
        return {scaledToFit(stored, fit, original), Source::Exif};
    }
    // An EXIF thumbnail too small for the bucket can still serve a smaller cell; it is returned
    // without being cached.
    if (fit.isValid() && std::max(fit.width(), fit.height()) < bucket) {
        const QImage forCell = exifFor(head, fit, &original);
        if (!forCell.isNull()) return {scaledToFit(forCell, fit, original), Source::Exif};
    }

    // The head read moved the file position, and the reader must start from byte 0.
    file.seek(0);
    QImageReader reader(&file);
    const QImage decoded = decodeScaled(reader, square, &original);
    if (decoded.isNull()) return {};
    const QImage stored = scaledToFit(decoded, square, original);
    // A failed write is ignored; the decoded picture is returned either way.
    if (cacheable) writeCached(absolute, stored, bucket, original);
    return {scaledToFit(stored, fit, original), Source::Decoded};
}

// `original` is reset first, so callers never see a stale size when nothing decodes.
QImage fromBytes(const QByteArray& data, const QSize& fit, QSize* original) {
    if (original) *original = QSize();
    QSize exifOriginal;
    const QImage exif = exifFor(data.left(kHeadBytes), fit, &exifOriginal);
    if (!exif.isNull()) {
        if (original) *original = exifOriginal;
        return scaledToFit(exif, fit, exifOriginal);
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size;
    const QImage image = scaledToFit(decodeScaled(reader, fit, &size), fit, size);
    // The original size is reported only when a picture came back.
    if (original) *original = image.isNull() ? QSize() : size;
    return image;
}

}  // namespace thumbs
