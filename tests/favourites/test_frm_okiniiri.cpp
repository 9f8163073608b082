// The favourites window against the program's real store and real files; the
// main window is a recording stand-in, boxes are answered by the responder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "dialogs.h"
#include "favourites_store.h"
#include "forms.h"
#include "frm_okiniiri.h"
#include "gui.h"
#include "program.h"
#include "responder.h"
#include "twips.h"
#include "workfile.h"
#include "stand_in_browser.h"

namespace {

// Same UTF-8 conversion as in the store tests.
QString u(const char* text) { return QString::fromUtf8(text); }

// The question appended to the name of the folder or entry being deleted; it begins with a
// full-width space.
const char* const kDeleteQuestion = "　を削除してもよろしいですか？";

// Missing and empty files both read as an empty array.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Every test builds a fresh Program. The main form is registered with a factory that records the
// StandInBrowser it creates. browser is a QPointer, so it reads as null until the main window is
// created or after it is destroyed.
class FavouritesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        registerFavouritesForms(program);
        // The factory runs only when the program creates the main window, so browser stays null
        // until then.
        program.registerForm(QString::fromLatin1(kMainForm), [this](Program&) -> QWidget* {
            browser = new StandInBrowser;
            return browser;
        });
    }

    // Start-up step 5 of the main window, then the window as the main window opens it.
    Frm_Okiniiri* open(bool loadStore = true) {
        if (loadStore) program.loadFavourites(program.Favourites);
        auto* w = program.formAs<Frm_Okiniiri>(QStringLiteral("Frm_Okiniiri"));
        if (!w) return nullptr;
        findControl<QLineEdit>(w, QStringLiteral("Txt_LocationName"))->setText(u("ページ"));
        findControl<QLineEdit>(w, QStringLiteral("Txt_LocationURL"))->setText(u("http://page.example.jp/a"));
        program.showForm(QStringLiteral("Frm_Okiniiri"));
        return w;
    }

    // The list's item texts in row order.
    static QStringList items(const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }

    // The row is scrolled into view first because the rectangle of a row that is off screen lies
    // outside the viewport and the click would miss it. Clicking the viewport runs the list's own
    // click handling, which setCurrentRow does not.
    static void click(QListWidget* list, int row) {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    // The program's own store, the same object the window edits.
    FavouritesStore& store() { return program.Favourites; }

    Program program;
    QPointer<StandInBrowser> browser;
    ScriptedResponder responder;
};

}  // namespace

