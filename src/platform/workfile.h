#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

// cp932 (Shift-JIS, Windows flavour) conversion. A character cp932 cannot
// hold is written as "?".
QByteArray toCp932(const QString& text);
QString fromCp932(const QByteArray& bytes);

// The stand-in for the Windows directory: the XDG data folder + "/torimo"
// (normally ~/.local/share/torimo), without a final "/". Its "temp" folder is
// made to exist, as Windows always had one. Both are private to the user
// (0700): history and favourites are nobody else's business.
QString GetWinDir();

// GetWinDir() + "/temp/" + name.
QString workingFilePath(const QString& name);

// Splits cp932 bytes into lines: a line ends at CR LF, CR or LF; the break is
// not part of the line. A final line without a break still counts.
QStringList splitWorkingLines(const QByteArray& bytes);

// The most of a working file that is ever read, and the longest line kept
// (a longer one reads as an empty line, so the lines after it keep their
// places). No real working file comes near either; a corrupt or foreign
// one must not hold up the start of the program.
constexpr qint64 kWorkingFileReadCap = qint64(8) << 20;
constexpr qsizetype kWorkingLineCap = 64 * 1024;

// Reads a working file: its first `maxLines` lines at most, as far as the
// caps above allow. Returns false (and no lines) when there is no file.
bool readWorkingFile(const QString& path, QStringList* lines, int maxLines = 1 << 20);

// Joins lines as cp932, each followed by CR LF.
QByteArray joinWorkingLines(const QStringList& lines);

// Writes a working file completely before it replaces the old one, so a
// crash or a full disk leaves the previous content whole. The file is
// private to the user (0600). Returns false and the system's reason on
// failure; the old file is then untouched.
bool writeWorkingFile(const QString& path, const QStringList& lines, QString* error = nullptr);

// Writes all `size` bytes to the open file, past Qt's buffer (which is
// flushed first), and on failure gives the system's reason ("No space left
// on device"). QFileDevice reports a short write as "Unknown error".
bool writeFully(QFileDevice& file, const char* data, qint64 size, QString* reason = nullptr);

// The system's text for an errno value, in the user's language.
QString systemErrorText(int error);

// Why writing to the open file fails, when QFileDevice could not say
// ("Unknown error" after a short write): one more byte is tried and the
// system's reason for refusing it is returned; `known` when there is none.
QString writeFailureReason(QFileDevice& file, const QString& known);
