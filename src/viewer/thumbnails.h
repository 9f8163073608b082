#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

// The one way the program makes a small picture of a file: the image list's
// sheet, the image viewer's list and the found-files grid all come here.
//
// For a local file, in this order:
//  1. the shared thumbnail cache of the desktop ($XDG_CACHE_HOME/thumbnails,
//     the one file managers use): a PNG named after the MD5 of the file's
//     URI, valid while its Thumb::URI and Thumb::MTime still match the file;
//  2. the small JPEG a camera embeds in the photo's EXIF block, when it is
//     at least as large as the picture asked for;
//  3. decoding the picture itself at reduced size (the JPEG decoder scales
//     while it decodes, so a 6-megapixel photo never exists at full size).
// What 2 or 3 made is written to the cache by the same rules (an atomic
// rename, owner-only permissions), so the next run takes step 1.
namespace thumbs {

// The cache sizes, as folders of the cache: the longest side in pixels.
inline constexpr int kNormal = 128;
inline constexpr int kLarge = 256;
inline constexpr int kXLarge = 512;
inline constexpr int kXXLarge = 1024;

// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when it is unset or not absolute.
QString cacheRoot();

// The folder name of a size ("normal", "large", "x-large", "xx-large").
QString bucketFolder(int bucket);

// The smallest cache size whose pictures fill `fit` (longest side); the
// largest one for anything bigger.
int bucketFor(const QSize& fit);

// The URI the cache is keyed by: "file://" + the absolute path, its UTF-8
// bytes percent-encoded except letters, digits, "-._~" and "!$&'()*+,;=:@/",
// the way the desktop's own libraries write it.
QByteArray fileUri(const QString& absolutePath);

// The cache file's name for a URI: the lower-case hex MD5 of it + ".png".
QString cacheFileName(const QByteArray& uri);

// The cache file for a path at a size.
QString cachePath(const QString& absolutePath, int bucket);

// The cached picture of `path` at `bucket`, or a null image when there is
// none or it no longer matches the file (URI or modification time differ,
// or the recorded size differs).
QImage readCached(const QString& path, int bucket);

// Stores `image` (already no larger than `bucket`) as the thumbnail of
// `path`. Nothing is written for files inside the cache itself. False when
// it could not be written (nothing partial is left).
// `original` (when valid) is recorded as the full picture's size.
bool writeCached(const QString& path, const QImage& image, int bucket, const QSize& original = QSize());

// The embedded EXIF thumbnail of a JPEG, from the first bytes of the file
// (the EXIF block sits at its start). `orientation` is the photo's EXIF
// orientation (1 when absent), `imageSize` the size of the main picture
// when the head holds its frame header (else invalid).
struct ExifThumbnail {
    QByteArray jpeg;  // empty when there is none
    int orientation = 1;
    QSize imageSize;
};
ExifThumbnail findExifThumbnail(const QByteArray& head);

// The size `original` is shown at inside `fit`: aspect kept, never enlarged.
QSize fittedSize(const QSize& original, const QSize& fit);

// The EXIF thumbnail decoded, turned upright and cut to the photo's
// proportions (cameras pad a 4:3 thumbnail of a 3:2 photo with black bars);
// null when there is none or it is smaller than `need`.
QImage exifPicture(const ExifThumbnail& thumb, const QSize& need);

// Where a picture came from, for the counters and the benchmarks.
enum class Source { None, Cache, Exif, Decoded };

struct Result {
    QImage image;  // no larger than `fit`; null when the file is no picture
    Source source = Source::None;
};

// The small picture of a local file, at most `fit` large. Safe to call from
// several threads at once.
Result forFile(const QString& path, const QSize& fit);

// The small picture of a picture held in memory (a download), at most `fit`
// large: its first frame, from the EXIF thumbnail when large enough, else
// decoded at reduced size. `original` receives the picture's full size.
QImage fromBytes(const QByteArray& data, const QSize& fit, QSize* original = nullptr);

}  // namespace thumbs
