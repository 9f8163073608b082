// The favourites store: file formats, loading rules, defaults, saving and
// the editing operations.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

#include "favourites_store.h"
#include "gui.h"
#include "homesite.h"
#include "workfile.h"

using namespace Favourites;

namespace {

// Each test gets fresh tables: the tests write straight into names and entries and then pass t to
// the store functions, which see those writes, so t works on these two tables and does not hold
// copies of them. t is declared last because members are built in declaration order, so names and
// entries already exist when t is built over them.
struct Tables {
    FolderNames names;
    FolderEntries entries;
    FavouritesTables t{names, entries};
};

// The tables come back through a unique_ptr so that the object never moves after t has been built
// over its own names and entries.
std::unique_ptr<Tables> makeTables() { return std::make_unique<Tables>(); }

// A file that cannot be opened gives an empty array, so in byte comparisons a missing file and an
// empty file look the same.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Truncate drops anything longer that was there before, so the file holds exactly these bytes. A
// failing ASSERT here returns only from this helper, not from the calling test.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Reads a fixture from the windows-working-files directory. The result is empty if the fixture
// cannot be read, which callers check before they use it.
QByteArray fixtureBytes(const char* name) {
    return readBytes(fixturePath(QStringLiteral("windows-working-files/") + QLatin1String(name)));
}

// Turns UTF-8 literals into QString, so the Japanese literals in these tests come through
// unchanged.
QString u(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// A number that is not negative gets one leading space and no other padding; a negative number
// puts its minus sign in that place: 7 gives " 7", 100 gives " 100", -1 gives "-1".
TEST(FavouritesFormat, NumberText) {
    const struct {
        int n;
        const char* text;
    } cases[] = {{0, " 0"}, {7, " 7"}, {12, " 12"}, {100, " 100"}, {-1, "-1"}};
    for (const auto& c : cases) EXPECT_EQ(numberText(c.n), QLatin1String(c.text)) << c.n;
}

// parseSlotNumber accepts 0 to 100 once surrounding spaces are trimmed, so "  7  " gives 7. "101"
// and "-1" are out of range, and "1 2", blank and non-numeric fields are rejected. Each rejection
// is an empty optional, which value_or maps to -1.
TEST(FavouritesFormat, SlotNumberField) {
    const struct {
        const char* field;
        int expected;  // -1 = not a slot number
    } cases[] = {
        {" 0", 0}, {"100", 100}, {"  7  ", 7}, {"0", 0},  {"101", -1},
        {"-1", -1}, {"x", -1},   {"", -1},     {" ", -1}, {"1 2", -1},
    };
    for (const auto& c : cases) {
        const auto n = parseSlotNumber(QString::fromLatin1(c.field));
        EXPECT_EQ(n.value_or(-1), c.expected) << '"' << c.field << '"';
    }
}

// The address runs from just after the first "(" up to the first ")" after it. "()" gives a
// present but empty address, which is not the same as having no address. With no "(", the address
// runs from the start of the text.
TEST(FavouritesFormat, EntryAddress) {
    const struct {
        const char* text;
        const char* address;  // nullptr = no address
    } cases[] = {
        {"Name(a/b)more", "a/b"},
        {"Search(a/b)", "a/b"},
        {"NoParens", nullptr},
        {"()", ""},
        {"Name(a/b", nullptr},              // no closing parenthesis
        {"A(b)c(d/e)", "b"},                // the first pair only
        {"Na(me(x/y)", "me(x/y"},           // a "(" in the name starts the address early
        {"a/b)tail", "a/b"},                // no "(": from the start up to ")"
        {"掲示板(http://bbs.example.jp/)", "http://bbs.example.jp/"},
    };
    // The ASSERT on has_value comes before the dereference, so an empty optional is never
    // dereferenced; a miss stops the whole test.
    for (const auto& c : cases) {
        const auto address = entryAddress(u(c.text));
        if (c.address) {
            ASSERT_TRUE(address.has_value()) << c.text;
            EXPECT_EQ(*address, u(c.address)) << c.text;
        } else {
            EXPECT_FALSE(address.has_value()) << c.text;
        }
    }
}

// Each folder line is split at its first comma. The left part must pass the slot-number rules, and
// the rest is kept exactly as written, later commas included, so " 3,a, b,c" stores "a, b,c".
// Lines with no comma or a bad number are skipped, and when a slot appears twice the later line
// wins.
TEST(FavouritesLoad, ReadsLinesSkippingThoseThatCannotBeRead) {
    auto tb = makeTables();
    applyFolderLines(tb->t, {u(" 0,Torimo"), u("no comma"), u("x,bad number"), u("101,too far"),
                             u("-1,negative"), u(" 2,first"), u(" 2,later wins"), u(" 3,a, b,c")});
    EXPECT_EQ(tb->names[0], u("Torimo"));
    EXPECT_TRUE(tb->names[1].isEmpty());
    EXPECT_EQ(tb->names[2], u("later wins"));
    EXPECT_EQ(tb->names[3], u("a, b,c"));
    for (int f = 4; f < kSlots; ++f) EXPECT_TRUE(tb->names[f].isEmpty()) << f;

    // Entry lines carry two numbers, folder then entry, each under the same slot rules, and the
    // text after the second comma is kept as is. " 1,only one comma" fails because its second
    // field is not a number.
    applyEntryLines(tb->t, {u(" 0, 0,Torimo(x)"), u(" 1,only one comma"), u(" 1,x,bad"),
                            u(" 1,101,too far"), u("abc, 1,bad folder"), u(" 1, 5,t(a,b),c"),
                            u("100,100,last(z)")});
    EXPECT_EQ(tb->entries[0][0], u("Torimo(x)"));
    EXPECT_EQ(tb->entries[1][5], u("t(a,b),c"));
    EXPECT_EQ(tb->entries[100][100], u("last(z)"));
    // Counting every non-empty cell of the 101 by 101 table shows that none of the five rejected
    // lines left anything behind.
    int used = 0;
    for (const auto& row : tb->entries)
        for (const auto& e : row) used += e.isEmpty() ? 0 : 1;
    EXPECT_EQ(used, 3);
}

// The fixtures are written to the real working paths and loaded. The files are then removed, so
// the bytes compared afterwards can only come from save. Matching them byte for byte pins the
// encoding, the CRLF line ends and the number layout.
TEST(FavouritesLoad, WindowsFilesLoadUnchangedAndSaveBackByteForByte) {
    const QByteArray folders = fixtureBytes("Torimo23o1.tmp");
    const QByteArray entries = fixtureBytes("Torimo23o2.tmp");
    ASSERT_FALSE(folders.isEmpty());
    ASSERT_FALSE(entries.isEmpty());
    writeBytes(foldersPath(), folders);
    writeBytes(entriesPath(), entries);

    auto tb = makeTables();
    load(tb->t);
    EXPECT_EQ(folderCount(tb->t), 5);
    EXPECT_EQ(tb->names[0], u("Torimo"));
    EXPECT_EQ(tb->names[1], u("掲示板"));
    EXPECT_EQ(tb->names[4], u("ソフトウェア, 開発"));  // a comma and 0x5C as a second byte
    const int counts[] = {1, 3, 1, 1, 1};
    for (int f = 0; f < 5; ++f) EXPECT_EQ(entryCount(tb->t, f), counts[f]) << f;
    EXPECT_EQ(tb->entries[1][2], u("質問箱, よくある質問(http://bbs.example.jp/faq.html)"));
    EXPECT_EQ(entryAddress(tb->entries[1][2]).value_or(QString()), u("http://bbs.example.jp/faq.html"));
    // Folder 7 has no name; its entry is kept all the same.
    EXPECT_TRUE(tb->names[7].isEmpty());
    EXPECT_EQ(tb->entries[7][3], u("名前のないフォルダの項目(http://orphan.example.jp/)"));

    // Removing the files first means a save that wrote nothing could not pass by leaving the
    // fixtures in place.
    QFile::remove(foldersPath());
    QFile::remove(entriesPath());
    QString error;
    ASSERT_TRUE(save(tb->t, &error)) << error.toStdString();
    EXPECT_EQ(readBytes(foldersPath()), folders);
    EXPECT_EQ(readBytes(entriesPath()), entries);
}

TEST(FavouritesLoad, NoFilesGiveTheDefaultsWhichSaveAsFiveAndSevenLines) {
    auto tb = makeTables();
    load(tb->t);
    ASSERT_EQ(folderCount(tb->t), 5);
    EXPECT_EQ(tb->names[0], u("Torimo"));
    const int counts[] = {1, 3, 1, 1, 1};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(entryCount(tb->t, f), counts[f]) << f;
        for (int e = 0; e < counts[f]; ++e) {
            const auto address = entryAddress(tb->entries[f][e]);
            ASSERT_TRUE(address.has_value()) << f << "," << e;
            EXPECT_TRUE(address->startsWith(u("https://")) || address->startsWith(u("torimo://")))
                << address->toStdString();
            // Every default text is name(address) with nothing after it.
            EXPECT_TRUE(tb->entries[f][e].endsWith(QLatin1Char(')')));
        }
    }
    EXPECT_EQ(tb->entries[0][0], u("Torimo(") + QLatin1String(HomeSite::kStartAddress) + u(")"));

    ASSERT_TRUE(save(tb->t));
    const QByteArray folders = readBytes(foldersPath());
    // Five CRLF-terminated lines, each number, comma, name, encoded with toCp932. Only the first
    // name is fixed here; the others are taken from the loaded defaults, so this checks the layout
    // rather than the wording.
    EXPECT_EQ(folders, toCp932(u(" 0,Torimo\r\n 1,") + tb->names[1] + u("\r\n 2,") + tb->names[2] +
                               u("\r\n 3,") + tb->names[3] + u("\r\n 4,") + tb->names[4] + u("\r\n")));
    const QByteArray entries = readBytes(entriesPath());
    EXPECT_TRUE(entries.startsWith(" 0, 0,Torimo(torimo://home/)\r\n 1, 0,"));
    EXPECT_TRUE(entries.endsWith(")\r\n"));
    // 1+3+1+1+1 gives 7 entry lines; equal counts of "\r\n" and '\n' mean each line feed follows a
    // carriage return.
    EXPECT_EQ(entries.count("\r\n"), 7);
    EXPECT_EQ(entries.count('\n'), 7);  // no bare line feeds
    const char* prefixes[] = {" 0, 0,", " 1, 0,", " 1, 1,", " 1, 2,", " 2, 0,", " 3, 0,", " 4, 0,"};
    // Splitting on '\n' leaves a trailing '\r' on each line and an empty eighth piece after the
    // last line end, so only the first seven pieces are checked.
    const QList<QByteArray> lines = entries.split('\n');
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(lines[i].startsWith(prefixes[i])) << lines[i].constData();
}

// An empty folders file that exists is not treated like a missing one: no defaults are filled and
// no folders are named. Entries are still read, even for folder 2, which has no name.
TEST(FavouritesLoad, EmptyFoldersFileMeansNoFoldersAndNoDefaults) {
    writeBytes(foldersPath(), {});
    writeBytes(entriesPath(), " 2, 0,kept(x)\r\n");
    auto tb = makeTables();
    tb->names[3] = u("left over");  // a load starts from empty tables
    load(tb->t);
    EXPECT_EQ(folderCount(tb->t), 0);
    EXPECT_TRUE(tb->names[3].isEmpty());
    EXPECT_TRUE(tb->entries[0][0].isEmpty());
    EXPECT_EQ(tb->entries[2][0], u("kept(x)"));
}

// With only the entries file present, the defaults are filled first and the file's lines then
// overwrite single slots. Entry 1,1 is replaced, folder 1 still holds 3 entries, and 5,0 lands
// beyond the five default folders.
TEST(FavouritesLoad, SavedEntriesOverwriteDefaultsWhenOnlyTheEntriesFileExists) {
    writeBytes(entriesPath(), toCp932(u(" 1, 1,自分の掲示板(http://my.example.jp/)\r\n 5, 0,extra(e)\r\n")));
    auto tb = makeTables();
    load(tb->t);
    EXPECT_EQ(folderCount(tb->t), 5);
    EXPECT_EQ(tb->entries[1][1], u("自分の掲示板(http://my.example.jp/)"));
    EXPECT_EQ(entryCount(tb->t, 1), 3);
    EXPECT_EQ(tb->entries[5][0], u("extra(e)"));
}

// Row i gets texts[i] at entry 0 and texts[2 - i] at entry 1, so row 0 holds texts[0] and
// texts[2]. Whole-table equality after a reload shows that splitting at the leading commas keeps
// every later comma, empty runs such as ",," and a text that starts with a comma.
TEST(FavouritesSave, CommasAndJapaneseSurviveSaveAndLoad) {
    auto tb = makeTables();
    const QString names[] = {u("ニュース, 天気"), u("表示,ソフト"), u("a,,b")};
    const QString texts[] = {u("予報, 週間(http://tenki.example.jp/a,b)"), u("能力表(x)y,z"), u(",(,)")};
    for (int i = 0; i < 3; ++i) {
        tb->names[i] = names[i];
        tb->entries[i][0] = texts[i];
        tb->entries[i][1] = texts[2 - i];
    }
    ASSERT_TRUE(save(tb->t));
    auto back = makeTables();
    load(back->t);
    EXPECT_EQ(back->names, tb->names);
    EXPECT_EQ(back->entries, tb->entries);
}

// folderLines stop at the first unnamed slot, so slot 2 is left out. entryLines go through every
// folder, named or not, and write only filled entry slots, in folder-then-entry order, with
// numbers laid out as numberText gives them (" 9, 100,").
TEST(FavouritesSave, EntriesOfUnnamedFoldersAndBeyondGapsAreWrittenBack) {
    auto tb = makeTables();
    tb->names[0] = u("A");
    tb->names[2] = u("after a gap");  // not written: folders stop at the first free slot
    tb->entries[0][0] = u("e0(a)");
    tb->entries[0][3] = u("e3(b)");
    tb->entries[9][100] = u("far(c)");
    EXPECT_EQ(folderLines(tb->t), QStringList({u(" 0,A")}));
    EXPECT_EQ(entryLines(tb->t), QStringList({u(" 0, 0,e0(a)"), u(" 0, 3,e3(b)"), u(" 9, 100,far(c)")}));
}

// Unlike folderLines, the menu goes past a gap in the folder names: named folder 3 is listed but
// unnamed folder 2 is skipped. Within a folder, entries come in ascending slot order whatever
// order they were assigned in.
TEST(FavouritesMenu, ListsEntriesFolderByFolderInSlotOrder) {
    auto tb = makeTables();
    tb->names[0] = u("A");
    tb->names[1] = u("B");
    tb->names[3] = u("D");            // after a gap in the folder slots
    tb->entries[1][0] = u("b0(x)");
    tb->entries[0][2] = u("a2(x)");   // after a gap in the entry slots
    tb->entries[0][0] = u("a0(x)");
    tb->entries[3][100] = u("d100(x)");
    tb->entries[2][0] = u("unnamed folder(x)");
    EXPECT_EQ(menuEntries(tb->t), QStringList({u("a0(x)"), u("a2(x)"), u("b0(x)"), u("d100(x)")}));
}

// Writing is blocked by making a directory at the target path. Each case expects save to return
// false with an error text, and neither file to differ from before: an old entries file survives a
// folders failure, an old folders file survives an entries failure, and a folders file that did
// not exist is not created.
TEST(FavouritesSave, FailureLeavesBothOldFilesAsTheyWere) {
    const QByteArray oldFolders = " 0,Old\r\n";
    const QByteArray oldEntries = " 0, 0,old(x)\r\n";
    auto tb = makeTables();
    tb->names[0] = u("New");
    tb->entries[0][0] = u("new(y)");
    const QString dir = testHome() + u("/savefail");
    ASSERT_TRUE(QDir().mkpath(dir));

    const struct {
        const char* name;
        bool foldersBlocked;  // the folders path (else the entries path) is a folder
        bool foldersExisted;
    } cases[] = {
        {"folders file cannot be written", true, false},
        {"entries file cannot be written", false, true},
        {"entries fail, no folders file before", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own numbered pair of paths, so a directory made by an earlier case
        // cannot block a later one.
        const QString fp = dir + u("/f") + QString::number(n) + u(".tmp");
        const QString ep = dir + u("/e") + QString::number(n) + u(".tmp");
        ++n;
        if (c.foldersBlocked) {
            ASSERT_TRUE(QDir().mkpath(fp));
            writeBytes(ep, oldEntries);
        } else {
            ASSERT_TRUE(QDir().mkpath(ep));
            if (c.foldersExisted) writeBytes(fp, oldFolders);
        }
        QString error;
        EXPECT_FALSE(save(tb->t, fp, ep, &error));
        EXPECT_FALSE(error.isEmpty());
        if (c.foldersBlocked) {
            EXPECT_TRUE(QFileInfo(fp).isDir());
            EXPECT_EQ(readBytes(ep), oldEntries);
        } else {
            EXPECT_TRUE(QFileInfo(ep).isDir());
            if (c.foldersExisted)
                EXPECT_EQ(readBytes(fp), oldFolders);
            else
                EXPECT_FALSE(QFile::exists(fp));
        }
    }
}

// Deleting folder 1 moves every later slot up by one together with its entry row, including
// unnamed folder 7 (to 6) and slot 100 (to 99). The last slot is then emptied and folderCount
// drops from 5 to 4.
TEST(FavouritesEdit, DeletingAFolderMovesLaterFoldersUpWithTheirEntries) {
    auto tb = makeTables();
    fillDefaults(tb->t);
    tb->entries[7][3] = u("orphan(o)");
    tb->names[100] = u("last");  // a hand-edited file can fill the last slot
    tb->entries[100][0] = u("last entry(l)");
    // These copies are taken before the delete so each moved slot can be compared with where it
    // came from.
    const FolderNames names = tb->names;
    const FolderEntries entries = tb->entries;

    ASSERT_TRUE(deleteFolder(tb->t, 1));
    EXPECT_EQ(tb->names[0], names[0]);
    EXPECT_EQ(tb->entries[0], entries[0]);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(tb->names[k], names[k + 1]) << k;
        EXPECT_EQ(tb->entries[k], entries[k + 1]) << k;
    }
    EXPECT_TRUE(tb->names[4].isEmpty());
    EXPECT_EQ(entryCount(tb->t, 4), 0);
    EXPECT_EQ(folderCount(tb->t), 4);
    EXPECT_EQ(tb->entries[6][3], u("orphan(o)"));
    EXPECT_EQ(tb->names[99], u("last"));
    EXPECT_EQ(tb->entries[99][0], u("last entry(l)"));
    EXPECT_TRUE(tb->names[100].isEmpty());
    EXPECT_TRUE(tb->entries[100][0].isEmpty());
}

// In each case folder 2 is named and filled with the "before" entries, then one is deleted. Later
// entries move down by one and the folder name stays.
TEST(FavouritesEdit, DeletingEntries) {
    const struct {
        const char* name;
        QStringList before;
        int deleted;
        QStringList after;
    } cases[] = {
        {"the only entry", {u("a(1)")}, 0, {}},
        {"the first of three", {u("a(1)"), u("b(2)"), u("c(3)")}, 0, {u("b(2)"), u("c(3)")}},
        {"the middle", {u("a(1)"), u("b(2)"), u("c(3)")}, 1, {u("a(1)"), u("c(3)")}},
        {"the last", {u("a(1)"), u("b(2)")}, 1, {u("a(1)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tb = makeTables();
        tb->names[2] = u("folder");
        for (int e = 0; e < c.before.size(); ++e) tb->entries[2][e] = c.before[e];
        ASSERT_TRUE(deleteEntry(tb->t, 2, c.deleted));
        EXPECT_EQ(tb->names[2], u("folder"));  // the folder stays
        ASSERT_EQ(entryCount(tb->t, 2), c.after.size());
        for (int e = 0; e < c.after.size(); ++e) EXPECT_EQ(tb->entries[2][e], c.after[e]);
        // The slot just past the remaining entries must be empty, so the old last entry is not
        // left duplicated after the move.
        EXPECT_TRUE(tb->entries[2][c.after.size()].isEmpty());
    }
}

// Each add returns the slot it used. 101 folders fill slots 0 to 100, and the 102nd returns no
// slot and leaves slot 100 as it was. Entries in folder 3 behave the same way.
TEST(FavouritesEdit, AddingUsesTheFirstFreeSlotAndRefusesThe102nd) {
    auto tb = makeTables();
    for (int f = 0; f < kSlots; ++f) {
        const auto slot = addFolder(tb->t, u("F") + QString::number(f));
        ASSERT_TRUE(slot.has_value());
        EXPECT_EQ(*slot, f);
    }
    EXPECT_FALSE(addFolder(tb->t, u("one too many")).has_value());
    EXPECT_EQ(tb->names[100], u("F100"));

    for (int e = 0; e < kSlots; ++e) ASSERT_EQ(addEntry(tb->t, 3, u("e(") + QString::number(e) + u(")")), e);
    EXPECT_FALSE(addEntry(tb->t, 3, u("one too many(x)")).has_value());
    EXPECT_EQ(tb->entries[3][100], u("e(100)"));

    // Beyond a gap: the gap is filled, the later entry stays where it is.
    auto gap = makeTables();
    gap->entries[0][0] = u("a(1)");
    gap->entries[0][5] = u("far(5)");
    // The first free slot is 1, even though slot 5 is already in use.
    EXPECT_EQ(addEntry(gap->t, 0, u("new(n)")), 1);
    EXPECT_EQ(gap->entries[0][5], u("far(5)"));

    // Empty texts are never stored.
    EXPECT_FALSE(addFolder(gap->t, QString()).has_value());
    EXPECT_FALSE(addEntry(gap->t, 0, QString()).has_value());
    EXPECT_FALSE(renameFolder(gap->t, 0, QString()));
    EXPECT_FALSE(setEntry(gap->t, 0, 0, QString()));
    EXPECT_EQ(gap->entries[0][0], u("a(1)"));
}

// Each line break character becomes one space, somewhere between the add and the reload: "\r\n"
// gives two spaces, and "\n " gives two spaces as well. So a name or entry cannot start a record
// of its own, and nothing appears in folder 5.
TEST(FavouritesEdit, LineBreaksCannotSplitARecord) {
    auto tb = makeTables();
    ASSERT_TRUE(addFolder(tb->t, u("two\r\nlines")).has_value());
    ASSERT_TRUE(addEntry(tb->t, 0, u("title\n 5, 0,injected(x)")).has_value());
    ASSERT_TRUE(save(tb->t));
    auto back = makeTables();
    load(back->t);
    EXPECT_EQ(back->names[0], u("two  lines"));
    EXPECT_EQ(back->entries[0][0], u("title  5, 0,injected(x)"));
    EXPECT_TRUE(back->entries[5][0].isEmpty());
}
