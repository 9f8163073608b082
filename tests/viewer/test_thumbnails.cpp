/*
 * Tests the thumbnail helpers in thumbs and the pictures they make. It covers file URIs, cache
 * file names, the cache root, size buckets and fitted sizes, then the EXIF thumbnail reader in
 * exiffixture's camera JPEGs, including broken input. It also covers the on-disk cache: writing,
 * the staleness checks against the file's time and length, and thumbnails left by other programs.
 * forFile's order of sources (cache, then EXIF, then a full decode) is checked, and fromBytes.
 * Pictures are filled in one colour, so the middle pixel of a result shows which source it came
 * from.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include "exif_fixture.h"
#include "thumbnails.h"

namespace {

// One-colour RGB32 image, so any pixel of the result shows which picture it was scaled from.
QImage filled(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// True only when the file opened and every byte of the array was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The colour in the middle of a picture, to tell which picture a thumbnail came from.
QColor middle(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

// Each channel may differ by up to 39, because JPEG coding shifts flat colours a little and
// scaling blurs edges.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// Sets both access and modification time to whole seconds; on failure the calling test stops at
// this assertion.
void setMtime(const QString& path, time_t when) {
    utimbuf times{when, when};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// Counts files in every subfolder, hidden ones too, so any leftover beside a thumbnail is noticed.
int filesUnder(const QString& folder) {
    int n = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

}  // namespace

// Characters outside the kept set become %XX per UTF-8 byte, while '+', ',', ';', '=', '@' and
// similar stay as written; '%' itself is encoded, so an existing escape is not taken as one.
TEST(ThumbnailRules, FileUriEncodesLikeTheDesktop) {
    const struct {
        const char* path;
        const char* uri;
    } cases[] = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
        {"/home/a b/写真.jpg", "file:///home/a%20b/%E5%86%99%E7%9C%9F.jpg"},
        {"/x/[1]#?%.jpg", "file:///x/%5B1%5D%23%3F%25.jpg"},
        {"/x/a+b,c;d=e@f!$&'()*:~_-.jpg", "file:///x/a+b,c;d=e@f!$&'()*:~_-.jpg"},
        {"/x/\"<>\\^`{|}.jpg", "file:///x/%22%3C%3E%5C%5E%60%7B%7C%7D.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thumbs::fileUri(QString::fromUtf8(c.path)), QByteArray(c.uri)) << c.path;
}

TEST(ThumbnailRules, CacheFileNameIsTheMd5OfTheUri) {
    // The example of the thumbnail-cache convention itself.
    EXPECT_EQ(thumbs::cacheFileName("file:///home/jens/photos/me.png"),
              QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

// XDG_CACHE_HOME is used only when it is absolute; a relative value and an unset one both fall
// back to the home folder's .cache. The old value is put back at the end.
TEST(ThumbnailRules, CacheRootFollowsXdgCacheHome) {
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/tmp/some cache");
    EXPECT_EQ(thumbs::cacheRoot(), QStringLiteral("/tmp/some cache/thumbnails"));
    qputenv("XDG_CACHE_HOME", "relative/path");  // not absolute: ignored
    EXPECT_EQ(thumbs::cacheRoot(), QDir::homePath() + "/.cache/thumbnails");
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(thumbs::cacheRoot(), QDir::homePath() + "/.cache/thumbnails");
    qputenv("XDG_CACHE_HOME", saved);
}

// Buckets are 128, 256, 512 and 1024, and the first one holding both sides is chosen: 129x50 needs
// 256 and 300x100 needs 512. Anything above 1024 stays at 1024, as 5000x10 shows.
TEST(ThumbnailRules, BucketIsTheSmallestThatFills) {
    const struct {
        QSize fit;
        int bucket;
        const char* folder;
    } cases[] = {
        {{99, 80}, 128, "normal"},   {{128, 10}, 128, "normal"},   {{129, 50}, 256, "large"},
        {{200, 256}, 256, "large"},  {{300, 100}, 512, "x-large"}, {{1000, 700}, 1024, "xx-large"},
        {{5000, 10}, 1024, "xx-large"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thumbs::bucketFor(c.fit), c.bucket) << c.fit.width() << "x" << c.fit.height();
        EXPECT_EQ(thumbs::bucketFolder(thumbs::bucketFor(c.fit)), QString::fromLatin1(c.folder));
    }
}

// One scale factor is used for both sides, taken from the tighter limit. 3000x2000 into 99x80
// scales by 99/3000, giving 99x66, and 100x80 into 99x80 gives 99x79. A side is never below 1, as
// 5000x1 shows, and 40x30 stays 40x30 because nothing is enlarged.
TEST(ThumbnailRules, FittedSizeKeepsProportionsAndNeverEnlarges) {
    const struct {
        QSize original, fit, expected;
    } cases[] = {
        {{3000, 2000}, {99, 80}, {99, 66}},   {{2000, 3000}, {99, 80}, {53, 80}},
        {{40, 30}, {99, 80}, {40, 30}},       {{100, 80}, {99, 80}, {99, 79}},
        {{3000, 2000}, {128, 128}, {128, 85}}, {{5000, 1}, {100, 100}, {100, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(thumbs::fittedSize(c.original, c.fit), c.expected);
}

// Runs each orientation in little- and big-endian EXIF; orientation 0 writes no tag and must read
// as 1, the upright default. imageSize is the main frame, not the thumbnail.
TEST(ExifThumbnail, FoundInBothByteOrdersWithOrientationAndFrameSize) {
    const QImage main = filled(300, 200, Qt::red);
    const QImage thumb = filled(160, 120, Qt::blue);
    for (const bool big : {false, true}) {
        for (const int orientation : {0, 1, 6, 8}) {
            const auto found = thumbs::findExifThumbnail(exiffixture::cameraJpeg(main, thumb, orientation, big));
            ASSERT_FALSE(found.jpeg.isEmpty()) << big << orientation;
            EXPECT_EQ(found.orientation, orientation == 0 ? 1 : orientation);
            EXPECT_EQ(found.imageSize, QSize(300, 200));
            EXPECT_EQ(QImage::fromData(found.jpeg, "JPG").size(), QSize(160, 120));
        }
    }
}

// Each malformed input must give an empty jpeg rather than a crash or bytes from outside the
// buffer.
TEST(ExifThumbnail, BrokenOrMissingBlocksGiveNothingAndNeverReadPastTheEnd) {
    const QByteArray good = exiffixture::cameraJpeg(filled(300, 200, Qt::red), filled(160, 120, Qt::blue));
    QByteArray badOffset = good;
    // IFD1's thumbnail offset (little endian, at TIFF 8+18+2+8) pointed far past the block.
    const int tiffAt = 2 + 4 + 6;
    // An IFD entry is 12 bytes with its value in the last 4; setting the low two bytes of that
    // little-endian value to 0xFF points well beyond the data.
    badOffset[tiffAt + 26 + 2 + 8] = char(0xFF);
    badOffset[tiffAt + 26 + 2 + 9] = char(0xFF);
    QByteArray loopIfd = good;  // IFD0 pointing at itself as its successor
    // 8 is IFD0's own offset in the TIFF block, so writing it into the next-IFD link makes the
    // chain circular; the reader must stop instead of looping.
    loopIfd[tiffAt + 8 + 2 + 12] = char(8);
    loopIfd[tiffAt + 8 + 2 + 13] = 0;
    const struct {
        const char* what;
        QByteArray head;
    } cases[] = {
        {"no EXIF", exiffixture::jpegBytes(filled(300, 200, Qt::red))},
        {"EXIF without IFD1", exiffixture::cameraJpeg(filled(300, 200, Qt::red), QImage())},
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x')},
        {"empty", QByteArray()},
        {"cut inside the EXIF block", good.left(40)},
        {"cut inside the thumbnail", good.left(100)},
        {"offset past the end", badOffset},
        {"IFD chain loops", loopIfd},
    };
    for (const auto& c : cases) EXPECT_TRUE(thumbs::findExifThumbnail(c.head).jpeg.isEmpty()) << c.what;
}

// Rows 7 to 112 are blue, which is 106 rows: the 3:2 photo's height at width 160 (160/1.5 is
// 106.67, kept as 106). exifPicture must cut exactly those rows.
TEST(ExifThumbnail, PictureIsUprightCutToThePhotoAndRefusedWhenTooSmall) {
    // A 4:3 thumbnail of a 3:2 photo, padded with black bars above and below.
    QImage padded = filled(160, 120, Qt::black);
    for (int y = 7; y < 113; ++y)
        for (int x = 0; x < 160; ++x) padded.setPixelColor(x, y, Qt::blue);
    const auto found = thumbs::findExifThumbnail(exiffixture::cameraJpeg(filled(3000, 2000, Qt::red), padded, 1));
    const QImage cut = thumbs::exifPicture(found, QSize(99, 66));
    ASSERT_FALSE(cut.isNull());
    EXPECT_EQ(cut.size(), QSize(160, 106));
    // (The rows next to the bars are blurred by the JPEG coder; those just inside are not.)
    EXPECT_TRUE(near(cut.pixelColor(80, 2), Qt::blue)) << "a black bar stayed";
    EXPECT_TRUE(near(cut.pixelColor(80, cut.height() - 3), Qt::blue)) << "a black bar stayed";
    // The 160x106 cut is smaller than a 300x200 cell, so it would have to be enlarged; a null
    // image is returned instead.
    EXPECT_TRUE(thumbs::exifPicture(found, QSize(300, 200)).isNull()) << "too small for the cell";

    // Orientation 6 (turned right): a wide thumbnail becomes tall.
    const auto turned = thumbs::findExifThumbnail(
        exiffixture::cameraJpeg(filled(300, 200, Qt::red), filled(150, 100, Qt::blue), 6));
    // Orientation 6 swaps width and height, so 150x100 turns into 100x150.
    EXPECT_EQ(thumbs::exifPicture(turned, QSize(10, 10)).size(), QSize(100, 150));
}

// Each test starts with an empty cache root and a fresh temporary folder of photos.
class ThumbnailCache : public ::testing::Test {
protected:
    void SetUp() override { QDir(thumbs::cacheRoot()).removeRecursively(); }
    QTemporaryDir photos;
    QString photo(const QString& name) const { return photos.path() + "/" + name; }
};

// Writing must leave exactly one file, with no group or other read permission. It holds the URI,
// whole-second mtime and byte size as Thumb:: text keys, and is valid only for its own bucket
// folder.
TEST_F(ThumbnailCache, WrittenAtomicallyPrivateAndReadBackWhileTheFileIsUnchanged) {
    const QString path = photo("a.png");
    ASSERT_TRUE(filled(400, 300, Qt::green).save(path));
    setMtime(path, 1700000000);
    ASSERT_TRUE(thumbs::writeCached(path, filled(128, 96, Qt::green), thumbs::kNormal));

    const QString cached = thumbs::cachePath(path, thumbs::kNormal);
    ASSERT_TRUE(QFileInfo::exists(cached));
    EXPECT_EQ(QFileInfo(cached).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(filesUnder(thumbs::cacheRoot()), 1) << "a temporary file was left";
    QImageReader reader(cached);
    const QImage stored = reader.read();
    EXPECT_EQ(stored.text("Thumb::URI"), QString::fromUtf8(thumbs::fileUri(path)));
    EXPECT_EQ(stored.text("Thumb::MTime"), QStringLiteral("1700000000"));
    EXPECT_EQ(stored.text("Thumb::Size"), QString::number(QFileInfo(path).size()));
    EXPECT_FALSE(thumbs::readCached(path, thumbs::kNormal).isNull());
    EXPECT_TRUE(thumbs::readCached(path, thumbs::kLarge).isNull()) << "another size's folder";

    setMtime(path, 1700000001);  // the file changed: the thumbnail is stale
    EXPECT_TRUE(thumbs::readCached(path, thumbs::kNormal).isNull());
    setMtime(path, 1700000000);
    EXPECT_FALSE(thumbs::readCached(path, thumbs::kNormal).isNull());
    {
        // Rewritten within the same second, same length: our own finer time tells.
        timespec times[2] = {{1700000000, 0}, {1700000000, 500000000}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        EXPECT_TRUE(thumbs::readCached(path, thumbs::kNormal).isNull());
        setMtime(path, 1700000000);
    }
    {
        // Two bytes appended, then the old mtime restored, so only the Thumb::Size check can see
        // the change.
        QFile f(path);  // same time, different length
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("xx");
    }
    setMtime(path, 1700000000);
    EXPECT_TRUE(thumbs::readCached(path, thumbs::kNormal).isNull());
}

// A 200x150 picture exceeds the 128 normal bucket and a missing file has no time to record; both
// are refused. A file inside the cache root is neither written nor cached by forFile, so the count
// stays at that one file.
TEST_F(ThumbnailCache, RefusesOversizedPicturesAndFilesInsideTheCache) {
    const QString path = photo("b.png");
    ASSERT_TRUE(filled(400, 300, Qt::green).save(path));
    EXPECT_FALSE(thumbs::writeCached(path, filled(200, 150, Qt::green), thumbs::kNormal));
    EXPECT_FALSE(thumbs::writeCached(photo("missing.png"), filled(10, 10, Qt::green), thumbs::kNormal));

    ASSERT_TRUE(QDir().mkpath(thumbs::cacheRoot() + "/normal"));
    const QString inside = thumbs::cacheRoot() + "/normal/x.png";
    ASSERT_TRUE(filled(50, 50, Qt::green).save(inside));
    EXPECT_FALSE(thumbs::writeCached(inside, filled(50, 50, Qt::green), thumbs::kNormal));
    const auto r = thumbs::forFile(inside, QSize(40, 40));
    EXPECT_EQ(r.source, thumbs::Source::Decoded);
    EXPECT_EQ(filesUnder(thumbs::cacheRoot()), 1) << "a thumbnail of a thumbnail was stored";
}

// A 99x80 cell falls in the 128 bucket. The embedded 160x120 thumbnail is large enough, so the
// camera file's first call reads EXIF and the second reads what that first call cached. A page
// gives nothing either time.
TEST_F(ThumbnailCache, ForFileTakesCacheThenExifThenDecoding) {
    // Main picture red, embedded thumbnail blue: the colour tells the source.
    const QString withExif = photo("camera.jpg");
    ASSERT_TRUE(writeFile(withExif, exiffixture::cameraJpeg(filled(1500, 1000, Qt::red), filled(160, 120, Qt::blue))));
    const QString plain = photo("plain.jpg");
    ASSERT_TRUE(filled(1500, 1000, Qt::red).save(plain));
    const QString page = photo("page.html");
    ASSERT_TRUE(writeFile(page, "<html></html>"));

    const QSize cell(99, 80);
    const struct {
        QString path;
        thumbs::Source first, second;
        QColor color;
        QSize size;
    } cases[] = {
        {withExif, thumbs::Source::Exif, thumbs::Source::Cache, Qt::blue, {99, 66}},
        {plain, thumbs::Source::Decoded, thumbs::Source::Cache, Qt::red, {99, 66}},
        {page, thumbs::Source::None, thumbs::Source::None, QColor(), {0, 0}},
    };
    for (const auto& c : cases) {
        const auto first = thumbs::forFile(c.path, cell);
        EXPECT_EQ(first.source, c.first) << c.path.toStdString();
        EXPECT_EQ(first.image.size(), c.size) << c.path.toStdString();
        const auto second = thumbs::forFile(c.path, cell);
        EXPECT_EQ(second.source, c.second) << c.path.toStdString();
        EXPECT_EQ(second.image.size(), c.size) << c.path.toStdString();
        if (c.color.isValid()) {
            EXPECT_TRUE(near(middle(first.image), c.color)) << c.path.toStdString();
            EXPECT_TRUE(near(middle(second.image), c.color)) << c.path.toStdString();
        }
    }

    // A cell larger than the embedded thumbnail decodes the photo itself.
    const auto large = thumbs::forFile(withExif, QSize(240, 200));
    EXPECT_EQ(large.source, thumbs::Source::Decoded);
    EXPECT_EQ(large.image.size(), QSize(240, 160));
    EXPECT_TRUE(near(middle(large.image), Qt::red));
}

// This foreign thumbnail has no Thumb::Size, yet it is used while URI and mtime match, scaled from
// 128x96 to 64x48.
TEST_F(ThumbnailCache, ThumbnailsWrittenByOtherProgramsAreUsedOnlyWhileValid) {
    const QString path = photo("shared.jpg");
    ASSERT_TRUE(filled(800, 600, Qt::red).save(path));
    // As a file manager writes it: yellow, so we can tell it from a decode.
    QImage theirs = filled(128, 96, Qt::yellow);
    theirs.setText("Thumb::URI", QString::fromUtf8(thumbs::fileUri(path)));
    theirs.setText("Thumb::MTime", QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    ASSERT_TRUE(QDir().mkpath(thumbs::cacheRoot() + "/normal"));
    ASSERT_TRUE(theirs.save(thumbs::cachePath(path, thumbs::kNormal)));

    const auto r = thumbs::forFile(path, QSize(64, 64));
    EXPECT_EQ(r.source, thumbs::Source::Cache);
    EXPECT_EQ(r.image.size(), QSize(64, 48));
    EXPECT_TRUE(near(middle(r.image), Qt::yellow));

    // Another file's thumbnail under this name (a hash clash or a stale copy) is not taken.
    theirs.setText("Thumb::URI", QString::fromUtf8(thumbs::fileUri(photo("other.jpg"))));
    ASSERT_TRUE(theirs.save(thumbs::cachePath(path, thumbs::kNormal)));
    const auto again = thumbs::forFile(path, QSize(64, 64));
    EXPECT_EQ(again.source, thumbs::Source::Decoded);
    EXPECT_TRUE(near(middle(again.image), Qt::red));
}

// Orientation 6 turns the 1500x1000 frame into 1000x1500. The embedded 160x120 is cut to 160x106,
// turned to 106x160 and fitted into 100x100 as 66x100; blue shows the embedded thumbnail was used.
TEST(ThumbnailFromBytes, GivesTheFullSizeAndASmallFirstFrame) {
    const QByteArray camera = exiffixture::cameraJpeg(filled(1500, 1000, Qt::red), filled(160, 120, Qt::blue), 6);
    QSize original;
    const QImage small = thumbs::fromBytes(camera, QSize(100, 100), &original);
    EXPECT_EQ(original, QSize(1000, 1500)) << "turned upright by its orientation";
    EXPECT_EQ(small.size(), QSize(66, 100));
    EXPECT_TRUE(near(middle(small), Qt::blue));

    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        filled(30, 20, Qt::green).save(&b, "PNG");
    }
    const QImage tiny = thumbs::fromBytes(png, QSize(100, 100), &original);
    EXPECT_EQ(original, QSize(30, 20));
    EXPECT_EQ(tiny.size(), QSize(30, 20)) << "never enlarged";

    // On failure the size out-parameter is also reset, to an invalid QSize.
    EXPECT_TRUE(thumbs::fromBytes("not a picture", QSize(100, 100), &original).isNull());
    EXPECT_FALSE(original.isValid());
}
