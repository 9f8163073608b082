// The capture window: its controls, the list buttons, and the download loop
// against the loopback server into a temporary folder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "capture_env.h"
#include "gui.h"
#include "print_qt.h"
#include "responder.h"
#include "twips.h"

namespace {

// Drives the capture window Frm_Save through a CaptureWorld harness and checks its designed
// captions and layout. It also checks the list buttons that copy entries from List1 into the save
// list List2 and keep the count in Txt_Suu, and the preview, viewer and folder chooser hooks. A
// second fixture serves random files from one temporary folder over a loopback HTTP server, then
// runs the save loop into another temporary folder and checks names, bytes, failure reports and
// cancelling. Clicking Cmd_Save returns only after the loop has ended, and events are processed
// meanwhile, so a polling timer can press buttons during a slow download.
QStringList items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Returns the marker "<missing>" when the file cannot be opened, so a missing file fails a byte
// comparison with a readable value instead of matching an empty download.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden files are listed too, so a hidden partial download left behind would show in the expected
// lists. Names come sorted, which puts "a(1).jpg" before "a.jpg" because '(' sorts before '.'.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(FrmSave, ControlsAsDesigned) {
    CaptureWorld world;
    Frm_Save* f = world.save();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "画像ファイルの取込");
    // One row per push button, looked up by object name. An empty tip means the button must have
    // no tooltip. Cmd_Move has no caption, so it is checked for an icon below.
    const struct {
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {"Cmd_AllMove", "全て追加", "このボタンを押しますと、選択されたファイルが下に表示されます"},
        {"Cmd_Sort", "並べ替え", "このボタンを押しますと、選択されたファイルが下に表示されます"},
        {"Cmd_Clear", "クリアー", "このボタンを押しますと、選択されたファイルが下に表示されます"},
        {"Cmd_Maximg", "ソース画像の最大表示", ""},
        {"Cmd_Save", "取込画像ファイルの保存", "取込画像ファイルの保存処理を実行します"},
        {"Cmd_Cancel", "取込処理の中断", "取込画像ファイルの保存処理を中断します"},
        {"Cmd_Dlog", "フォルダ参照", "画像ファイルの保存先を変更する場合には、このボタンを押して下さい"},
        {"Cmd_Retuen", "戻　る", "この画面を閉じる"},
        {"Cmd_Move", "", "このボタンを押しますと、選択されたファイルが下に表示されます"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        // findControl looks the button up by object name, so a renamed control fails here with its
        // name shown by SCOPED_TRACE.
        auto* button = findControl<QPushButton>(f, b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tip));
    }
    EXPECT_FALSE(f->Cmd_Move->icon().isNull());
    EXPECT_EQ(f->Chk_FileName->text(), "アドレスをファイル名に考慮する");
    EXPECT_FALSE(f->Chk_FileName->isChecked());
    EXPECT_EQ(f->Label7->text(), "←このボタンを押すと保存処理が開始します");
    EXPECT_EQ(f->List2->toolTip(), "ここに表示されていますファイルが保存対象となります");
    EXPECT_EQ(f->List1->selectionMode(), QAbstractItemView::ExtendedSelection);
    // twips converts the designed positions to pixels, so the expected geometry stays in the
    // form's design units.
    EXPECT_EQ(f->List1->geometry(), QRect(twips(90), twips(330), twips(6285), twips(2040)));
    // The default destination is the working folder with a trailing slash, the same form the save
    // loop gives a folder typed without one.
    EXPECT_EQ(f->Txt_Dir->text(), QDir::currentPath() + "/");
    EXPECT_EQ(f->Txt_Suu->text(), "");
    // An empty SaveState means no save loop is running; the cancel tests see "0" during a run and
    // "1" after a confirmed stop.
    EXPECT_EQ(f->SaveState, "");
    // List3 is expected at a y of twips(60000), far below List1 at twips(330).
    EXPECT_EQ(f->List3->y(), twips(60000));
}

