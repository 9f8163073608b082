/*
 * Keeps the favourites as two fixed tables of 101 slots: a folder name per slot, and an entry text
 * per folder and slot. It also turns those tables to and from the lines of two working files. load
 * empties the tables, applies the folders file or the built-in defaults, then applies the entries
 * file. save writes the folders file, then the entries file, and puts the old folders file back if
 * the second write fails. The editing functions keep used slots an unbroken run from slot 0, which
 * folderCount, entryCount and folderLines rely on when they stop at the first empty text, and they
 * work through FavouritesTables references, so every change lands in storage the caller owns.
 */
#include "favourites_store.h"

#include <QFile>
#include <QSaveFile>

#include "homesite.h"
#include "workfile.h"

namespace Favourites {

namespace {

// A folder or entry number is usable only in 0..kSlots-1, that is 0..100. Numbers from a file or a
// caller are checked here before they index the arrays.
bool validSlot(int n) { return n >= 0 && n < kSlots; }

// One built-in favourite: the folder slot it goes in, its caption and its address, which
// fillDefaults joins as name(address).
struct DefaultEntry {
    int folder;
    const char* name;
    const char* address;
};

// Folder names of a first run, put in slots 0 to 4 in this order; the folder numbers in
// kDefaultEntries refer to these positions.
const char* const kDefaultFolders[] = {
    "Torimo",
    "掲示板",
    "タイヤ・カー用品",
    "人材派遣",
    "ソフトウェア",
};

// Folder 1 holds pages of our own site; folders 2 to 4 one company home page each.
const DefaultEntry kDefaultEntries[] = {
    {0, "Torimo", HomeSite::kStartAddress},
    {1, "Torimo掲示板", "https://www.torimo-soft.jp/bbs/index.html"},
    {1, "画像掲示板", "https://www.torimo-soft.jp/bbs/image.html"},
    {1, "質問掲示板", "https://www.torimo-soft.jp/bbs/question.html"},
    {2, "タイヤショップ・アオバ", "https://www.aoba-tire.co.jp/"},
    {3, "人材センター・ミライ", "https://www.mirai-jinzai.co.jp/"},
    {4, "トリモソフト株式会社", "https://www.torimo-soft.jp/"},
};

// Puts an old file's bytes back after a failed save of its partner, so the
// pair on disk stays the one that was there.
void restoreFile(const QString& path, bool existed, const QByteArray& bytes) {
    // With no old file there is nothing to put back, so the newly written file is removed and the
    // path is left without a file, as before the save.
    if (!existed) {
        QFile::remove(path);
        return;
    }
    // QSaveFile replaces the file at path only on commit, and commit runs only after every byte
    // was written; if open or the write falls short, nothing is replaced.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) f.commit();
}

}  // namespace

// Follows the file format: 5 gives " 5" and 100 gives " 100", while -1 gives "-1", the sign taking
// the blank's place.
QString numberText(int n) {
    return n >= 0 ? QStringLiteral(" ") + QString::number(n) : QString::number(n);
}

// toInt accepts only an integer after trimming, so " 3 " gives 3, while "3a" and "" give nullopt,
// and "101" passes toInt but fails validSlot.
std::optional<int> parseSlotNumber(const QString& field) {
    bool ok = false;
    const int n = field.trimmed().toInt(&ok);
    if (!ok || !validSlot(n)) return std::nullopt;
    return n;
}

std::optional<QString> entryAddress(const QString& entryText) {
    const qsizetype open = entryText.indexOf(QLatin1Char('('));
    const QString rest = open < 0 ? entryText : entryText.mid(open + 1);
    const qsizetype close = rest.indexOf(QLatin1Char(')'));
    if (close < 0) return std::nullopt;
    return rest.left(close);
}

// Empty text is the free-slot marker, so clearing every string frees every slot of both tables.
void clear(FavouritesTables t) {
    for (auto& n : t.FolderName) n.clear();
    for (auto& row : t.FolderEntry)
        for (auto& e : row) e.clear();
}

// Each entry goes in the next free slot of its folder, counted in next, so the three folder-1
// entries land in slots 0, 1 and 2 and every other folder gets slot 0. load calls this right after
// clear, so nothing earlier is overwritten.
void fillDefaults(FavouritesTables t) {
    int folder = 0;
    for (const char* name : kDefaultFolders) t.FolderName[folder++] = QString::fromUtf8(name);
    std::array<int, kSlots> next{};
    for (const DefaultEntry& e : kDefaultEntries) {
        t.FolderEntry[e.folder][next[e.folder]++] =
            QString::fromUtf8(e.name) + QLatin1Char('(') + QString::fromUtf8(e.address) + QLatin1Char(')');
    }
}

// Splits at the first comma only, so a name may itself hold commas: " 2,a,b" names folder 2 "a,b".
// A line with no comma or with a bad number is skipped.
void applyFolderLines(FavouritesTables t, const QStringList& lines) {
    for (const QString& line : lines) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0) continue;
        const auto folder = parseSlotNumber(line.left(comma));
        if (!folder) continue;
        t.FolderName[*folder] = line.mid(comma + 1);
    }
}

