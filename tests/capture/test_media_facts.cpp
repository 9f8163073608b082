/*
 * Checks the media header reader and its helpers against hand-built file heads: sniff gives kind,
 * format, picture size and play length from the first bytes plus an optional total length, and the
 * other functions classify addresses and content types, format and parse sizes and durations, and
 * decide which found entries a Filter lets through. Throughout, -1 means a value the bytes do not
 * tell, and Kind::Unknown with an empty format means no known header.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <functional>

#include "media_facts.h"
#include "media_fixture.h"

using media::Entry;
using media::Filter;
using media::Kind;

using namespace mediafixture;

TEST(MediaFacts, SniffReadsKindFormatSizeAndLength) {
    // The ID3 tag size is four syncsafe bytes of seven bits each, so 0,0,1,0 gives 1 << 7 = 128;
    // with the 10-byte tag header the first frame starts at byte 138, which the mp3 case below
    // adds to its total.
    const QByteArray id3 = "ID3" + QByteArray("\x03\x00\x00", 3) + QByteArray("\x00\x00\x01\x00", 4) +
                           QByteArray(128, 0);  // a 128-byte tag before the first frame
    const struct {
        const char* what;
        QByteArray head;
        qint64 total;
        Kind kind;
        const char* format;
        int width, height;
        qint64 ms;
    } cases[] = {
        {"png", encoded(640, 480, "png"), -1, Kind::Image, "PNG", 640, 480, -1},
        {"jpeg", encoded(300, 200, "jpg"), -1, Kind::Image, "JPEG", 300, 200, -1},
        {"bmp", encoded(33, 17, "bmp"), -1, Kind::Image, "BMP", 33, 17, -1},
        {"gif header", "GIF89a" + le16(1) + le16(1) + QByteArray(20, 0), -1, Kind::Image, "GIF", 1, 1, -1},
        {"webp lossy", "RIFF" + le32(100) + "WEBPVP8 " + le32(80) + QByteArray("\x30\x01\x00\x9d\x01\x2a", 6) +
                           le16(500) + le16(400) + QByteArray(40, 0),
         -1, Kind::Image, "WebP", 500, 400, -1},
        {"webp lossless", "RIFF" + le32(100) + "WEBPVP8L" + le32(80) + QByteArray(1, 0x2f) +
                              le32((799u) | (599u << 14)) + QByteArray(40, 0),
         -1, Kind::Image, "WebP", 800, 600, -1},
        {"webp extended", "RIFF" + le32(100) + "WEBPVP8X" + le32(10) + QByteArray(4, 0) +
                              QByteArray("\x1f\x03\x00\xff\x01\x00", 6) + QByteArray(20, 0),
         -1, Kind::Image, "WebP", 800, 512, -1},
        {"ico 256", le16(0) + le16(1) + le16(1) + QByteArray(2, 0) + QByteArray(30, 0), -1, Kind::Image, "ICO", 256,
         256, -1},
        {"wav 2 s", wav(8000, 16000), -1, Kind::Audio, "WAV", -1, -1, 2000},
        {"midi", "MThd" + be32(6) + QByteArray(20, 0), -1, Kind::Audio, "MIDI", -1, -1, -1},
        {"mp3 constant rate", mp3Frame(false), 160000, Kind::Audio, "MP3", -1, -1, 10000},
        {"mp3 with Xing", mp3Frame(true, 100), 160000, Kind::Audio, "MP3", -1, -1, 2612},
        {"mp3 after ID3", id3 + mp3Frame(false), 16000 + 138, Kind::Audio, "MP3", -1, -1, 1000},
        {"mp4 5 s 640x360", mp4(1000, 5000, 640, 360), -1, Kind::Video, "MP4", 640, 360, 5000},
        {"mp4 moov at the end", box("ftyp", "isom") + box("mdat", QByteArray(64, 1)), -1, Kind::Video, "MP4", -1, -1,
         -1},
        {"avi 4 s 320x240", avi(40000, 100, 320, 240), -1, Kind::Video, "AVI", 320, 240, 4000},
        {"mpeg program stream", be32(0x000001BA) + QByteArray(20, 0), -1, Kind::Video, "MPEG", -1, -1, -1},
        {"html", "<html><body>not found</body></html>", -1, Kind::Unknown, "", -1, -1, -1},
        {"empty", QByteArray(), -1, Kind::Unknown, "", -1, -1, -1},
        {"png cut before its header", QByteArray("\x89PNG\r\n\x1a\n", 8), -1, Kind::Image, "PNG", -1, -1, -1},
    };
    for (const auto& c : cases) {
        // The second argument is the whole file's length, -1 when unknown; only the mp3 cases pass
        // one, so a length computed from bytes per second can use it. For example, 160000 bytes at
        // 16000 bytes a second gives 10000 ms, while the Xing case gives 2612 ms from its frame
        // count for the same total.
        const media::Facts f = media::sniff(c.head, c.total);
        EXPECT_EQ(f.kind, c.kind) << c.what;
        EXPECT_EQ(f.format, QString::fromLatin1(c.format)) << c.what;
        EXPECT_EQ(f.width, c.width) << c.what;
        EXPECT_EQ(f.height, c.height) << c.what;
        EXPECT_EQ(f.durationMs, c.ms) << c.what;
    }
}

// Each format Qt can write is encoded at 123x45 and read back two ways, so a header reader that
// disagrees with the real decoder fails under that format's name.
TEST(MediaFacts, PictureSizesAgreeWithTheDecoders) {
    // Every format Qt writes here: the header reading must give what decoding gives.
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        const QByteArray bytes = encoded(123, 45, format.constData());
        const media::Facts f = media::sniff(bytes);
        // Formats sniff does not recognise are skipped rather than failed, so the test asks
        // nothing of formats without a header reader.
        if (f.kind != Kind::Image) continue;  // a format we do not read headers of
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        EXPECT_EQ(QSize(f.width, f.height), reader.size()) << format.constData();
    }
}

// Only the path's extension decides the kind, case ignored; the query and fragment are dropped
// first, so "x.jpg" inside a query and a host named "h.jpg" both stay Unknown.
TEST(MediaFacts, KindOfAddressAndContentType) {
    const struct {
        const char* address;
        Kind kind;
    } addresses[] = {
        {"http://h/a.JPG", Kind::Image},          {"http://h/a.jpeg?x=1", Kind::Image},
        {"http://h/a.webp#top", Kind::Image},     {"http://h/s.mid", Kind::Audio},
        {"http://h/s.mp3?dl=1", Kind::Audio},     {"http://h/v.mpg", Kind::Video},
        {"http://h/v.MOV", Kind::Video},          {"http://h/page.html", Kind::Unknown},
        {"http://h.jpg/dir/noext", Kind::Unknown}, {"http://h/a.cgi?name=x.jpg", Kind::Unknown},
    };
    for (const auto& c : addresses) EXPECT_EQ(media::kindOfAddress(c.address), c.kind) << c.address;
    // Content types are matched on their leading type word, ignoring parameters after ";", leading
    // spaces and letter case.
    EXPECT_EQ(media::kindOfContentType("image/png; charset=binary"), Kind::Image);
    EXPECT_EQ(media::kindOfContentType(" Audio/MPEG"), Kind::Audio);
    EXPECT_EQ(media::kindOfContentType("video/mp4"), Kind::Video);
    EXPECT_EQ(media::kindOfContentType("text/html"), Kind::Unknown);
    // kindWord and kindFromWord round-trip for every real kind, and an unrecognised word gives
    // Unknown.
    for (const Kind k : {Kind::Image, Kind::Audio, Kind::Video}) EXPECT_EQ(media::kindFromWord(media::kindWord(k)), k);
    EXPECT_EQ(media::kindFromWord("picture"), Kind::Unknown);
}

// Sizes use 1024 steps with one decimal, e.g. 12595 / 1024 = 12.299 gives "12.3 KB", while 150 *
// 1024 prints as "150 KB"; -1 gives an empty text.
TEST(MediaFacts, SizeAndLengthTexts) {
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {{-1, ""}, {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {12595, "12.3 KB"},
                 {150 * 1024, "150 KB"}, {4718592, "4.5 MB"}, {qint64(1288490189), "1.2 GB"}};
    for (const auto& c : sizes) EXPECT_EQ(media::sizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    const struct {
        qint64 ms;
        const char* text;
    } lengths[] = {{-1, ""}, {0, "0:00"}, {2612, "0:03"}, {65000, "1:05"}, {3599499, "59:59"}, {3723000, "1:02:03"}};
    for (const auto& c : lengths) EXPECT_EQ(media::durationText(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

// Units B, K/KB, M/MB and G are read in any case with spaces trimmed, so "1.5 mb" is 1.5 * 1048576
// = 1572864; empty text is 0, and negative numbers, words or "KiB" give -1.
TEST(MediaFacts, TypedSizes) {
    const struct {
        const char* text;
        qint64 bytes;
    } cases[] = {{"", 0},       {"500", 500},        {"500B", 500},     {"12KB", 12288}, {"1.5 mb", 1572864},
                 {" 2m ", 2097152}, {"1G", 1073741824}, {"abc", -1}, {"-5", -1},     {"5 KiB", -1}};
    for (const auto& c : cases) EXPECT_EQ(media::parseSize(c.text), c.bytes) << c.text;
}

TEST(MediaFacts, FiltersLeaveExactlyTheExpectedEntries) {
    // Builds an entry that finished downloading, with its byte size and sniffed kind and
    // dimensions.
    auto done = [](const char* address, qint64 size, Kind kind, int w, int h) {
        Entry e;
        e.address = address;
        e.state = Entry::State::Done;
        e.size = size;
        e.facts.kind = kind;
        e.facts.width = w;
        e.facts.height = h;
        return e;
    };
    Entry failed;
    failed.address = "http://h/missing.jpg";
    failed.state = Entry::State::Failed;
    failed.reason = "404";
    Entry pending;
    pending.address = "http://h/later.jpg";
    // Downloaded but of unknown kind and size: it is listed with pictures, yet any width limit
    // drops it.
    Entry unreadable = done("http://h/odd.jpg", 5000, Kind::Unknown, -1, -1);  // no header we know
    const std::vector<Entry> entries = {
        done("http://h/big.jpg", 300000, Kind::Image, 1600, 1200),     // 0
        done("http://h/thumb.jpg", 4000, Kind::Image, 120, 90),        // 1
        done("http://h/spacer.gif", 43, Kind::Image, 1, 1),            // 2
        done("http://h/song.mp3", 2000000, Kind::Audio, -1, -1),       // 3
        done("http://h/clip.mp4", 5000000, Kind::Video, 640, 360),     // 4
        done("http://h/clip2.mpg", 800000, Kind::Video, -1, -1),       // 5
        failed,                                                        // 6
        pending,                                                       // 7
        unreadable,                                                    // 8
        done("http://h/nosize.png", -1, Kind::Image, 800, 600),        // 9
    };
    // Starts from a default Filter, which lets every entry through, and changes only what the case
    // sets.
    auto with = [](std::function<void(Filter&)> set) {
        Filter f;
        set(f);
        return f;
    };
    // Entries not finished (failed 6, pending 7) pass size and dimension limits; finished ones
    // with an unknown size (9) fail any size limit, while sound and video with unknown dimensions
    // (3, 5) pass width and height limits. Unknown-kind entries (6, 7, 8) count as pictures for
    // the kind switches.
    const struct {
        const char* what;
        Filter filter;
        std::vector<int> shown;
    } cases[] = {
        {"no filter", Filter{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"pictures only", with([](Filter& f) { f.audio = f.video = false; }), {0, 1, 2, 6, 7, 8, 9}},
        {"sound only", with([](Filter& f) { f.images = f.video = false; }), {3}},
        {"video only", with([](Filter& f) { f.images = f.audio = false; }), {4, 5}},
        {"at least 200 wide", with([](Filter& f) { f.minWidth = 200; }), {0, 3, 4, 5, 6, 7, 9}},
        {"at least 400 high", with([](Filter& f) { f.minHeight = 400; }), {0, 3, 5, 6, 7, 9}},
        {"at least 10 KB", with([](Filter& f) { f.minSize = 10240; }), {0, 3, 4, 5, 6, 7}},
        {"at most 1 MB", with([](Filter& f) { f.maxSize = 1048576; }), {0, 1, 2, 5, 6, 7, 8}},
        {"address text", with([](Filter& f) { f.text = "CLIP"; }), {4, 5}},
        {"failed hidden", with([](Filter& f) { f.hideFailed = true; }), {0, 1, 2, 3, 4, 5, 7, 8, 9}},
        {"large pictures, no failures",
         with([](Filter& f) {
             // Combined case: 1 and 2 fall to the width, 8 has no width, 9 has no size for minSize
             // 1, 6 is hidden as failed, leaving 0 and pending 7.
             f.audio = f.video = false;
             f.minWidth = 200;
             f.minSize = 1;
             f.hideFailed = true;
         }),
         {0, 7}},
    };
    for (const auto& c : cases) {
        std::vector<int> shown;
        for (int i = 0; i < int(entries.size()); ++i)
            if (media::passes(entries[size_t(i)], c.filter)) shown.push_back(i);
        EXPECT_EQ(shown, c.shown) << c.what;
    }
    // A default Filter reports itself inactive, and setting any one field, here the text, makes it
    // active.
    EXPECT_FALSE(Filter{}.active());
    EXPECT_TRUE(with([](Filter& f) { f.text = "x"; }).active());
}