// Each test gets a fresh CaptureWorld; world is declared before f, so the form is taken from an
// already built world.
class FrmSaveLists : public ::testing::Test {
protected:
    CaptureWorld world;
    Frm_Save* f = world.save();
    // Adds through Sub_リスト追加 rather than List1->addItem, so the window's duplicate check applies
    // to every entry.
    void fill(const QStringList& entries) {
        for (const QString& e : entries) f->Sub_リスト追加(e);
    }
    // Clears first so each case starts from exactly the rows given; an empty list leaves nothing
    // selected.
    void select(const QList<int>& rows) {
        f->List1->clearSelection();
        for (int r : rows) f->List1->item(r)->setSelected(true);
    }
};

// Exact duplicates are dropped, but the check is case-sensitive: "A.gif" is kept beside "a.gif",
// giving three entries from four.
TEST_F(FrmSaveLists, AddingKeepsOneOfEach) {
    fill({"http://h/a.gif", "http://h/b.gif", "http://h/a.gif", "http://h/A.gif"});
    EXPECT_EQ(items(f->List1), (QStringList{"http://h/a.gif", "http://h/b.gif", "http://h/A.gif"}));
}

TEST_F(FrmSaveLists, MoveAndCount) {
    fill({"a", "b", "c", "d"});
    // Each case sets Txt_Suu, selects rows of List1 and presses Cmd_Move. The new count is the old
    // text read as a number plus the entries copied, and pressing with nothing selected leaves the
    // text untouched.
    const struct {
        const char* name;
        QString suuBefore;
        QList<int> selected;
        int presses;
        QStringList list2;
        QString suuAfter;
    } cases[] = {
        {"nothing selected", "", {}, 1, {}, ""},
        {"two selected", "", {1, 3}, 1, {"b", "d"}, "2"},
        {"same selection twice", "", {0}, 2, {"a", "a"}, "2"},
        {"typed 5 plus two", "5", {0, 2}, 1, {"a", "c"}, "7"},
        {"non-number counts as 0", "abc", {2}, 1, {"c"}, "1"},
    };
    // List2 is cleared per case and Txt_Suu set explicitly, so each count starts from its own
    // suuBefore: "5" plus rows 0 and 2 gives "7", and "abc" plus one row gives "1".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f->List2->clear();
        f->Txt_Suu->setText(c.suuBefore);
        select(c.selected);
        for (int i = 0; i < c.presses; ++i) f->Cmd_Move->click();
        EXPECT_EQ(items(f->List2), c.list2);
        EXPECT_EQ(f->Txt_Suu->text(), c.suuAfter);
        // Moving copies rather than removes, so List1 keeps all four entries after every case.
        EXPECT_EQ(items(f->List1), (QStringList{"a", "b", "c", "d"}));
    }
}

// Cmd_AllMove replaces List2 instead of appending to it, dropping "old", and sets the count to
// List1's size, 3, ignoring the typed 9. Cmd_Clear empties List2 and writes "0" rather than an
// empty string.
TEST_F(FrmSaveLists, AllMoveAndClear) {
    fill({"a", "b", "c"});
    f->List2->addItem("old");
    f->Txt_Suu->setText("9");
    f->Cmd_AllMove->click();
    EXPECT_EQ(items(f->List2), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(f->Txt_Suu->text(), "3");
    f->Cmd_Clear->click();
    EXPECT_EQ(f->List2->count(), 0);
    EXPECT_EQ(f->Txt_Suu->text(), "0");
}

// Sorting ignores case, so "B.gif" lands between "a.gif" and "c.JPG". Afterwards the selection
// moves from row 2 to the first row, List3 is empty and the preview navigates to that first entry.
TEST_F(FrmSaveLists, SortIgnoresCaseAndPreviewsTheFirst) {
    fill({"d.gif", "a.gif", "B.gif", "c.JPG"});
    select({2});
    f->Cmd_Sort->click();
    EXPECT_EQ(items(f->List1), (QStringList{"a.gif", "B.gif", "c.JPG", "d.gif"}));
    EXPECT_EQ(f->List1->selectedItems().size(), 1);
    EXPECT_EQ(f->List1->selectedItems().first()->text(), "a.gif");
    EXPECT_EQ(f->List3->count(), 0);
    // FakePageView records each call on the preview as text, so the last entry shows what was
    // navigated to.
    auto* view = qobject_cast<FakePageView*>(f->brwWebBrowser);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->calls.last(), "Navigate:a.gif");
    // New finds after a sort are still checked against the whole list.
    f->Sub_リスト追加("B.gif");
    // Of the two additions only e.gif is new; B.gif is refused because it is already in the sorted
    // list, so the count goes from 4 to 5.
    f->Sub_リスト追加("e.gif");
    EXPECT_EQ(f->List1->count(), 5);
}

