#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The favourites tables and the rules that load, save and edit them.
//
// The tables themselves live in Program (FavouritesStore, for the whole run);
// this library sees them through FavouritesTables so that it needs no widget
// headers. Folder numbers and entry numbers run from 0 to 100; an empty text
// marks a free slot, and lists are read from slot 0 up to the first free one.
namespace Favourites {

inline constexpr int kSlots = 101;
inline constexpr const char* kFoldersFile = "Torimo23o1.tmp";
inline constexpr const char* kEntriesFile = "Torimo23o2.tmp";

using FolderNames = std::array<QString, kSlots>;
using FolderEntries = std::array<std::array<QString, kSlots>, kSlots>;

struct FavouritesTables {
    FolderNames& FolderName;
    FolderEntries& FolderEntry;
};

// A number as the working files write it: a blank in front of a non-negative
// number (" 0", " 100").
QString numberText(int n);

// A slot number field of a line: surrounding blanks ignored; nullopt when it
// is not a number or not within 0..100.
std::optional<int> parseSlotNumber(const QString& field);

// The address of an entry text: after the first "(" (the whole text when
// there is none) up to the next ")"; nullopt when no ")" follows.
std::optional<QString> entryAddress(const QString& entryText);

// Empties both tables.
void clear(FavouritesTables t);

// The default favourites of a first run: five folders, seven entries.
void fillDefaults(FavouritesTables t);

// Applies the lines of the folders file (" 0,name") and of the entries file
// (" 0, 2,text") in file order; a later line for the same slot wins. Lines
// that cannot be read are skipped.
void applyFolderLines(FavouritesTables t, const QStringList& lines);
void applyEntryLines(FavouritesTables t, const QStringList& lines);

// The lines the two files hold for the tables: folders numbered 0 up to the
// first free name slot; every non-empty entry slot of all 101 folders.
QStringList folderLines(const FavouritesTables& t);
QStringList entryLines(const FavouritesTables& t);

// The captions of the favourites menu, in menu order: for every named folder
// slot 0..100, its non-empty entry slots 0..100 (unnamed folders are left out).
QStringList menuEntries(const FavouritesTables& t);

// The two files in the working folder.
QString foldersPath();
QString entriesPath();

// Fills the tables from the two files (emptied first): the folders file, or
// the defaults when it does not exist, then the entries file if present.
void load(FavouritesTables t, const QString& foldersFile, const QString& entriesFile);
inline void load(FavouritesTables t) { load(t, foldersPath(), entriesPath()); }

// Writes both files, each completely before it replaces the old one. On a
// failure returns false with a reason, and both old files are as they were.
bool save(const FavouritesTables& t, const QString& foldersFile, const QString& entriesFile,
          QString* error = nullptr);
inline bool save(const FavouritesTables& t, QString* error = nullptr) {
    return save(t, foldersPath(), entriesPath(), error);
}

// Used folders from slot 0 up to the first free one; the same for the
// entries of folder f.
int folderCount(const FavouritesTables& t);
int entryCount(const FavouritesTables& t, int folder);

// A name or entry text as it may be stored: a line break would split the
// record in the file, so it becomes a blank.
QString singleLine(const QString& text);

// Editing operations. Each keeps the used slots an unbroken run from slot 0.
// addFolder/addEntry store in the first free slot and return its number, or
// nullopt when all 101 slots are taken (nothing is overwritten) or the text
// is empty.
std::optional<int> addFolder(FavouritesTables t, const QString& name);
std::optional<int> addEntry(FavouritesTables t, int folder, const QString& text);
// Removes a folder; every later folder moves up one slot with its entries.
bool deleteFolder(FavouritesTables t, int folder);
// Removes an entry; later entries of the folder move up one slot.
bool deleteEntry(FavouritesTables t, int folder, int entry);
// Replace a folder name or an entry text; false for an empty text or a slot
// out of range.
bool renameFolder(FavouritesTables t, int folder, const QString& name);
bool setEntry(FavouritesTables t, int folder, int entry, const QString& text);

}  // namespace Favourites