// Checks names, captions, group membership and positions converted from twips. Cmd_Add has no
// fixed caption because it changes with the chosen folder.
TEST_F(FavouritesWindow, ControlsAsDesigned) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), u("お気に入り(残しておきたいページは、お気に入りにいれておきましょう！)"));
    EXPECT_TRUE(w->isWindow());

    const struct {
        const char* name;
        const char* caption;  // nullptr: no caption to check
    } buttons[] = {
        {"Cmd_FAdd", "ﾌｫﾙﾀﾞｰ追加"},         {"Cmd_FDel", "ﾌｫﾙﾀﾞｰ削除"},
        {"Cmd_FEdit", "ﾌｫﾙﾀﾞｰ名称変更"},    {"Cmd_URL_Del", "お気に入り削除"},
        {"Cmd_URL_Edit", "お気に入り修正"}, {"Cmd_Return", "閉じる"},
        {"Cmd_Add", nullptr},
    };
    for (const auto& b : buttons) {
        auto* button = findControl<QPushButton>(w, QString::fromLatin1(b.name));
        ASSERT_TRUE(button) << b.name;
        if (b.caption) {
            EXPECT_EQ(button->text(), u(b.caption)) << b.name;
        }
    }
    const struct {
        const char* name;
        const char* caption;
    } labels[] = {{"Label2", "タイトル"},
                  {"Label4", "ＵＲＬ"},
                  {"Label6", "追加する時は、フォルダーを指定して、下のボタンを押してください！"}};
    for (const auto& l : labels) {
        auto* label = findControl<QLabel>(w, QString::fromLatin1(l.name));
        ASSERT_TRUE(label) << l.name;
        EXPECT_EQ(label->text(), u(l.caption));
    }
    auto* frame1 = findControl<QGroupBox>(w, QStringLiteral("Frame1"));
    auto* frame2 = findControl<QGroupBox>(w, QStringLiteral("Frame2"));
    ASSERT_TRUE(frame1 && frame2);
    EXPECT_EQ(frame1->title(), u("お気に入りフォルダー"));
    EXPECT_EQ(frame2->title(), u("お気に入り (クリックしてください)"));
    auto* list1 = findControl<QListWidget>(frame1, QStringLiteral("List1"));
    auto* list2 = findControl<QListWidget>(frame2, QStringLiteral("List2"));
    ASSERT_TRUE(list1 && list2);
    EXPECT_EQ(list2->toolTip(), u("クリックしますと、ホームページが表示されます"));
    EXPECT_TRUE(findControl<QPushButton>(frame1, QStringLiteral("Cmd_FEdit")));
    EXPECT_TRUE(findControl<QPushButton>(frame2, QStringLiteral("Cmd_URL_Edit")));
    EXPECT_TRUE(findControl<QLineEdit>(w, QStringLiteral("Txt_LocationName")));

    EXPECT_EQ(frame1->geometry(), QRect(twips(30), twips(600), twips(3945), twips(3885)));
    EXPECT_EQ(frame2->geometry(), QRect(twips(3990), twips(600), twips(5985), twips(3885)));
    EXPECT_EQ(w->Cmd_Add->pos(), QPoint(twips(6210), twips(300)));
    EXPECT_EQ(w->Cmd_Return->pos(), QPoint(twips(8490), twips(4560)));
    // Everything lies inside the 10035 x 4920 client area.
    const QRect client(0, 0, twips(10035), twips(4920));
    // Only direct children are checked against the client area; controls inside the frames count
    // only through their frames.
    for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(client.contains(c->geometry())) << c->objectName().toStdString();
}

// The window opens on the five default folders with row 0 current and its entries listed. Choosing
// row 1 lists that folder's three entries and puts its name in the add button's caption.
TEST_F(FavouritesWindow, OpensOnFolderZeroOfTheStore) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(items(w->List1).size(), 5);
    EXPECT_EQ(w->List1->currentRow(), 0);
    EXPECT_EQ(items(w->List2), QStringList({store().FolderEntry[0][0]}));
    EXPECT_TRUE(w->Cmd_Add->isEnabled());
    EXPECT_EQ(w->Cmd_Add->text(), u("フォルダー Torimo に追加する"));

    click(w->List1, 1);
    EXPECT_EQ(items(w->List2).size(), 3);
    EXPECT_EQ(w->Cmd_Add->text(), u("フォルダー ") + store().FolderName[1] + u(" に追加する"));
}

// An empty folders file gives no folders, so the add button is disabled with its plain caption.
// Calling the slot directly gets past the disabled button and still stores nothing. A new folder
// is listed but not chosen, and the add button becomes enabled only after a click on it.
TEST_F(FavouritesWindow, EmptyStoreShowsEmptyListsAndADisabledAddButton) {
    QFile f(Favourites::foldersPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->List1->count(), 0);
    EXPECT_EQ(w->List2->count(), 0);
    EXPECT_FALSE(w->Cmd_Add->isEnabled());
    EXPECT_EQ(w->Cmd_Add->text(), u("追　加"));

    // Nothing chosen: the add button does nothing even when clicked in code.
    w->Cmd_Add_Click();
    EXPECT_TRUE(store().FolderEntry[0][0].isEmpty());

    responder.answerInput(u("新しいフォルダー"));
    QTest::mouseClick(w->Cmd_FAdd, Qt::LeftButton);
    EXPECT_EQ(items(w->List1), QStringList({u("新しいフォルダー")}));
    EXPECT_EQ(w->List1->selectedItems().size(), 0);
    EXPECT_FALSE(w->Cmd_Add->isEnabled());
    click(w->List1, 0);
    EXPECT_TRUE(w->Cmd_Add->isEnabled());
    EXPECT_EQ(w->Cmd_Add->text(), u("フォルダー 新しいフォルダー に追加する"));
}

