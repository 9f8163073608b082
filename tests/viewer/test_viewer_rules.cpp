/*
 * Tests the viewer's small rule functions one table at a time. It covers joining a folder and a
 * file name, checking that a regular file exists under its exact name, and matching names against
 * the viewer's and image list's patterns. It also covers turning a slideshow speed in seconds into
 * milliseconds, the column list's item texts, the picture sheet's rows, cells and geometry, and
 * the fallback order of external programs. Those programs are looked up through a finder passed
 * in, so the test controls which are "installed".
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "viewer_rules.h"

namespace {

// One case for Sub_FixPath: the folder, the name joined to it, and the expected path.
struct FixPathCase {
    const char* folder;
    const char* name;
    const char* expected;
};

// gtest calls this to name a failing parameter; brackets make blanks and empty parts visible.
void PrintTo(const FixPathCase& c, std::ostream* os) { *os << "[" << c.folder << "]+[" << c.name << "]"; }

class FixPathTest : public ::testing::TestWithParam<FixPathCase> {};

TEST_P(FixPathTest, JoinsFoldsAndKeepsCase) {
    const auto& c = GetParam();
    EXPECT_EQ(Sub_FixPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
}

// 154 characters, well over the 100 the long-name test is about.
const QString kLongName = QString(150, QLatin1Char('x')) + QStringLiteral(".jpg");

INSTANTIATE_TEST_SUITE_P(
    Paths, FixPathTest,
    ::testing::Values(FixPathCase{"/pics", "a.jpg", "/pics/a.jpg"},
                      FixPathCase{"/", "a.jpg", "/a.jpg"},                      // the root folder gives one separator
                      FixPathCase{"/pics/", "A.JPG", "/pics/A.JPG"},            // case kept both ways
                      FixPathCase{"/Pics/Mixed", "Photo.Jpg", "/Pics/Mixed/Photo.Jpg"},
                      FixPathCase{"//net//share", "b.gif", "/net/share/b.gif"},  // every doubled pair folds
                      FixPathCase{"/写真/夏", "海 辺.jpg", "/写真/夏/海 辺.jpg"},
                      FixPathCase{"/pics", "", "/pics/"}));                      // no selection: the folder and "/"

// The joined path "//" plus 60 d's plus "/" plus the long name is 216 characters. It must come
// back whole with the doubled separator folded, and the real file made under that name must be
// found.
TEST(FixPath, LongNamesAreNeverCut) {
    // A path longer than 100 characters after a doubled separator must come
    // out whole, or the file would vanish from the listings.
    const QString folder = QStringLiteral("/") + QString(60, QLatin1Char('d'));
    const QString path = Sub_FixPath(QStringLiteral("/"), folder.mid(1) + QStringLiteral("/") + kLongName);
    EXPECT_EQ(path, folder + QStringLiteral("/") + kLongName);

    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/") + kLongName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(fileIsPresent(Sub_FixPath(dir.path() + QStringLiteral("/"), kLongName)));
}

// The check is exact: a different case, a folder named like a picture, and an empty path all count
// as absent.
TEST(FileIsPresent, OnlyNormalFilesThatExist) {
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/A.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub.jpg")));
    EXPECT_TRUE(fileIsPresent(dir.path() + QStringLiteral("/A.jpg")));
    EXPECT_FALSE(fileIsPresent(dir.path() + QStringLiteral("/a.jpg")));  // another name on Linux
    EXPECT_FALSE(fileIsPresent(dir.path() + QStringLiteral("/A.JPG")));
    EXPECT_FALSE(fileIsPresent(dir.path() + QStringLiteral("/sub.jpg")));
    EXPECT_FALSE(fileIsPresent(QString()));
}

struct PatternCase {
    const char* name;
    bool viewer;     // matches the image and page viewer's pattern
    bool imageList;  // matches the image list's pattern
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << "[" << c.name << "]"; }

class PatternTest : public ::testing::TestWithParam<PatternCase> {};

// The same name is matched against both pattern lists, so each case records its result for both.
TEST_P(PatternTest, MatchesWithoutRegardToCase) {
    const auto& c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(matchesFilePattern(name, QString::fromLatin1(kViewerPattern)), c.viewer) << c.name;
    EXPECT_EQ(matchesFilePattern(name, QString::fromLatin1(kImageListPattern)), c.imageList) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, PatternTest,
                         ::testing::Values(PatternCase{"a.jpg", true, true}, PatternCase{"A.JPG", true, true},
                                           PatternCase{"b.Gif", true, true}, PatternCase{"c.bmp", true, true},
                                           PatternCase{"favicon.ICO", true, true},
                                           PatternCase{"page.html", true, false}, PatternCase{"page.HTM", true, false},
                                           PatternCase{"photo.jpeg", false, false},  // not in either list
                                           PatternCase{"a.jpg.txt", false, false},
                                           PatternCase{"notes.txt", false, false}, PatternCase{"jpg", false, false},
                                           PatternCase{"写真 1.jpg", true, true}, PatternCase{"", false, false}));

struct SpeedCase {
    const char* text;
    int interval;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << "[" << c.text << "]->" << c.interval; }

class SpeedTest : public ::testing::TestWithParam<SpeedCase> {};

// Speeds are seconds, turned into milliseconds and held to 0..65535; text that is not a
// non-negative number gives 0, meaning stopped. Halves round to even: 0.0125 gives 12.5 and so 12,
// and 0.0135 gives 13.5 and so 14. Surrounding blanks and full-width digits are accepted, while a
// trailing unit is not.
TEST_P(SpeedTest, SecondsToMilliseconds) {
    EXPECT_EQ(speedToInterval(QString::fromUtf8(GetParam().text)), GetParam().interval) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedTest,
                         ::testing::Values(SpeedCase{"1", 1000}, SpeedCase{"0.5", 500}, SpeedCase{"1.5", 1500},
                                           SpeedCase{"3", 3000}, SpeedCase{"0", 0}, SpeedCase{"", 0},
                                           SpeedCase{"   ", 0}, SpeedCase{"abc", 0}, SpeedCase{"1.5秒", 0},
                                           SpeedCase{"-2", 0}, SpeedCase{"nan", 0},
                                           SpeedCase{"0.0004", 0},       // rounds to nothing: stopped
                                           SpeedCase{"0.0125", 12},      // halves go to even
                                           SpeedCase{"0.0135", 14},
                                           SpeedCase{"65.535", 65535}, SpeedCase{"66", 65535},
                                           SpeedCase{"99", 65535}, SpeedCase{"1e9", 65535},
                                           SpeedCase{" 2 ", 2000}, SpeedCase{"１．５", 1500}));

// Each item's count reads back as the number it shows; empty, zero and number-less texts all give
// one column.
TEST(ColumnList, ItemsAndTheirCounts) {
    for (int i = 1; i <= 10; ++i) {
        const QString item = columnItemText(i);
        EXPECT_EQ(item, QStringLiteral(" %1 列").arg(i));
        EXPECT_EQ(columnCountOf(item), i);
    }
    EXPECT_EQ(columnItemText(6), QStringLiteral(" 6 列"));
    EXPECT_EQ(columnCountOf(QStringLiteral("")), 1);
    EXPECT_EQ(columnCountOf(QStringLiteral(" 0 列")), 1);  // held at one column or more
    EXPECT_EQ(columnCountOf(QStringLiteral("列")), 1);
}

struct RowsCase {
    int files;
    int cols;
    int rows;
};

// Rows can exceed what the pictures fill: 12 pictures in 6 columns give 3 rows and 0 pictures
// still give 1. The EXPECT_GE keeps the count at least the rounded-up quotient.
TEST(Sheet, RowCountForFiles) {
    const RowsCase cases[] = {{12, 6, 3}, {13, 6, 3}, {0, 6, 1}, {3, 2, 2}, {1, 1, 2}, {19, 10, 3}, {300, 6, 51}};
    for (const auto& c : cases) {
        const int rows = sheetRowCount(c.files, c.cols);
        EXPECT_EQ(rows, c.rows) << c.files << " in " << c.cols;
        // never fewer rows than the pictures need
        EXPECT_GE(rows, (c.files + c.cols - 1) / c.cols);
    }
}

// Picture k (from 1) goes to column (k-1)%cols+1 of row (k-1)/cols+1, so picture 7 of 6 columns
// starts row 2.
TEST(Sheet, CellsInReadingOrder) {
    const struct {
        int k, cols;
        SheetCell cell;
    } cases[] = {{1, 6, {1, 1}}, {6, 6, {6, 1}}, {7, 6, {1, 2}}, {13, 6, {1, 3}}, {5, 1, {1, 5}}, {10, 10, {10, 1}}};
    for (const auto& c : cases) {
        const SheetCell cell = sheetCellFor(c.k, c.cols);
        EXPECT_EQ(cell.col, c.cell.col) << c.k;
        EXPECT_EQ(cell.row, c.cell.row) << c.k;
    }
}

// Exact values for two widths and column counts, to catch any change in how cells are sized.
TEST(Sheet, GeometryAfterAColumnChange) {
    const auto g = sheetGeometry(9350, 6);
    EXPECT_DOUBLE_EQ(g.colWidth, 1490);
    EXPECT_DOUBLE_EQ(g.rowHeight, 1200);
    const auto one = sheetGeometry(6945, 1);
    EXPECT_DOUBLE_EQ(one.colWidth, 6585);
    EXPECT_DOUBLE_EQ(one.rowHeight, 5276);
}

struct ProgramCase {
    ExternalProgram which;
    QStringList installed;  // programs on the fake PATH
    const char* path;
    QStringList expected;   // the command lines, split again
};

// Fallback follows the table order, not the order programs were found. The Imaging list ends with
// the Paint list, and xdg-open is dropped when there is no file. Each command line is split again
// and joined with '|', so arguments are compared as the program would get them.
TEST(ExternalPrograms, FallBackInTheTableOrder) {
    EXPECT_EQ(externalProgramOrder(ExternalProgram::Paint),
              (QStringList{"kolourpaint", "pinta", "gimp", "xdg-open"}));
    EXPECT_EQ(externalProgramOrder(ExternalProgram::Imaging),
              (QStringList{"gthumb", "eog", "ristretto", "kolourpaint", "pinta", "gimp", "xdg-open"}));

    const ProgramCase cases[] = {
        {ExternalProgram::Paint, {"gimp", "kolourpaint", "eog"}, "/p/a.jpg",
         {"/bin/kolourpaint|/p/a.jpg", "/bin/gimp|/p/a.jpg"}},
        {ExternalProgram::Imaging, {"gimp", "eog"}, "/p/a.jpg", {"/bin/eog|/p/a.jpg", "/bin/gimp|/p/a.jpg"}},
        // the paint program is the imaging button's last resort, the opener after it
        {ExternalProgram::Imaging, {"pinta", "xdg-open"}, "/p/a.jpg", {"/bin/pinta|/p/a.jpg", "/bin/xdg-open|/p/a.jpg"}},
        // blanks and quotes in a path survive as one argument
        {ExternalProgram::Paint, {"pinta"}, "/my pics/\"q\" 1.jpg", {"/bin/pinta|/my pics/\"q\" 1.jpg"}},
        // no file: the program starts alone; the opener needs a file and is left out
        {ExternalProgram::Paint, {"gimp", "xdg-open"}, "", {"/bin/gimp"}},
        {ExternalProgram::Imaging, {}, "/p/a.jpg", {}},
    };
    for (const auto& c : cases) {
        // Stands in for a PATH search: an installed name maps to /bin/name, any other to an empty
        // string, meaning not found.
        const auto finder = [&](const QString& name) {
            return c.installed.contains(name) ? QStringLiteral("/bin/") + name : QString();
        };
        QStringList split;
        for (const QString& line : externalProgramCommands(c.which, QString::fromUtf8(c.path), finder))
            split << QProcess::splitCommand(line).join(QLatin1Char('|'));
        EXPECT_EQ(split, c.expected) << c.path;
    }
}

}  // namespace
