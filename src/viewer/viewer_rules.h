#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Rules of the image windows that need no window: paths, patterns, the
// slide-show speed, the thumbnail sheet's geometry and the external programs.

// File patterns of the two image windows (matched without regard to case).
inline constexpr const char* kViewerPattern = "*.jpg;*.gif;*.bmp;*.ico;*.html;*.htm";
inline constexpr const char* kImageListPattern = "*.jpg;*.gif;*.bmp;*.ico";

// Full path of a file-list entry: folder + "/" + name, every doubled "/"
// folded into one (a root folder "/" gives "/name"). The case is kept: file
// names are case-sensitive here, and long names are never cut.
QString Sub_FixPath(const QString& folder, const QString& name);

// Folds every run of "//" into one "/" (the clean-up step of Sub_FixPath,
// also applied to paths read back from the sheet).
QString foldDoubledSeparators(QString path);

// True when name matches one of the ";"-separated wildcards, ignoring case.
bool matchesFilePattern(const QString& name, const QString& pattern);

// The existence test of the listings: a normal file is there at that path.
bool fileIsPresent(const QString& path);

// Slide-show interval in ms for the speed text (seconds): the text read as a
// decimal number times 1000, rounded half to even. Empty, not a number,
// zero or negative gives 0 (stopped); more than the timer can hold gives
// 65535. Full-width digits typed through an input method are accepted.
int speedToInterval(const QString& speedText);
inline constexpr int kMaxTimerInterval = 65535;

// The column list of the thumbnail sheet: item i (1..10) reads " i 列".
QString columnItemText(int i);
// The column count of an item: the number at its start, leading blanks
// skipped; never less than 1.
int columnCountOf(const QString& itemText);

// Rows made for n files in cols columns: n / cols + 1 rounded half to even
// (13 in 6: 3; 3 in 2: 2). Never fewer than the pictures need.
int sheetRowCount(int files, int cols);

// Cell of the k-th placed picture (k from 1): reading order, 1-based.
struct SheetCell {
    int col = 1;
    int row = 1;
    bool operator==(const SheetCell&) const = default;
};
SheetCell sheetCellFor(int k, int cols);

// Column width and row height (twips) after a column change for a grid of
// the given width: w = (width - 350) / cols; column = w - 10; row = w * 0.8.
struct SheetGeometry {
    double colWidth = 0;
    double rowHeight = 0;
};
SheetGeometry sheetGeometry(double gridWidthTwips, int cols);

// The external programs. Each button tries its own programs first, then the
// paint programs (the last resort of the Windows original), then the desktop's opener.
enum class ExternalProgram { Paint, Imaging };

// Program names in the order they are tried.
QStringList externalProgramOrder(ExternalProgram which);

// Finds a program on PATH; returns its full path or "".
using ProgramFinder = std::function<QString(const QString& name)>;
QString findOnPath(const QString& name);

// The command lines to try, in order, for the programs that were found. The
// file path goes as one quoted argument (blanks and quotes survive the
// splitting); an empty path starts the program with no file.
QStringList externalProgramCommands(ExternalProgram which, const QString& path,
                                    const ProgramFinder& finder = findOnPath);

// Quotes one argument for a command line split by QProcess::splitCommand.
QString quoteArgument(const QString& argument);