// Add stores title(address) from the two boxes in the first free slot (3, after folder 1's three
// defaults), appends it to List2 and clears both boxes.
TEST_F(FavouritesWindow, AddingThePageFilesItUnderTheChosenFolder) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    click(w->List1, 1);
    QTest::mouseClick(w->Cmd_Add, Qt::LeftButton);
    EXPECT_EQ(store().FolderEntry[1][3], u("ページ(http://page.example.jp/a)"));
    EXPECT_EQ(w->List2->count(), 4);
    EXPECT_EQ(w->List2->item(3)->text(), u("ページ(http://page.example.jp/a)"));
    EXPECT_TRUE(w->Txt_LocationName->text().isEmpty());
    EXPECT_TRUE(w->Txt_LocationURL->text().isEmpty());

    // Two empty boxes give the two parentheses alone.
    QTest::mouseClick(w->Cmd_Add, Qt::LeftButton);
    EXPECT_EQ(store().FolderEntry[1][4], u("()"));
    EXPECT_TRUE(responder.questions().empty());
}

// The store is filled to the limit directly, without the window: folder 0 gets entries 1 to 100
// and folders 5 to 100 get names. Both adds are then refused, giving three questions in order: a
// message for the full folder, the name prompt for the new folder, and a message refusing it.
TEST_F(FavouritesWindow, The102ndFolderOrEntryIsRefused) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    for (int e = 1; e < Favourites::kSlots; ++e) store().FolderEntry[0][e] = u("e(") + QString::number(e) + u(")");
    for (int f = 5; f < Favourites::kSlots; ++f) store().FolderName[f] = u("F") + QString::number(f);

    QTest::mouseClick(w->Cmd_Add, Qt::LeftButton);  // folder 0 is chosen and full
    responder.answerInput(u("one too many"));
    QTest::mouseClick(w->Cmd_FAdd, Qt::LeftButton);

    EXPECT_EQ(store().FolderEntry[0][100], u("e(100)"));
    EXPECT_EQ(store().FolderName[100], u("F100"));
    EXPECT_EQ(w->List1->count(), 5);  // the list was filled before the store grew
    const auto& q = responder.questions();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].kind, u("msgbox"));
    EXPECT_TRUE(q[0].prompt.contains(u("これ以上")));
    EXPECT_EQ(q[1].kind, u("inputbox"));
    EXPECT_EQ(q[2].kind, u("msgbox"));
    EXPECT_TRUE(q[2].prompt.contains(u("これ以上")));
    EXPECT_EQ(w->Txt_LocationName->text(), u("ページ"));  // kept for another folder
}

// Answers are used in queue order: the first folder add is cancelled and adds nothing, and the
// second puts the name in slot 5 at the end of the list. The chosen row stays 2 and the caption
// still names folder 2.
TEST_F(FavouritesWindow, AddingAFolderKeepsTheChosenOne) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    click(w->List1, 2);
    responder.answerInput(std::nullopt);  // cancel
    responder.answerInput(u("追加分, その他"));
    QTest::mouseClick(w->Cmd_FAdd, Qt::LeftButton);
    EXPECT_EQ(w->List1->count(), 5);
    QTest::mouseClick(w->Cmd_FAdd, Qt::LeftButton);
    EXPECT_EQ(items(w->List1).last(), u("追加分, その他"));
    EXPECT_EQ(store().FolderName[5], u("追加分, その他"));
    EXPECT_EQ(w->List1->currentRow(), 2);
    EXPECT_EQ(w->Cmd_Add->text(), u("フォルダー ") + store().FolderName[2] + u(" に追加する"));

    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[0].prompt, u("フォルダーの名前を入力してください！"));
    EXPECT_EQ(responder.questions()[0].title, QLatin1String(kAppTitle));
    EXPECT_TRUE(responder.questions()[0].defaultText.isEmpty());
}