// Changing the current row of either list loads that entry into the preview; List2 is filled
// directly because only its row change is under test.
TEST_F(FrmSaveLists, ClickPreviewsTheEntry) {
    fill({"http://h/a.gif", "http://h/b.gif"});
    auto* view = qobject_cast<FakePageView*>(f->brwWebBrowser);
    f->List1->setCurrentRow(1);
    EXPECT_EQ(view->calls.last(), "Navigate:http://h/b.gif");
    f->List2->addItem("http://h/c.gif");
    f->List2->setCurrentRow(0);
    EXPECT_EQ(view->calls.last(), "Navigate:http://h/c.gif");
}

// With SaveState empty no loop runs, so the cancel button asks no question and leaves the state as
// it was.
TEST_F(FrmSaveLists, CancelWhileIdleAsksNothing) {
    ScriptedResponder responder;
    f->Cmd_Cancel->click();
    EXPECT_TRUE(responder.questions().empty());
    EXPECT_EQ(f->SaveState, "");
}

TEST_F(FrmSaveLists, FullSizeViewerGetsTheList) {
    // Without a registered viewer the button does nothing.
    f->Cmd_Maximg->click();
    QComboBox* box = nullptr;
    // The factory registered as "Frm_IShow" builds a top-level window holding a combo named
    // Cbo_File and keeps it in box, so the test can read what the viewer was given.
    world.program.registerForm("Frm_IShow", [&box](Program&) {
        auto* w = new QWidget(nullptr, Qt::Window);
        box = new QComboBox(w);
        box->setObjectName("Cbo_File");
        return w;
    });
    fill({"a.gif", "b.gif", "c.gif"});
    // The viewer receives every List1 entry in order. It shows the first selected row in list
    // order, or the first entry when nothing is selected: selecting rows 2 then 1 shows row 1,
    // "b.gif".
    const struct {
        QList<int> selected;
        QString shown;
    } cases[] = {{{}, "a.gif"}, {{2, 1}, "b.gif"}};
    for (const auto& c : cases) {
        select(c.selected);
        f->Cmd_Maximg->click();
        ASSERT_NE(box, nullptr);
        QStringList entries;
        for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
        EXPECT_EQ(entries, (QStringList{"a.gif", "b.gif", "c.gif"}));
        EXPECT_EQ(box->currentText(), c.shown);
        // loadedForm finds the viewer by its registered name; it must be visible after each click.
        EXPECT_TRUE(world.program.loadedForm("Frm_IShow")->isVisible());
    }
}

TEST_F(FrmSaveLists, FolderButtonOpensTheChooserForThisWindow) {
    f->Cmd_Dlog->click();  // not registered: nothing happens
    // The chooser is registered only after the first click, and CaptureForm is reset to null, so
    // the check below proves the second click set CaptureForm to this window.
    world.program.registerForm("Dialog", [](Program&) { return new QWidget(nullptr, Qt::Window); });
    world.program.CaptureForm = nullptr;
    f->Cmd_Dlog->click();
    EXPECT_EQ(world.program.CaptureForm.data(), f);
    ASSERT_NE(world.program.loadedForm("Dialog"), nullptr);
    EXPECT_TRUE(world.program.loadedForm("Dialog")->isVisible());
}

