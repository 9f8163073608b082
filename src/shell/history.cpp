/*
 * Keeps the address history as "address (title)" strings and moves it to and from a file in the
 * working folder. A visit is prepended only if that exact string is absent. Before writing,
 * duplicates are dropped (first wins) and the list is cut to kMaxWritten; reading is capped at
 * that count too.
 */
#include "history.h"

#include "workfile.h"

namespace History {

QString addressPart(const QString& entry) {
    const qsizetype at = entry.indexOf(QLatin1String(" ("));
    return at < 0 ? entry : entry.left(at);
}

QString entryFor(const QString& url, const QString& title) { return url + " (" + title + ")"; }

bool enterVisited(QStringList& items, const QString& entry) {
    if (items.contains(entry)) return false;
    items.prepend(entry);
    return true;
}

QStringList toWrite(const QStringList& items) {
    QStringList unique;
    for (const QString& item : items)
        if (!unique.contains(item)) unique << item;
    if (unique.size() > kMaxWritten) unique = unique.mid(0, kMaxWritten);
    return unique;
}

QString filePath() { return workingFilePath(QString::fromLatin1(kFileName)); }

QStringList read() {
    QStringList lines;
    readWorkingFile(filePath(), &lines, kMaxWritten);  // the most it ever holds
    return lines;
}

bool write(const QStringList& items, QString* error) {
    return writeWorkingFile(filePath(), toWrite(items), error);
}

}  // namespace History