// Answering No leaves every name as it was. Answering Yes moves later folders up. The list then
// has four rows and nothing selected, while List2 shows folder 0's entries.
TEST_F(FavouritesWindow, DeletingAFolderAsksThenMovesLaterFoldersUp) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    const FavouritesStore before = store();
    click(w->List1, 1);

    responder.answerMsgBox(vbNo);
    QTest::mouseClick(w->Cmd_FDel, Qt::LeftButton);
    EXPECT_EQ(store().FolderName, before.FolderName);
    ASSERT_EQ(responder.questions().size(), 1u);
    const auto& q = responder.questions()[0];
    EXPECT_EQ(q.prompt, before.FolderName[1] + u(kDeleteQuestion));
    EXPECT_EQ(q.style, vbYesNo + vbExclamation);
    EXPECT_EQ(q.title, QLatin1String(kAppTitle));

    responder.answerMsgBox(vbYes);
    QTest::mouseClick(w->Cmd_FDel, Qt::LeftButton);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(store().FolderName[k], before.FolderName[k + 1]);
        EXPECT_EQ(store().FolderEntry[k], before.FolderEntry[k + 1]);
    }
    EXPECT_TRUE(store().FolderName[4].isEmpty());
    EXPECT_EQ(w->List1->count(), 4);
    EXPECT_EQ(w->List1->selectedItems().size(), 0);
    EXPECT_EQ(items(w->List2), QStringList({before.FolderEntry[0][0]}));
    EXPECT_TRUE(w->Cmd_Add->isEnabled());  // keeps its caption and state

    // With no folder chosen the folder and entry commands do nothing.
    responder.clear();
    responder.answerInput(u("unused"));
    w->Cmd_Add_Click();
    QTest::mouseClick(w->Cmd_FDel, Qt::LeftButton);
    QTest::mouseClick(w->Cmd_FEdit, Qt::LeftButton);
    QTest::mouseClick(w->Cmd_URL_Del, Qt::LeftButton);
    EXPECT_TRUE(responder.questions().empty());
    EXPECT_EQ(store().FolderName[3], before.FolderName[4]);
    EXPECT_EQ(Favourites::entryCount({store().FolderName, store().FolderEntry}, 0), 1);
}

// The first answer, an empty string, leaves the name as it was. The second renames folder 1. The
// list row is updated and the selection cleared, but List2 still shows folder 1's entries, and the
// second prompt offers the current name as its default.
TEST_F(FavouritesWindow, RenamingAFolderThenEditingItsEntry) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    const QString folder0Entry = store().FolderEntry[0][0];
    click(w->List1, 1);
    responder.answerInput(QString());  // an empty answer changes nothing
    responder.answerInput(u("掲示板, 改"));
    QTest::mouseClick(w->Cmd_FEdit, Qt::LeftButton);
    EXPECT_EQ(store().FolderName[1], u("掲示板"));
    QTest::mouseClick(w->Cmd_FEdit, Qt::LeftButton);
    EXPECT_EQ(store().FolderName[1], u("掲示板, 改"));
    EXPECT_EQ(w->List1->item(1)->text(), u("掲示板, 改"));
    EXPECT_EQ(w->List1->selectedItems().size(), 0);
    EXPECT_EQ(w->List2->count(), 3);  // still the renamed folder's entries
    const auto& q = responder.questions()[1];
    EXPECT_EQ(q.prompt, u("フォルダーの名前を入力してください！"));
    EXPECT_EQ(q.title, u("フォルダーの名前変更"));
    EXPECT_EQ(q.defaultText, u("掲示板"));

    // The entry edited is the one shown, in the renamed folder.
    w->List2->setCurrentRow(1);
    responder.answerInput(u("画像(http://img.example.jp/)"));
    QTest::mouseClick(w->Cmd_URL_Edit, Qt::LeftButton);
    EXPECT_EQ(store().FolderEntry[1][1], u("画像(http://img.example.jp/)"));
    EXPECT_EQ(store().FolderEntry[0][0], folder0Entry);
    EXPECT_EQ(w->List2->item(1)->text(), u("画像(http://img.example.jp/)"));
}