// Returning shows the main window once, counted by world.browser->shows. The form itself is
// unloaded later, so the test waits up to 2000 ms for loadedForm to drop it.
TEST_F(FrmSaveLists, ClosingShowsTheMainWindow) {
    f->show();
    const int before = world.browser->shows;
    f->Cmd_Retuen->click();
    EXPECT_EQ(world.browser->shows, before + 1);
    EXPECT_TRUE(waitUntil([&] { return world.program.loadedForm("Frm_Save") == nullptr; }, 2000));
}

// The download loop against the loopback server.
class FrmSaveDownload : public ::testing::Test {
protected:
    // Both temporary folders must exist. Each served file gets 1000 to 5999 random bytes, so a
    // byte comparison tells which source a saved file came from.
    void SetUp() override {
        ASSERT_TRUE(site.isValid() && target.isValid());
        for (const char* path : {"x/a.jpg", "y/a.jpg", "z/a.jpg", "img/photo/a.jpg", "ab/cd/e.jpg", "p/1.gif",
                                 "p/2.gif", "p/3.gif", "p/4.gif"}) {
            QByteArray bytes(1000 + QRandomGenerator::global()->bounded(5000), Qt::Uninitialized);
            for (char& b : bytes) b = char(QRandomGenerator::global()->bounded(256));
            const QString file = site.path() + "/" + path;
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            // served is keyed by the path below /site, the same path url() takes.
            served.insert(path, bytes);
        }
        server.serveDir(site.path().toStdString(), "/site");
        // Entry 3 of the cancel test is slow, so the cancel lands during it.
        server.server().Get("/slow/3.gif", [this](const httplib::Request&, httplib::Response& res) {
            // slowStarted is atomic because it is written from the server's handler and read by
            // the poll timer. The 400 ms sleep keeps the download under way long enough for the
            // press to land.
            slowStarted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            res.set_content("third", "image/gif");
        });
        server.start();
        // The destination ends in a slash, the form the window itself gives a folder.
        f->Txt_Dir->setText(target.path() + "/");
    }
    QString url(const QString& path) { return server.qurl("/site/" + path.toStdString()); }
    // Runs `press` once, while the slow entry is being downloaded.
    void duringSlowEntry(QTimer& poll, std::function<void()> press) {
        // The timer's context object is f, so the connection goes away with the form. done is
        // captured by value in a mutable lambda, so press runs at most once, and only after the
        // slow request has begun and at least waitForMarks entries of List2 are selected, the
        // loop's mark for an entry done.
        QObject::connect(&poll, &QTimer::timeout, f, [this, press, done = false]() mutable {
            if (done || !slowStarted || f->List2->selectedItems().size() < waitForMarks) return;
            done = true;
            press();
        });
        // A 5 ms period checks many times during the 400 ms slow response.
        poll.start(5);
    }
    // Replaces the save list; entries go straight into List2, bypassing List1's duplicate check.
    void saveList(const QStringList& addresses) {
        f->List2->clear();
        for (const QString& a : addresses) f->List2->addItem(a);
    }

    QTemporaryDir site;
    QTemporaryDir target;
    QHash<QString, QByteArray> served;
    std::atomic<bool> slowStarted{false};
    int waitForMarks = 0;  // entries marked done before the press
    TestHttpServer server;
    // world comes after server, so on teardown the form's world is destroyed before the server and
    // the folders.
    CaptureWorld world;
    Frm_Save* f = world.save();
    ScriptedResponder responder;
};

