#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// cp932 (Shift-JIS, Windows flavour) conversion. A character cp932 cannot
// hold is written as "?".
QByteArray toCp932(const QString& text);
QString fromCp932(const QByteArray& bytes);

// The stand-in for the Windows directory: the XDG data folder + "/torimo"
// (normally ~/.local/share/torimo), without a final "/". Its "temp" folder is
// made to exist, as Windows always had one.
QString GetWinDir();

// GetWinDir() + "/temp/" + name.
QString workingFilePath(const QString& name);

// Splits cp932 bytes into lines: a line ends at CR LF, CR or LF; the break is
// not part of the line. A final line without a break still counts.
QStringList splitWorkingLines(const QByteArray& bytes);

// Reads a working file. Returns false (and no lines) when there is no file.
bool readWorkingFile(const QString& path, QStringList* lines);

// Joins lines as cp932, each followed by CR LF.
QByteArray joinWorkingLines(const QStringList& lines);

// Writes a working file completely before it replaces the old one, so a
// crash or a full disk leaves the previous content whole. Returns false and
// a reason on failure; the old file is then untouched.
bool writeWorkingFile(const QString& path, const QStringList& lines, QString* error = nullptr);