void applyEntryLines(FavouritesTables t, const QStringList& lines) {
    for (const QString& line : lines) {
        const qsizetype first = line.indexOf(QLatin1Char(','));
        if (first < 0) continue;
        const qsizetype second = line.indexOf(QLatin1Char(','), first + 1);
        if (second < 0) continue;
        const auto folder = parseSlotNumber(line.left(first));
        const auto entry = parseSlotNumber(line.mid(first + 1, second - first - 1));
        if (!folder || !entry) continue;
        t.FolderEntry[*folder][*entry] = line.mid(second + 1);
    }
}

// Stops at the first empty name, the same run folderCount counts, so the written folder numbers
// always run 0, 1, 2 without gaps.
QStringList folderLines(const FavouritesTables& t) {
    QStringList lines;
    for (int f = 0; f < kSlots && !t.FolderName[f].isEmpty(); ++f)
        lines << numberText(f) + QLatin1Char(',') + t.FolderName[f];
    return lines;
}

// Unlike folderLines, scans all 101 by 101 slots and writes each non-empty one with both numbers,
// so an entry keeps its slot number in the file.
QStringList entryLines(const FavouritesTables& t) {
    QStringList lines;
    for (int f = 0; f < kSlots; ++f) {
        for (int e = 0; e < kSlots; ++e) {
            const QString& text = t.FolderEntry[f][e];
            if (text.isEmpty()) continue;
            lines << numberText(f) + QLatin1Char(',') + numberText(e) + QLatin1Char(',') + text;
        }
    }
    return lines;
}

// Skips a folder whose name is empty but, unlike folderCount, goes on to the later slots; captions
// come in folder order, then slot order.
QStringList menuEntries(const FavouritesTables& t) {
    QStringList captions;
    for (int f = 0; f < kSlots; ++f) {
        if (t.FolderName[f].isEmpty()) continue;
        for (int e = 0; e < kSlots; ++e) {
            if (!t.FolderEntry[f][e].isEmpty()) captions << t.FolderEntry[f][e];
        }
    }
    return captions;
}

// workingFilePath places the fixed file names in the working folder; load and save without paths
// use these two.
QString foldersPath() { return workingFilePath(QString::fromLatin1(kFoldersFile)); }
QString entriesPath() { return workingFilePath(QString::fromLatin1(kEntriesFile)); }

// clear comes first, so slots absent from the files end empty rather than keeping earlier
// contents. The defaults are used only when readWorkingFile fails for the folders file, and the
// entries file, when read, is applied on top of either.
void load(FavouritesTables t, const QString& foldersFile, const QString& entriesFile) {
    clear(t);
    QStringList lines;
    if (readWorkingFile(foldersFile, &lines, kSlots))
        applyFolderLines(t, lines);
    else
        fillDefaults(t);
    if (readWorkingFile(entriesFile, &lines, kSlots * kSlots)) applyEntryLines(t, lines);
}