// Three sources with one file name are numbered in list order: the first keeps "a.jpg", the second
// gets "a(1).jpg", the third "a(2).jpg", and each holds its own source's bytes.
TEST_F(FrmSaveDownload, SamePlainNameThreeTimesAndBytesAsServed) {
    saveList({url("x/a.jpg"), url("y/a.jpg"), url("z/a.jpg")});
    f->Cmd_Save->click();
    EXPECT_EQ(filesIn(target.path()), (QStringList{"a(1).jpg", "a(2).jpg", "a.jpg"}));
    EXPECT_EQ(readAll(target.path() + "/a.jpg"), served["x/a.jpg"]);
    EXPECT_EQ(readAll(target.path() + "/a(1).jpg"), served["y/a.jpg"]);
    EXPECT_EQ(readAll(target.path() + "/a(2).jpg"), served["z/a.jpg"]);
    // The completion prompt comes once, as an exclamation box, and SaveState returns to empty.
    EXPECT_EQ(responder.prompts(), QStringList{"取込が終了しました。"});
    EXPECT_EQ(responder.questions().at(0).style, vbExclamation);
    EXPECT_EQ(f->SaveState, "");
    // Every entry done stays marked.
    EXPECT_EQ(f->List2->selectedItems().size(), 3);
}

TEST_F(FrmSaveDownload, AddressNames) {
    // With Chk_FileName checked, the names are built from the address path as well as the file
    // name, giving "photo_a.jpg" and "ab_cd_e.jpg" here.
    f->Chk_FileName->setChecked(true);
    saveList({url("img/photo/a.jpg"), url("ab/cd/e.jpg")});
    f->Cmd_Save->click();
    EXPECT_EQ(filesIn(target.path()), (QStringList{"ab_cd_e.jpg", "photo_a.jpg"}));
    EXPECT_EQ(readAll(target.path() + "/photo_a.jpg"), served["img/photo/a.jpg"]);
}

// An existing a.jpg keeps its content "precious", and the download takes the next free name,
// "a(1).jpg".
TEST_F(FrmSaveDownload, ExistingFilesAreNeverOverwritten) {
    QFile old(target.path() + "/a.jpg");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("precious");
    old.close();
    saveList({url("x/a.jpg")});
    f->Cmd_Save->click();
    EXPECT_EQ(readAll(target.path() + "/a.jpg"), "precious");
    EXPECT_EQ(readAll(target.path() + "/a(1).jpg"), served["x/a.jpg"]);
}

// A folder typed without its slash gets one appended in Txt_Dir, and the missing folder is created
// before the file is written into it.
TEST_F(FrmSaveDownload, FolderGetsItsSlashAndIsCreated) {
    const QString folder = target.path() + "/new";
    f->Txt_Dir->setText(folder);
    saveList({url("p/1.gif")});
    f->Cmd_Save->click();
    EXPECT_EQ(f->Txt_Dir->text(), folder + "/");
    EXPECT_EQ(readAll(folder + "/1.gif"), served["p/1.gif"]);
}

// Of eight entries, three download. The other five fail: two HTTP errors, a response cut short, an
// address ending in a slash with no file name, and an empty address with no allowed scheme.
// Failures write no file, and the count 5 appears in the final message.
TEST_F(FrmSaveDownload, FailuresWriteNothingAndAreCounted) {
    saveList({url("p/1.gif"), server.qurl("/status/404"), server.qurl("/status/500"), url("p/2.gif"),
              server.qurl("/broken"), url("p/"), "", url("p/3.gif")});
    f->Cmd_Save->click();
    EXPECT_EQ(filesIn(target.path()), (QStringList{"1.gif", "2.gif", "3.gif"}));
    EXPECT_EQ(f->lastFailures(), 5);
    EXPECT_EQ(responder.prompts(),
              QStringList{"取込が終了しました。\n取り込めなかったファイルが 5 件あります。"});
    // The list behind the message: each failed address with its reason, in list order.
    const struct {
        QString address;
        const char* reasonStart;
    } failed[] = {
        {server.qurl("/status/404"), "HTTP 404"},
        {server.qurl("/status/500"), "HTTP 500"},
        {server.qurl("/broken"), "途中で切れました"},
        {url("p/"), "ファイル名にできないアドレスです"},
        {"", "http、https、ftp、file 以外"},
    };
    // Each entry of lastFailureList is the address, a tab, then the reason; only the start of each
    // reason is compared.
    const QStringList& list = f->lastFailureList();
    ASSERT_EQ(list.size(), int(std::size(failed)));
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].section('\t', 0, 0), failed[i].address);
        EXPECT_TRUE(list[i].section('\t', 1).startsWith(QString::fromUtf8(failed[i].reasonStart))) << list[i].toStdString();
    }
}

