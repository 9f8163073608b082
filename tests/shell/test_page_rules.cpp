// Rules of page open, save and the source view.
#include <gtest/gtest.h>

#include <array>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "page_rules.h"

namespace {

// Returns the text "<missing>" when the file cannot be opened, so one EXPECT_EQ checks both a
// file's contents and whether it exists at all.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// Does a filter's pattern list ("*.a;*.b") match the file name?
bool patternMatches(const QString& patterns, const QString& name) {
    // Tries each ';'-separated wildcard in turn and stops at the first hit, so "*.html;*.htm"
    // matches "index.htm" through its second entry; matching ignores case, so "anim.GIF" matches
    // "*.gif".
    for (const QString& p : patterns.split(QLatin1Char(';'))) {
        const auto re = QRegularExpression::fromWildcard(p, Qt::CaseInsensitive);
        if (re.match(name).hasMatch()) return true;
    }
    return false;
}

}  // namespace

TEST(ProposedSaveName, IsTheLastSegmentOfTheAddress) {
    const struct {
        const char* address;
        const char* expected;
    } cases[] = {
        {"http://www.example.jp/dir/page.html", "page.html"},
        {"http://www.example.jp/dir/", ""},
        {"http://www.example.jp/", ""},
        {"http://www.example.jp", "www.example.jp"},
        {"http://www.example.jp/cgi/list.cgi?p=1", "list.cgi?p=1"},
        {"file:///home/user/保存/ページ.htm", "ページ.htm"},
        {"page.html", "page.html"},
        {"", ""},
    };
    // Streaming the address names the failing case in the output.
    for (const auto& c : cases)
        EXPECT_EQ(proposedSaveName(QString::fromUtf8(c.address)), QString::fromUtf8(c.expected))
            << c.address;
}

// Each CR LF, lone CR or lone LF ends exactly one line, and LF followed by CR counts as two ends,
// so "a\n\rb" has an empty middle line. A final line end adds no empty line: "\n" gives {""} and
// "" gives {}.
TEST(SourceLines, EachLineEndEndsOneLineAndNothingElseBreaks) {
    const struct {
        const char* source;
        QStringList lines;
    } cases[] = {
        {"<html>\n<body>\n</body>\n", {"<html>", "<body>", "</body>"}},
        {"<html>\r\n<body>\r\n</body>\r\n", {"<html>", "<body>", "</body>"}},
        {"<html>\r<body>\r</body>", {"<html>", "<body>", "</body>"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\rb\n\nc", {"a", "", "b", "", "c"}},
        {"no line end", {"no line end"}},
        {"x_____y\n_____", {"x_____y", "_____"}},
        {"\n", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const QString source = QString::fromUtf8(c.source);
        // The second check ties the display text to the split: the lines joined with '\n', with no
        // line end after the last one.
        EXPECT_EQ(splitSourceLines(source), c.lines) << c.source;
        // What the window shows: those lines, one per line, no stray CR.
        EXPECT_EQ(sourceDisplayText(source), c.lines.join(QLatin1Char('\n'))) << c.source;
    }
}

// The saved file must equal the body plus "\r\n", byte for byte, whatever its encoding; the GIF
// case passes its length 12 explicitly because the bytes contain 0x00.
TEST(WriteSavedPage, WritesTheBodyUnchangedPlusCrLf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        // Shift_JIS with 0x5C trail bytes ("ソ", "表") and a half-width kana.
        {"sjis.html", QByteArray("<p>\x83\x5c\x81\x5b\x83\x58\x95\x5c\x8e\xa6\xb1</p>\r\n")},
        {"eucjp.html", QByteArray("<p>\xc6\xfc\xcb\xdc\xb8\xec</p>\n")},
        {"utf8.html", QByteArray("<p>\xe6\x97\xa5\xe6\x9c\xac</p>")},
        {"binary.gif", QByteArray("GIF89a\x00\x01\r\n\x1a\xff", 12)},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QString error;
        EXPECT_TRUE(writeSavedPage(path, c.body, &error)) << c.name << " " << error.toStdString();
        // "\r\n" is appended even when the body already ends in one, so the Shift_JIS file ends
        // with two CR LF pairs.
        EXPECT_EQ(readAll(path), c.body + "\r\n") << c.name;
    }
}

// The old, longer content must not outlive the write: the file must read back as exactly
// "new\r\n", with no tail of the earlier text.
TEST(WriteSavedPage, ReplacesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("a much longer earlier version of the page");
    old.close();
    EXPECT_TRUE(writeSavedPage(path, "new"));
    EXPECT_EQ(readAll(path), QByteArray("new\r\n"));
}

// Every case must return false with a non-empty message and leave the target as it was. At the end
// the folder may hold only "notafolder" and "keep.html", so no temporary file may remain.
TEST(WriteSavedPage, FailsWithoutLeavingAFile) {
    QTemporaryDir dir;
    // A regular file standing where a folder should be: unwritable even for root.
    QFile blocker(dir.filePath(QStringLiteral("notafolder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString existing = dir.filePath(QStringLiteral("keep.html"));
    QFile keep(existing);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();

    const struct {
        const char* what;
        QString path;
        QByteArray body;
        QByteArray expectedAfter;  // "<missing>" = no file
    } cases[] = {
        {"empty body, new file", dir.filePath(QStringLiteral("empty.html")), {}, "<missing>"},
        {"empty body, existing file", existing, {}, "kept"},
        {"folder is a file", dir.filePath(QStringLiteral("notafolder/page.html")), "body", "<missing>"},
        {"missing folder", dir.filePath(QStringLiteral("nowhere/page.html")), "body", "<missing>"},
        {"no name", QString(), "body", "<missing>"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(writeSavedPage(c.path, c.body, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        // An empty path cannot be read back, so that case checks only the result and the message.
        if (!c.path.isEmpty()) {
            EXPECT_EQ(readAll(c.path), c.expectedAfter) << c.what;
        }
    }
    // Nothing half-written was left behind in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// The open filter is "label|patterns" pairs joined by '|': 8 items make 4 choices, with labels at
// even indexes and patterns at odd ones.
TEST(PageFilters, OfferTheRightFilesInEachChoice) {
    const QStringList open = pageOpenFilter().split(QLatin1Char('|'));
    ASSERT_EQ(open.size(), 8);
    EXPECT_EQ(open[0], QStringLiteral("Inter Net ファイル (*.html;*.htm;*.jpg;*.gif)"));
    EXPECT_EQ(open[2], QStringLiteral("HTML ファイル (*.html;*.htm)"));
    EXPECT_EQ(open[4], QStringLiteral("画像 ファイル (*.jpg;*.gif)"));
    EXPECT_EQ(open[6], QStringLiteral("全てのファイル (*.*)"));

    // Which of the four choices show a file.
    const struct {
        const char* file;
        std::array<bool, 4> shown;
    } cases[] = {
        {"photo.jpg", {true, false, true, true}},
        {"anim.GIF", {true, false, true, true}},
        {"index.html", {true, true, false, true}},
        {"index.htm", {true, true, false, true}},
        {"picture.png", {false, false, false, true}},
    };
    // open[2 * i + 1] holds choice i's patterns; for example, i = 2 gives open[5], the image
    // patterns "*.jpg;*.gif".
    for (const auto& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(patternMatches(open[2 * i + 1], QString::fromLatin1(c.file)), c.shown[i])
                << c.file << " in choice " << i + 1;

    // The save filter offers a single choice and keeps its trailing '|'.
    EXPECT_EQ(pageSaveFilter(), QStringLiteral("HTML ファイル (*.html;*.htm)|*.html;*.htm|"));
}
