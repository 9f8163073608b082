/*
 * Tests how two addresses are split into a shared prefix, two differing middles and a shared
 * suffix, and the run of addresses built from that split. The table rows go through numberedRun
 * and check the count, both ends and that no entry repeats. The single tests pin down the split
 * fields, leadingNumber's parsing, rounding of a fractional start, and that surrogate pairs, lone
 * surrogates and U+FEFF survive. They also check that the command-line wrapper gives the window's
 * run, or an error where the window gives none.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <ostream>

#include "numbered_run.h"

namespace {

// One table row; name becomes the generated test name through the lambda passed to
// INSTANTIATE_TEST_SUITE_P, and first, last, front and back are appended to kBase.
struct RunCase {
    const char* name;
    const char* first;
    const char* last;
    int count;           // entries expected
    const char* front;   // first entry ("" when none)
    const char* back;    // last entry
};

// googletest finds this PrintTo by argument-dependent lookup and uses it to print the parameter in
// failure messages, so a failing row shows its two file names rather than raw struct bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.first << " .. " << c.last; }

// Every address in the table starts with this, so the split's prefix always includes it and only
// the file-name part can differ.
const QString kBase = QStringLiteral("http://example.jp/aaa/");

class NumberedRunTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(NumberedRunTable, GeneratesTheRun) {
    const RunCase& c = GetParam();
    const QStringList run = numberedRun(kBase + QString::fromUtf8(c.first), kBase + QString::fromUtf8(c.last));
    ASSERT_EQ(run.size(), c.count);
    // front() and back() on an empty QStringList are undefined, so rows that expect no run check
    // only the size.
    if (c.count > 0) {
        EXPECT_EQ(run.front(), kBase + QString::fromUtf8(c.front));
        EXPECT_EQ(run.back(), kBase + QString::fromUtf8(c.back));
    }
    // A run is consecutive: no entry twice.
    QStringList unique = run;
    unique.removeDuplicates();
    EXPECT_EQ(unique.size(), run.size());
}

// Traced from the rows: shared_zeros_in_suffix splits into prefix "p", middles "1" and "2" and
// suffix "00000.jpg", so two entries. different_lengths expects no ".gif" and five-digit numbers,
// so the whole five-character tail "9.gif" sets the width and its leading 9 the start. letters
// reads 0 from both "a" and "b", giving the single entry "0.jpg".
INSTANTIATE_TEST_SUITE_P(
    Runs, NumberedRunTable,
    ::testing::Values(
        RunCase{"a001_a050", "a001.jpg", "a050.jpg", 50, "a001.jpg", "a050.jpg"},
        RunCase{"a001_a010", "a001.jpg", "a010.jpg", 10, "a001.jpg", "a010.jpg"},
        RunCase{"equal", "a001.jpg", "a001.jpg", 0, "", ""},
        RunCase{"reversed", "a050.jpg", "a001.jpg", 0, "", ""},
        RunCase{"different_lengths", "img9.gif", "img12.gif", 4, "img00009", "img00012"},
        RunCase{"letters", "a.jpg", "b.jpg", 1, "0.jpg", "0.jpg"},
        RunCase{"shared_zeros_in_prefix", "p000001.jpg", "p000009.jpg", 9, "p000001.jpg", "p000009.jpg"},
        RunCase{"shared_zeros_in_suffix", "p100000.jpg", "p200000.jpg", 2, "p100000.jpg", "p200000.jpg"},
        RunCase{"width_six", "a100000.jpg", "a299999.jpg", 0, "", ""},
        RunCase{"width_five", "b10000.png", "b10099.png", 100, "b10000.png", "b10099.png"},
        RunCase{"japanese_folder", "写真/画像01.jpg", "写真/画像12.jpg", 12, "写真/画像01.jpg", "写真/画像12.jpg"},
        RunCase{"last_shorter_than_first", "a001.jpg", "a0", 0, "", ""}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The shared "0" of "001" and "050" moves into the prefix, leaving width 2. Each entry is prefix
// plus the number padded to width plus suffix ("a0" + "07" + ".jpg"), which is why the check below
// pads to three digits.
TEST(NumberedRun, WorkedExampleSplit) {
    const NumberedRunSplit split = splitNumberedRun(kBase + "a001.jpg", kBase + "a050.jpg");
    EXPECT_EQ(split.prefix, kBase + "a0");
    EXPECT_EQ(split.n1, "01");
    EXPECT_EQ(split.n2, "50");
    EXPECT_EQ(split.suffix, ".jpg");
    EXPECT_EQ(split.width, 2);

    const QStringList run = numberedRun(kBase + "a001.jpg", kBase + "a050.jpg");
    ASSERT_EQ(run.size(), 50);
    for (int i = 0; i < run.size(); ++i) {
        EXPECT_EQ(run[i], kBase + QStringLiteral("a%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')));
    }
}

TEST(NumberedRun, SupplementaryCharacterStaysWhole) {
    // The two names differ in a character of two UTF-16 units whose first
    // unit is the same: a split by UTF-16 units would put half a character
    // into the prefix.
    const QString a = QString::fromUtf8("x/𠮷.jpg");   // U+20BB7
    const QString b = QString::fromUtf8("x/𠮹.jpg");   // U+20BB9
    ASSERT_EQ(a.at(2), b.at(2));                        // same high surrogate
    const NumberedRunSplit split = splitNumberedRun(a, b);
    EXPECT_EQ(split.prefix, "x/");
    EXPECT_EQ(split.n1, QString::fromUtf8("𠮷"));
    EXPECT_EQ(split.n2, QString::fromUtf8("𠮹"));
    EXPECT_EQ(split.width, 1);
    // A prefix that ended in a high surrogate would mean the split fell inside the pair.
    EXPECT_FALSE(split.prefix.back().isHighSurrogate());
    // Numeric value 0 for both: the one entry "x/0.jpg".
    EXPECT_EQ(numberedRun(a, b), QStringList{"x/0.jpg"});
}

// Every character of the shared prefix and suffix comes through: U+FEFF
// (which a UCS-4 conversion takes for a byte order mark) and a lone
// surrogate, at either end or inside.
TEST(NumberedRun, PrefixAndSuffixKeepEveryCharacter) {
    const QChar bom(0xFEFF);
    const QChar lone(0xD800);
    const struct {
        const char* name;
        QString prefix;
        QString suffix;
    } cases[] = {
        {"BOM leads", QString(bom) + "http://h/a", ".jpg"},
        {"BOM trails", "http://h/a", QString(".jpg") + bom},
        {"BOM on both sides", QString(bom) + "a" + bom, QString(bom) + ".jpg" + bom},
        {"lone surrogate", QString(lone) + "http://h/", QString(".jpg") + lone},
        {"pair and BOM", QString::fromUtf8("𠮷") + bom, bom},
    };
    // "001" and "012" share a leading "0", so the prefix gains it, and the 12 entries 001 to 012
    // must reproduce first and last character for character.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = c.prefix + "001" + c.suffix;
        const QString last = c.prefix + "012" + c.suffix;
        const NumberedRunSplit split = splitNumberedRun(first, last);
        EXPECT_EQ(split.prefix, c.prefix + "0");
        EXPECT_EQ(split.suffix, c.suffix);
        const QStringList run = numberedRun(first, last);
        ASSERT_EQ(run.size(), 12);
        EXPECT_EQ(run.front(), first);
        EXPECT_EQ(run.back(), last);
    }
}

// The rows show spaces skipped even between digits (" 1 2" reads 12), one sign, one decimal point,
// and full-width digits read as 0.
TEST(NumberedRun, LeadingNumber) {
    struct { const char* text; double value; } cases[] = {
        {"01", 1}, {"50.jpg", 50}, {"9.gif", 9}, {"a", 0}, {"", 0},
        {" 1 2", 12}, {"-3x", -3}, {"+7", 7}, {"1.5.jpg", 1.5}, {".jpg", 0}, {"１２", 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

// The expected 0002 to 0004 show the values 1.5, 2.5 and 3.5 each written as the next whole
// number.
TEST(NumberedRun, FractionalStartIsRoundedWhenWritten) {
    // "x1.5a" to "x3.5b": n1 "1.5a" (width 4), values 1.5 to 3.5.
    EXPECT_EQ(numberedRun("x1.5a", "x3.5b"), (QStringList{"x0002", "x0003", "x0004"}));
}

// Errors come from an empty first address, equal ends, differing lengths, a reversed order and the
// six-digit span that yields no run. "a.jpg" to "b.jpg" is not an error, since it gives one entry.
TEST(NumberedRun, CommandLineOutcome) {
    struct { const char* first; const char* last; int count; bool error; } cases[] = {
        {"http://h/a001.jpg", "http://h/a003.jpg", 3, false},
        {"http://h/a.jpg", "http://h/b.jpg", 1, false},
        {"", "http://h/a003.jpg", 0, true},
        {"http://h/a001.jpg", "http://h/a001.jpg", 0, true},
        {"http://h/a", "http://h/ab", 0, true},
        {"http://h/a050.jpg", "http://h/a001.jpg", 0, true},
        {"http://h/a100000.jpg", "http://h/a299999.jpg", 0, true},
    };
    for (const auto& c : cases) {
        const NumberedRunOutcome o = numberedRunForCommandLine(QString::fromUtf8(c.first), QString::fromUtf8(c.last));
        EXPECT_EQ(o.addresses.size(), c.count) << c.first << " " << c.last;
        EXPECT_EQ(!o.error.isEmpty(), c.error) << c.first << " " << c.last;
        // Whenever there is a run it is the window's run.
        if (!c.error) {
            // Only rows without an error are compared, because an error row must carry no
            // addresses.
            EXPECT_EQ(o.addresses, numberedRun(QString::fromUtf8(c.first), QString::fromUtf8(c.last)));
        }
    }
}

}  // namespace