// With List2 empty, the loop still ends with the completion prompt and writes nothing.
TEST_F(FrmSaveDownload, EmptyListStillReportsTheEnd) {
    f->Cmd_Save->click();
    EXPECT_EQ(responder.prompts(), QStringList{"取込が終了しました。"});
    EXPECT_TRUE(filesIn(target.path()).isEmpty());
}

// Yes is scripted for the question, and the press waits until entries 1 and 2 are marked, so only
// they are saved. The check inside the press shows SaveState is "0" during the run; after the
// confirmed stop it is "1", and no completion prompt follows.
TEST_F(FrmSaveDownload, CancelDuringEntry3CancelsItAndNamesNothingAfter) {
    saveList({url("p/1.gif"), url("p/2.gif"), server.qurl("/slow/3.gif"), url("p/4.gif")});
    responder.answerMsgBox(vbYes);
    bool pressed = false;
    QTimer poll;
    // Entries 1 and 2 are saved (marked) by the time the cancel comes.
    waitForMarks = 2;
    duringSlowEntry(poll, [&] {
        pressed = true;
        EXPECT_EQ(f->SaveState, "0");
        f->Cmd_Cancel->click();
    });
    f->Cmd_Save->click();
    // pressed shows the poll really fired during the loop, so the result below comes from the
    // cancel.
    EXPECT_TRUE(pressed);
    // Entry 3 was cancelled under way; entry 4, downloaded meanwhile, gets
    // no name after the stop. No hidden partial file is left either.
    EXPECT_EQ(filesIn(target.path()), (QStringList{"1.gif", "2.gif"}));
    EXPECT_EQ(responder.prompts(), QStringList{"処理を中止しますか？"});
    // The question box combines vbYesNo with vbExclamation.
    EXPECT_EQ(responder.questions().at(0).style, vbYesNo + vbExclamation);
    EXPECT_EQ(f->SaveState, "1");
}

// Answering No resumes the loop: the slow entry finishes and is saved as 3.gif, 4.gif follows, and
// the completion prompt comes after the question. waitForMarks stays 0, so the press comes as soon
// as the slow request starts.
TEST_F(FrmSaveDownload, CancelAnsweredNoGoesOn) {
    saveList({url("p/1.gif"), server.qurl("/slow/3.gif"), url("p/4.gif")});
    responder.answerMsgBox(vbNo);
    QTimer poll;
    duringSlowEntry(poll, [&] { f->Cmd_Cancel->click(); });
    f->Cmd_Save->click();
    EXPECT_EQ(filesIn(target.path()), (QStringList{"1.gif", "3.gif", "4.gif"}));
    EXPECT_EQ(responder.prompts(), (QStringList{"処理を中止しますか？", "取込が終了しました。"}));
}

// Closing the form from inside the loop stops it: neither the slow entry nor the one after it is
// saved, and no prompt appears. guard becomes null once the form is deleted, which waitUntil
// watches for up to 2000 ms.
TEST_F(FrmSaveDownload, ClosingDuringTheLoopStopsItSafely) {
    saveList({server.qurl("/slow/3.gif"), url("p/1.gif")});
    f->show();
    QPointer<Frm_Save> guard(f);
    QTimer poll;
    duringSlowEntry(poll, [&] { f->close(); });
    f->Cmd_Save->click();
    // The entry under way is cancelled and the one after it gets no name.
    EXPECT_EQ(filesIn(target.path()), QStringList{});
    EXPECT_TRUE(responder.prompts().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }, 2000));
}

}  // namespace