// With no entry chosen nothing is asked. A cancelled answer leaves the entry as it was. The row is
// chosen again before the second edit, whose answer has no parentheses; it is stored and shown all
// the same.
TEST_F(FavouritesWindow, EditingEntries) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    click(w->List1, 1);

    // No entry chosen: nothing is asked.
    QTest::mouseClick(w->Cmd_URL_Edit, Qt::LeftButton);
    EXPECT_TRUE(responder.questions().empty());

    w->List2->setCurrentRow(2);
    const QString old = store().FolderEntry[1][2];
    responder.answerInput(std::nullopt);
    responder.answerInput(u("括弧なし"));
    QTest::mouseClick(w->Cmd_URL_Edit, Qt::LeftButton);
    EXPECT_EQ(store().FolderEntry[1][2], old);
    w->List2->setCurrentRow(2);
    QTest::mouseClick(w->Cmd_URL_Edit, Qt::LeftButton);
    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[1].prompt, u("お気に入りの名前を入力してください！"));
    EXPECT_EQ(responder.questions()[1].title, u("お気に入りの名前変更"));
    EXPECT_EQ(responder.questions()[1].defaultText, old);
    EXPECT_EQ(store().FolderEntry[1][2], u("括弧なし"));
    EXPECT_EQ(w->List2->item(2)->text(), u("括弧なし"));

    // Still listed, but it no longer opens anything.
    click(w->List2, 2);
    // Clicking the edited entry opens nothing, since it has no address; browser may still be null
    // if the main window was never created.
    EXPECT_TRUE(browser.isNull() || browser->navigated.isEmpty());
}

// Answering Yes removes the chosen entry, later entries move up, and the old last slot becomes
// empty. Removing the only entry of folder 2 leaves the folder named and listed. With no entry
// chosen, the question is still asked with just the suffix, and answering Yes removes nothing.
TEST_F(FavouritesWindow, DeletingEntries) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    click(w->List1, 1);
    const QString first = store().FolderEntry[1][0];
    const QString third = store().FolderEntry[1][2];
    w->List2->setCurrentRow(1);
    responder.answerMsgBox(vbYes);
    QTest::mouseClick(w->Cmd_URL_Del, Qt::LeftButton);
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_TRUE(responder.questions()[0].prompt.endsWith(u(kDeleteQuestion)));
    EXPECT_EQ(responder.questions()[0].style, vbYesNo + vbExclamation);
    EXPECT_EQ(items(w->List2), QStringList({first, third}));
    EXPECT_TRUE(store().FolderEntry[1][2].isEmpty());

    // The only entry of a folder: the folder stays, empty.
    click(w->List1, 2);
    w->List2->setCurrentRow(0);
    responder.answerMsgBox(vbYes);
    QTest::mouseClick(w->Cmd_URL_Del, Qt::LeftButton);
    EXPECT_EQ(w->List2->count(), 0);
    EXPECT_EQ(w->List1->count(), 5);
    EXPECT_FALSE(store().FolderName[2].isEmpty());
    EXPECT_TRUE(store().FolderEntry[2][0].isEmpty());

    // No entry chosen: the question is the bare text and nothing goes.
    click(w->List1, 1);
    responder.clear();
    responder.answerMsgBox(vbYes);
    QTest::mouseClick(w->Cmd_URL_Del, Qt::LeftButton);
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].prompt, u(kDeleteQuestion));
    EXPECT_EQ(w->List2->count(), 2);
}

