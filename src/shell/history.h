#pragma once

#include <QString>
#include <QStringList>

// The address history: entries "address (title)" or plain addresses.
namespace History {

inline constexpr int kMaxWritten = 100;
inline constexpr const char* kFileName = "Torimo22.tmp";

// The address of an entry: everything before its first " (".
QString addressPart(const QString& entry);

// The entry for a visited page.
QString entryFor(const QString& url, const QString& title);

// Puts a visited page's entry at the top unless an equal entry is already
// listed (then nothing moves). Returns true when it was inserted.
bool enterVisited(QStringList& items, const QString& entry);

// What shut-down writes: first occurrence wins, at most 100, in list order.
QStringList toWrite(const QStringList& items);

// The history file in the working folder.
QString filePath();
// Lines of the file, or an empty list when there is none.
QStringList read();
// Writes the chosen entries; the old file stays whole when this fails.
bool write(const QStringList& items, QString* error = nullptr);

}  // namespace History
