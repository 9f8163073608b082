/*
 * Tests the history list rules, the history file on disk and the browser's progress and layout
 * helpers. Pure rules are checked against literal lists: History::addressPart cuts an entry at its
 * first " (", enterVisited puts new entries on top, and toWrite prepares the stored list. The file
 * tests all go through History::filePath. A fixture is copied there, read, and written back to
 * compare bytes. Other tests write there directly, so each one sees whatever the test before it
 * left at that path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include "browser_rules.h"
#include "gui.h"
#include "history.h"
#include "workfile.h"

namespace {

// One parameter row: a stored history entry and the address that should be cut out of it.
struct SplitCase {
    const char* entry;
    const char* address;
};

// gtest calls this to print a failing parameter, so the report shows the entry text rather than
// the raw struct bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.entry; }

class AddressPart : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AddressPart, CutsAtTheFirstBlankParenthesis) {
    EXPECT_EQ(History::addressPart(QString::fromUtf8(GetParam().entry)), QString::fromUtf8(GetParam().address));
}

INSTANTIATE_TEST_SUITE_P(Entries, AddressPart,
                         ::testing::Values(SplitCase{"http://a/ (Title)", "http://a/"},
                                           SplitCase{"http://a/ (x (y))", "http://a/"},
                                           SplitCase{"http://a/b (c)/d.html (T)", "http://a/b"},
                                           SplitCase{"http://plain/", "http://plain/"},
                                           SplitCase{"http://a/(nospace)", "http://a/(nospace)"},
                                           SplitCase{"", ""},
                                           SplitCase{"http://jp/ (日本語のページ)", "http://jp/"}));

TEST(HistoryList, VisitedPageGoesOnTopOnceAndDoesNotMove) {
    QStringList items{"old (1)", "torimo://home/"};
    EXPECT_TRUE(History::enterVisited(items, History::entryFor("http://a/", "A")));
    EXPECT_TRUE(History::enterVisited(items, History::entryFor("http://b/", "B")));
    EXPECT_FALSE(History::enterVisited(items, History::entryFor("http://a/", "A")));
    // The same address with another title is another entry.
    EXPECT_TRUE(History::enterVisited(items, History::entryFor("http://a/", "A2")));
    EXPECT_EQ(items, (QStringList{"http://a/ (A2)", "http://b/ (B)", "http://a/ (A)", "old (1)", "torimo://home/"}));
}

// After the insert the list reads h0..h4, h2, h5..h149 and then an empty entry. toWrite removes
// the second h2, so h5 is back at index 5. It then keeps the first 100 entries, h0..h99, so the
// empty line at the end is cut off by the limit.
TEST(HistoryList, WrittenListDropsLaterDuplicatesAndKeepsAHundred) {
    QStringList items;
    for (int i = 0; i < 150; ++i) items << QStringLiteral("http://h/%1 (t)").arg(i);
    items.insert(5, items.at(2));  // a later duplicate
    items << "";                   // an empty entry is kept as an empty line
    const QStringList written = History::toWrite(items);
    ASSERT_EQ(written.size(), 100);
    EXPECT_EQ(written.at(2), "http://h/2 (t)");
    EXPECT_EQ(written.at(5), "http://h/5 (t)");
    EXPECT_EQ(written.at(99), "http://h/99 (t)");
    // A second empty entry counts as a duplicate of the first and is dropped.
    EXPECT_EQ(History::toWrite({"", "a", ""}), (QStringList{"", "a"}));
}

// QFile::copy does not overwrite, so this assert needs no history file at History::filePath when
// the test starts.
TEST(HistoryFile, WindowsFileReadsUnchangedAndRewritesByteForByte) {
    QFile fixture(fixturePath("windows-working-files/Torimo22.tmp"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray original = fixture.readAll();
    ASSERT_TRUE(QFile::copy(fixture.fileName(), History::filePath()));

    const QStringList lines = History::read();
    ASSERT_FALSE(lines.isEmpty());
    // Japanese titles arrive as text, the empty line and trailing blanks stay.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        // Kana and CJK ideographs make up the ranges U+3040–U+30FF and U+4E00–U+9FFF. Finding one
        // shows the fixture's bytes were decoded as text.
        return l.contains(QChar(0x3042)) || l.contains(QRegularExpression("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"));
    }));
    EXPECT_TRUE(lines.contains(QString()));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.endsWith(' '); }));

    // The copied file is removed first so that write creates the file anew. Equal bytes then show
    // that read followed by write round-trips the encoding, the line endings and the blanks.
    ASSERT_TRUE(QFile::remove(History::filePath()));
    ASSERT_TRUE(History::write(lines));
    QFile rewritten(History::filePath());
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    EXPECT_EQ(rewritten.readAll(), original);
}

// "é" and "☃" have no CP932 code and come back as "?", while "東京" survives. Every written line
// ends in CRLF.
TEST(HistoryFile, CharactersOutsideCp932BecomeQuestionMarks) {
    ASSERT_TRUE(History::write({QString::fromUtf8("http://x/ (Café ☃ 東京)")}));
    QFile f(History::filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(History::read(), QStringList{QString::fromUtf8("http://x/ (Caf? ? 東京)")});
}

// The kept file is moved aside and a directory is put at the path, so write must return false.
// Renaming the file back then lets read show the earlier content.
TEST(HistoryFile, FailedWriteKeepsThePreviousFile) {
    ASSERT_TRUE(History::write({"http://kept/ (K)"}));
    // A folder standing where the new file would go makes the write fail.
    const QString blocked = History::filePath() + ".blocked";
    QFile::rename(History::filePath(), blocked);
    QDir().mkpath(History::filePath());
    EXPECT_FALSE(History::write({"http://new/ (N)"}));
    QDir().rmdir(History::filePath());
    QFile::rename(blocked, History::filePath());
    EXPECT_EQ(History::read(), QStringList{"http://kept/ (K)"});
}

struct ProgressCase {
    QVariant in;
    const char* text;
};

// progressValue takes the leading digits of a string ("28abc" gives 28). A null, empty or
// non-numeric value gives 0. progressText puts a blank before the number and "%" after it.
TEST(Progress, ValueAndText) {
    const ProgressCase cases[] = {
        {QVariant(50), " 50%"},          {QVariant(0), " 0%"},       {QVariant(100), " 100%"},
        {QVariant(), " 0%"},             {QVariant(QString("28abc")), " 28%"},
        {QVariant(QString("x")), " 0%"}, {QVariant(QString("")), " 0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserRules::progressText(BrowserRules::progressValue(c.in)), QString::fromLatin1(c.text))
            << c.in.toString().toStdString();
}

// Traced numbers: combo 10110 - 100 - 585 - 1500 = 7925, text 7925 - 290 = 7635, view height 5580
// - 855 - 100 = 4625, bar left 10200 - 1575 - 130 = 8495. Fields left unset are empty optionals.
TEST(Layout, NarrowWindowKeepsOldWidths) {
    // label 585: the combo box width is client - 100 - 585 - 1500.
    const auto wide = BrowserRules::layout(10200, 10110, 5580, 585, 855, 1575, 3525);
    ASSERT_TRUE(wide.comboWidth && wide.textWidth && wide.viewWidth && wide.viewHeight);
    EXPECT_EQ(*wide.comboWidth, 10110 - 100 - 585 - 1500);
    EXPECT_EQ(*wide.textWidth, *wide.comboWidth - 290);
    EXPECT_EQ(*wide.viewWidth, 10010);
    EXPECT_EQ(*wide.viewHeight, 5580 - 855 - 100);
    EXPECT_EQ(*wide.barLeft, 10200 - 1575 - 130);
    EXPECT_EQ(wide.lineEnd, 10100);

    // A client width of 2185 gives a combo width of exactly 0, which is still set. The text width
    // would be -290, so it is left unset.
    const auto exact = BrowserRules::layout(2300, 2185, 5580, 585, 855, 1575, 3525);
    ASSERT_TRUE(exact.comboWidth);
    EXPECT_EQ(*exact.comboWidth, 0);
    EXPECT_FALSE(exact.textWidth);  // 0 - 290 is negative

    // A client width of 2184 would give -1, so the combo width is not set. The text width instead
    // comes from the last argument: 3525 - 290 = 3235. A height of 800 gives 800 - 855 - 100,
    // which is negative, so the view height is not set.
    const auto narrow = BrowserRules::layout(2200, 2184, 800, 585, 855, 1575, 3525);
    EXPECT_FALSE(narrow.comboWidth);
    ASSERT_TRUE(narrow.textWidth);  // from the kept combo width
    EXPECT_EQ(*narrow.textWidth, 3525 - 290);
    EXPECT_FALSE(narrow.viewHeight);
}

// Every row fits min(wanted, max(minWidth, obstacle - gap - left)). For example, 440 - 4 - 46 =
// 390, and 60 - 4 - 46 = 10 is raised to 23. In the last row, 30 - 4 - 46 = -20 is raised to 23
// and then capped at the wanted 10.
TEST(Layout, BoxEndsBeforeTheProgressFrame) {
    const struct {
        int left, wanted, obstacle, gap, minWidth;
        int width;
    } cases[] = {
        {46, 400, 600, 4, 23, 400},   // room enough: as wanted
        {46, 400, 450, 4, 23, 400},   // ends exactly at the gap
        {46, 400, 440, 4, 23, 390},   // would run under the frame: shortened
        {46, 400, 60, 4, 23, 23},     // no room at all: the smallest usable box
        {46, 10, 30, 4, 23, 10},      // never wider than wanted
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserRules::widthBeside(c.left, c.wanted, c.obstacle, c.gap, c.minWidth), c.width)
            << c.left << " " << c.wanted << " " << c.obstacle;
}

}  // namespace