// Entries 3 and 4 are put into the store before folder 1 is chosen, so List2 lists five. Entry 0
// opens its address, "()" opens an empty address, and entry 4 opens nothing, giving exactly two
// navigations. The window stays open with an arrow cursor.
TEST_F(FavouritesWindow, ClickingAnEntryOpensItsAddressInTheMainWindow) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    store().FolderEntry[1][3] = u("()");
    store().FolderEntry[1][4] = u("開きかけ(http://open.example.jp/");
    click(w->List1, 1);
    ASSERT_EQ(w->List2->count(), 5);
    click(w->List2, 0);
    click(w->List2, 3);
    click(w->List2, 4);  // no closing parenthesis: nothing to open
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->navigated,
              QStringList({*Favourites::entryAddress(store().FolderEntry[1][0]), QString()}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
}

// Closing unloads the form (waitUntil polls for that), shows the main window and writes both
// files: five folder lines and seven entry lines.
TEST_F(FavouritesWindow, ClosingSavesEveryTimeAndShowsTheMainWindow) {
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    QTest::mouseClick(w->Cmd_Return, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !program.loadedForm(QStringLiteral("Frm_Okiniiri")); }));
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->shows, 1);
    QStringList lines;
    ASSERT_TRUE(readWorkingFile(Favourites::foldersPath(), &lines));
    EXPECT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], u(" 0,Torimo"));
    EXPECT_EQ(lines[4].left(3), u(" 4,"));
    ASSERT_TRUE(readWorkingFile(Favourites::entriesPath(), &lines));
    EXPECT_EQ(lines.size(), 7);

    // Unchanged store, window closed by its close box: written again.
    QFile::remove(Favourites::foldersPath());
    QFile::remove(Favourites::entriesPath());
    w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->List1->count(), 5);  // the store, not the (missing) files
    w->close();
    EXPECT_TRUE(QFile::exists(Favourites::foldersPath()));
    EXPECT_TRUE(QFile::exists(Favourites::entriesPath()));
    EXPECT_EQ(browser->shows, 2);
    EXPECT_TRUE(responder.questions().empty());
}

// The old folders file is written, and the entries path is made a directory, so the save on close
// fails. The failure is reported as the second question, after the folder name prompt. The folders
// file keeps its old bytes and the main window is still shown once.
TEST_F(FavouritesWindow, AFailedSaveIsReportedAndTheOldFilesStay) {
    const QByteArray oldFolders = " 0,Old\r\n";
    {
        QFile f(Favourites::foldersPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(oldFolders);
    }
    ASSERT_TRUE(QDir().mkpath(Favourites::entriesPath()));  // cannot be replaced by a file
    Frm_Okiniiri* w = open();
    ASSERT_TRUE(w);
    responder.answerInput(u("新規"));
    QTest::mouseClick(w->Cmd_FAdd, Qt::LeftButton);
    w->close();
    ASSERT_EQ(responder.questions().size(), 2u);
    const auto& q = responder.questions()[1];
    EXPECT_EQ(q.kind, u("msgbox"));
    EXPECT_TRUE(q.prompt.startsWith(u("お気に入りを保存できませんでした。"))) << q.prompt.toStdString();
    EXPECT_EQ(readBytes(Favourites::foldersPath()), oldFolders);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->shows, 1);
}

// The program's own store is loaded from the files only on the first call in a run, so the unsaved
// name in slot 5 survives the second call. A different store is filled on every call, here from
// the defaults, so its slot 5 is empty.
TEST_F(FavouritesWindow, StartUpLoadsTheFilesOnceARun) {
    program.loadFavourites(program.Favourites);
    EXPECT_EQ(store().FolderName[0], u("Torimo"));
    store().FolderName[5] = u("未保存の変更");
    // The main window loaded anew (after it was closed) runs its start-up again.
    program.loadFavourites(program.Favourites);
    EXPECT_EQ(store().FolderName[5], u("未保存の変更"));

    // A store other than the program's is always filled from the files.
    auto other = std::make_unique<FavouritesStore>();
    program.loadFavourites(*other);
    EXPECT_EQ(other->FolderName[0], u("Torimo"));
    EXPECT_TRUE(other->FolderName[5].isEmpty());
}