// The old folders bytes are read before anything is written, because the second write may fail and
// restoreFile then needs them to undo the first.
bool save(const FavouritesTables& t, const QString& foldersFile, const QString& entriesFile,
          QString* error) {
    QByteArray oldFolders;
    bool hadFolders = false;
    {
        QFile f(foldersFile);
        // hadFolders stays false when the file is absent or cannot be opened; a failed entries
        // write then removes the new folders file.
        if (f.exists() && f.open(QIODevice::ReadOnly)) {
            oldFolders = f.readAll();
            hadFolders = true;
        }
    }
    QString reason;
    // Folders go first: if this write fails nothing on disk has changed yet, so the error is
    // returned without any undo.
    if (!writeWorkingFile(foldersFile, folderLines(t), &reason)) {
        if (error) *error = foldersFile + QStringLiteral(": ") + reason;
        return false;
    }
    if (!writeWorkingFile(entriesFile, entryLines(t), &reason)) {
        // A new folders file beside the old entries file would file entries
        // under the wrong folders.
        restoreFile(foldersFile, hadFolders, oldFolders);
        if (error) *error = entriesFile + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

// Counts the leading run of named slots: with names in slots 0, 1 and 3 it gives 2.
int folderCount(const FavouritesTables& t) {
    int n = 0;
    while (n < kSlots && !t.FolderName[n].isEmpty()) ++n;
    return n;
}

// A folder number out of range gives 0 instead of indexing past the array.
int entryCount(const FavouritesTables& t, int folder) {
    if (!validSlot(folder)) return 0;
    int n = 0;
    while (n < kSlots && !t.FolderEntry[folder][n].isEmpty()) ++n;
    return n;
}

// Replaces each CR and each LF one for one, so the length is unchanged: "a\r\nb" becomes "a  b".
QString singleLine(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    }
    return out;
}

// Appends at folderCount, the first free slot after the run; with all 101 names used it returns
// nullopt and writes nothing.
std::optional<int> addFolder(FavouritesTables t, const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    const int slot = folderCount(t);
    if (slot >= kSlots) return std::nullopt;
    t.FolderName[slot] = singleLine(name);
    return slot;
}

// The same as addFolder within one folder's row of entries, with the row found through entryCount.
std::optional<int> addEntry(FavouritesTables t, int folder, const QString& text) {
    if (text.isEmpty() || !validSlot(folder)) return std::nullopt;
    const int slot = entryCount(t, folder);
    if (slot >= kSlots) return std::nullopt;
    t.FolderEntry[folder][slot] = singleLine(text);
    return slot;
}

// Shifts every later name, with its whole entry row, up by one, then empties the last slot.
// Example: with folders 0 to 4, deleting 2 leaves slots 2 and 3 holding the former 3 and 4, and
// slot 4 free.
bool deleteFolder(FavouritesTables t, int folder) {
    if (!validSlot(folder)) return false;
    for (int k = folder; k < kSlots - 1; ++k) {
        t.FolderName[k] = t.FolderName[k + 1];
        t.FolderEntry[k] = t.FolderEntry[k + 1];
    }
    t.FolderName[kSlots - 1].clear();
    for (auto& e : t.FolderEntry[kSlots - 1]) e.clear();
    return true;
}

// The same shift within one folder's row: entries after the removed one drop one slot, and slot
// 100 is emptied.
bool deleteEntry(FavouritesTables t, int folder, int entry) {
    if (!validSlot(folder) || !validSlot(entry)) return false;
    auto& row = t.FolderEntry[folder];
    for (int k = entry; k < kSlots - 1; ++k) row[k] = row[k + 1];
    row[kSlots - 1].clear();
    return true;
}

// An empty name is refused because empty text marks a free slot, and a free slot inside the run
// would cut the folder list short there.
bool renameFolder(FavouritesTables t, int folder, const QString& name) {
    if (name.isEmpty() || !validSlot(folder)) return false;
    t.FolderName[folder] = singleLine(name);
    return true;
}

// An empty text is refused for the same reason as in renameFolder: it would free the slot and end
// entryCount's run there.
bool setEntry(FavouritesTables t, int folder, int entry, const QString& text) {
    if (text.isEmpty() || !validSlot(folder) || !validSlot(entry)) return false;
    t.FolderEntry[folder][entry] = singleLine(text);
    return true;
}

}  // namespace Favourites
