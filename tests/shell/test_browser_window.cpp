#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QStyleOptionComboBox>
#include <QAbstractItemView>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <memory>
#include <vector>

#include "fakes.h"
#include "forms.h"
#include "frm_browser.h"
#include "gui.h"
#include "history.h"
#include "homesite.h"
#include "responder.h"
#include "twips.h"

namespace {

// A program with the main window and stand-ins for every window it opens,
// recording which were opened.
struct BrowserFixture : ::testing::Test {
    FakeFactories fakes;
    ScriptedResponder responder;
    Program program;
    QStringList opened;

    void SetUp() override {
        registerShellForms(program);
        for (const char* name : {"Frm_MSave", "Frm_GV", "Frm_InterD", "Frm_Okiniiri", "Frm_Image",
                                 "Frm_Kankyou", "Frm_VerInfo", "Frm_Save"}) {
            program.registerForm(name, [this, name](Program&) {
                opened << QString::fromLatin1(name);
                auto* w = new QWidget;
                auto* n = new QLineEdit(w);
                n->setObjectName("Txt_LocationName");
                auto* u = new QLineEdit(w);
                u->setObjectName("Txt_LocationURL");
                return w;
            });
        }
        // Saving is replaced by a recorder, so button 8 shows up in `opened` as "Sub_Save" and
        // nothing is written.
        program.Sub_Save = [this] { opened << "Sub_Save"; };
    }

    Frm_Browser* start() {
        auto* w = dynamic_cast<Frm_Browser*>(program.browser());
        w->Show();
        return w;
    }
    // The static_cast holds only because this fixture's program builds the browser with a
    // FakePageView.
    FakePageView* view(Frm_Browser* w) { return static_cast<FakePageView*>(w->brwWebBrowser); }
};

TEST_F(BrowserFixture, StartUpNavigatesHomeAndHidesWhatIsNotShown) {
    Frm_Browser* w = start();
    // Start-up asks for exactly one navigation, to the home address with its final "/".
    EXPECT_EQ(view(w)->calls, QStringList{"Navigate:torimo://home/"});
    EXPECT_EQ(w->Txt_Address->text(), "torimo://home/");
    EXPECT_EQ(w->Cbo_Address->count(), 1);
    EXPECT_EQ(w->Cbo_Address->itemText(0), "torimo://home/");
    // AddressEdited starts as "1" because the address was set before any load finished; finishLoad
    // clears it, as the next test relies on.
    EXPECT_EQ(w->AddressEdited, "1");
    EXPECT_TRUE(program.StopFlag.isEmpty());
    EXPECT_TRUE(w->Lbl_P1->text().isEmpty());
    EXPECT_TRUE(w->Lbl_P2->text().isEmpty());
    EXPECT_EQ(w->Pic_P1->width(), 0);
    // These controls stay in the window but sit at y = twips(60000), far below anything the window
    // shows.
    for (QWidget* hidden : {static_cast<QWidget*>(w->Cmd[7]), static_cast<QWidget*>(w->Cmd_Source),
                            static_cast<QWidget*>(w->Lst_URL), static_cast<QWidget*>(w->Cbo_Address2)})
        EXPECT_EQ(hidden->y(), twips(60000)) << hidden->objectName().toStdString();
    EXPECT_FALSE(w->Menu_Mail->isVisible());
    // The settings window holds the capture choice: its item is shown.
    EXPECT_TRUE(w->Menu_Kankyou->isVisible());
    // "すべてのメディアを自動取込" stands right under "自動画像取込".
    const QList<QAction*> syori = w->Menu_Syori->actions();
    // At least two actions are required before at(1) is read, so a short menu fails here instead
    // of crashing.
    ASSERT_GE(syori.size(), 2);
    EXPECT_EQ(syori.at(0), w->Menu_Syori_1);
    EXPECT_EQ(syori.at(1), w->Menu_Syori_All);
    EXPECT_EQ(w->Menu_Syori_All->text(), QStringLiteral("すべてのメディアを自動取込(&A)"));
    EXPECT_TRUE(w->timTimer->Enabled());
    EXPECT_TRUE(w->isMaximized());
    // With an empty store: only the edit item and the separator.
    EXPECT_EQ(w->Menu_ok->actions().size(), 2);
}

TEST_F(BrowserFixture, EditedAddressMakesEveryDispatchedCommandNavigateOnly) {
    Frm_Browser* w = start();
    view(w)->finishLoad("torimo://home/", "Home");
    // The finished load clears AddressEdited, so each setText below sets it afresh and the check
    // at the top of the loop is meaningful.
    ASSERT_TRUE(w->AddressEdited.isEmpty());

    QList<QAction*> menuItems{w->Menu_open, w->Menu_Save, w->Menu_Syori_1, w->Menu_Syori_2,
                              w->Menu_Syori_3, w->Menu_Syori_4, w->Menu_Okiniiri};
    // The first kButtons passes click buttons 0 to kButtons-1, and the rest trigger each menu
    // item; for example i = kButtons triggers Menu_open. Each pass types a different address, so a
    // stale navigation could not match.
    for (int i = 0; i < Frm_Browser::kButtons + menuItems.size(); ++i) {
        view(w)->calls.clear();
        w->Txt_Address->setText(QStringLiteral("http://typed/%1").arg(i));
        ASSERT_EQ(w->AddressEdited, "1");
        if (i < Frm_Browser::kButtons) {
            w->Cmd_Click(i);
        } else {
            menuItems[i - Frm_Browser::kButtons]->trigger();
        }
        // Exactly one call, the typed text, and AddressEdited is still "1" afterwards, so
        // navigating alone does not clear it.
        EXPECT_EQ(view(w)->calls, QStringList{QStringLiteral("Navigate:http://typed/%1").arg(i)}) << i;
        EXPECT_EQ(w->AddressEdited, "1");
    }
    // Not even button 5 set the stop flag or opened anything while the address was edited.
    EXPECT_TRUE(opened.isEmpty()) << opened.join(",").toStdString();
    EXPECT_TRUE(program.StopFlag.isEmpty());

    // Items outside the dispatch keep working while the address is edited.
    w->Menu_Ver->trigger();
    w->Menu_GV->trigger();
    EXPECT_EQ(opened, (QStringList{"Frm_VerInfo", "Frm_Image"}));
}

struct CommandCase {
    int index;
    // An empty string means none expected; the check tests the first character, *c.call.
    const char* call;    // what the page view was asked, or ""
    const char* opened;  // which window opened, or ""
};

TEST_F(BrowserFixture, EachButtonRunsItsCommandOnceTheLoadIsComplete) {
    Frm_Browser* w = start();
    // Indexes 6 and 7 are not listed; Cmd[7] is one of the controls moved out of sight at
    // start-up.
    const CommandCase cases[] = {
        {0, "GoBack", ""},
        {1, "GoForward", ""},
        {2, "Navigate:torimo://home", ""},
        {3, "GoSearch", ""},
        {4, "Refresh", ""},
        {5, "Stop", ""},
        {8, "", "Sub_Save"},
        {9, "", "Frm_MSave"},
        {10, "", "Frm_GV"},
        {11, "", "Frm_InterD"},
        {12, "", "Frm_Okiniiri"},
        {13, "Navigate:https://www.chromium.org/getting-involved/download-chromium/", ""},
        {14, "", "Frm_Image"},
    };
    for (const auto& c : cases) {
        // Each click follows a finished load, so AddressEdited is empty and the button runs its
        // command instead of navigating to the typed text.
        view(w)->finishLoad("http://page/", "Page");
        view(w)->calls.clear();
        opened.clear();
        w->Cmd_Click(c.index);
        EXPECT_EQ(view(w)->calls, *c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList{}) << c.index;
        EXPECT_EQ(opened, *c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList{}) << c.index;
    }
}

TEST_F(BrowserFixture, StopSetsTheFlagAndTheSequentialCaptureBecomesTheCaptureWindow) {
    Frm_Browser* w = start();
    view(w)->finishLoad("http://page/", "Page");
    w->Cmd_Click(5);
    // Stop sets StopFlag to "1" and turns the busy timer off, while the caption keeps the page
    // title.
    EXPECT_EQ(program.StopFlag, "1");
    EXPECT_FALSE(w->timTimer->Enabled());
    EXPECT_EQ(w->windowTitle(), "Page");
    w->Cmd_Click(9);
    EXPECT_EQ(program.CaptureForm.data(), program.loadedForm("Frm_MSave"));
    // The favourites window receives the page's title and address.
    w->Cmd_Click(12);
    QWidget* fav = program.loadedForm("Frm_Okiniiri");
    ASSERT_NE(fav, nullptr);
    EXPECT_EQ(fav->findChild<QLineEdit*>("Txt_LocationName")->text(), "Page");
    EXPECT_EQ(fav->findChild<QLineEdit*>("Txt_LocationURL")->text(), "http://page/");
}

TEST_F(BrowserFixture, EnterNavigatesTheTextUnchanged) {
    Frm_Browser* w = start();
    view(w)->calls.clear();
    w->Txt_Address->setText("  www.example.jp ");
    QTest::keyClick(w->Txt_Address, Qt::Key_Return);
    // The text is navigated with its spaces untouched; Enter clears AddressEdited, and an empty
    // box navigates with an empty address ("Navigate:").
    EXPECT_EQ(view(w)->calls, QStringList{"Navigate:  www.example.jp "});
    EXPECT_TRUE(w->AddressEdited.isEmpty());
    view(w)->calls.clear();
    w->Txt_Address->clear();
    QTest::keyClick(w->Txt_Address, Qt::Key_Return);
    EXPECT_EQ(view(w)->calls, QStringList{"Navigate:"});
}

TEST_F(BrowserFixture, ChoosingAHistoryEntryNavigatesItsAddressPart) {
    Frm_Browser* w = start();
    view(w)->finishLoad("http://a/b (c)/x.html", "Title (1)");
    view(w)->calls.clear();
    // History entries read "address (title)", and here both the address and the title hold
    // parentheses.
    ASSERT_EQ(w->Cbo_Address->itemText(0), "http://a/b (c)/x.html (Title (1))");
    w->Cbo_Address->setCurrentIndex(0);
    emit w->Cbo_Address->activated(0);
    EXPECT_EQ(view(w)->calls, QStringList{"Navigate:http://a/b"});
    EXPECT_EQ(w->Txt_Address->text(), "http://a/b");
}

TEST_F(BrowserFixture, HistoryRunsTwiceAndReadsBack) {
    {
        Frm_Browser* w = start();
        view(w)->finishLoad("torimo://home/", "Torimo");
        view(w)->finishLoad("http://a/", "A");
        view(w)->finishLoad("http://b/", "B");
        // A revisited address keeps its place: B stays newest, and A is not moved up.
        view(w)->finishLoad("http://a/", "A");  // visited again: does not move
        w->close();
        QCoreApplication::processEvents();
    }
    // Newest first; the last line is the bare starting address that start() placed in the list.
    EXPECT_EQ(History::read(), (QStringList{"http://b/ (B)", "http://a/ (A)", "torimo://home/ (Torimo)",
                                            "torimo://home/"}));
    {
        Frm_Browser* w = start();
        // Five items: the four lines read back from the file, plus the starting address added
        // after them.
        EXPECT_EQ(w->Cbo_Address->count(), 5);  // four read, the starting address appended
        view(w)->finishLoad("http://c/", QString::fromUtf8("日本語"));
        w->close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(History::read(), (QStringList{QString::fromUtf8("http://c/ (日本語)"), "http://b/ (B)",
                                            "http://a/ (A)", "torimo://home/ (Torimo)", "torimo://home/"}));
    QFile f(History::filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file holds the title as the exact bytes shown, and History::read() above turns them back
    // into the same text; every line ends in CRLF.
    EXPECT_TRUE(bytes.startsWith(QByteArray("http://c/ (\x93\xfa\x96\x7b\x8c\xea)\r\n")));
    // Five CRLFs for five lines shows that the last line is terminated too.
    EXPECT_EQ(bytes.count("\r\n"), 5);
}

TEST_F(BrowserFixture, ClosingAfterManyVisitsWritesAHundred) {
    Frm_Browser* w = start();
    for (int i = 0; i < 150; ++i) view(w)->finishLoad(QStringLiteral("http://h/%1").arg(i), "t");
    w->close();
    QCoreApplication::processEvents();
    const QStringList lines = History::read();
    // Only the newest 100 are written, so the list runs from 149 down to 50 (149 − 99 = 50).
    ASSERT_EQ(lines.size(), 100);
    EXPECT_EQ(lines.first(), "http://h/149 (t)");
    EXPECT_EQ(lines.last(), "http://h/50 (t)");
}

TEST_F(BrowserFixture, ClearingTheHistoryAsksFirst) {
    Frm_Browser* w = start();
    view(w)->finishLoad("http://a/", "A");
    view(w)->finishLoad("http://b/", "B");
    // The edit text chooses the entry that survives a confirmed clear.
    w->Cbo_Address->setEditText("http://b/ (B)");

    // First answer No: the question is asked once, with the title and Yes/No-exclamation style
    // checked below, and all three items (start address, A, B) remain.
    responder.answerMsgBox(vbNo);
    w->Menu_Rclear->trigger();
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].prompt, QString::fromUtf8("アドレスの履歴をクリアーしてもよろしいですか？"));
    EXPECT_EQ(responder.questions()[0].title, QString::fromUtf8("アドレスの履歴をクリアー"));
    EXPECT_EQ(responder.questions()[0].style, vbYesNo | vbExclamation);
    EXPECT_EQ(w->Cbo_Address->count(), 3);

    view(w)->calls.clear();
    // Answering Yes leaves only the edit text's entry and navigates its address part.
    responder.answerMsgBox(vbYes);
    w->Menu_Rclear->trigger();
    ASSERT_EQ(w->Cbo_Address->count(), 1);
    EXPECT_EQ(w->Cbo_Address->itemText(0), "http://b/ (B)");
    EXPECT_EQ(view(w)->calls, QStringList{"Navigate:http://b/"});
}

TEST_F(BrowserFixture, ProgressDisplay) {
    Frm_Browser* w = start();
    // Sub_PSENT(50, "1") shows " 50%" in both labels and sets the bar to half of PBar's width;
    // with an empty second argument the labels clear but the bar keeps its width.
    w->Sub_PSENT(50, "1");
    EXPECT_EQ(w->Lbl_P1->text(), " 50%");
    EXPECT_EQ(w->Lbl_P2->text(), " 50%");
    EXPECT_EQ(w->Pic_P1->width(), w->PBar->width() / 2);
    w->Sub_PSENT(50, "");
    EXPECT_TRUE(w->Lbl_P1->text().isEmpty());
    EXPECT_TRUE(w->Lbl_P2->text().isEmpty());
    EXPECT_EQ(w->Pic_P1->width(), w->PBar->width() / 2);
    w->Sub_PSENT(QVariant(), "1");
    // A null QVariant counts as 0 and shows " 0%".
    EXPECT_EQ(w->Lbl_P1->text(), " 0%");
}

TEST_F(BrowserFixture, BusyTimerShowsWorkingThenThePageTitle) {
    Frm_Browser* w = start();
    // While the fake reports busy, the timer sets the "working" caption within two seconds; once
    // busy ends, the timer turns itself off and the caption becomes the location name.
    view(w)->busy = true;
    ASSERT_TRUE(waitUntil([&] { return w->windowTitle() == QString::fromUtf8("作業中..."); }, 2000));
    view(w)->setLocation("http://x/", "Done");
    view(w)->busy = false;
    ASSERT_TRUE(waitUntil([&] { return !w->timTimer->Enabled(); }, 2000));
    EXPECT_EQ(w->windowTitle(), "Done");
}

TEST_F(BrowserFixture, HoverColoursTheButtonUnderThePointer) {
    Frm_Browser* w = start();
    // Hovering colours a button (0, 255, 255); moving to another button colours that one and takes
    // the colour off the previous one.
    w->Cmd_MouseMove(3);
    EXPECT_EQ(w->Cmd[3]->palette().color(QPalette::Button), QColor(0, 255, 255));
    w->Cmd_MouseMove(4);
    EXPECT_EQ(w->Cmd[4]->palette().color(QPalette::Button), QColor(0, 255, 255));
    EXPECT_NE(w->Cmd[3]->palette().color(QPalette::Button), QColor(0, 255, 255));
}

TEST_F(BrowserFixture, FavouritesMenuListsEntriesFolderByFolder) {
    // Entries sit at scattered indexes; folder 7 has no name, so its entry must not appear.
    program.loadFavourites = [](FavouritesStore& s) {
        s.FolderName[0] = "A";
        s.FolderEntry[0][0] = "one (http://1/)";
        s.FolderEntry[0][5] = "two & more (http://2/)";
        s.FolderName[3] = "B";
        s.FolderEntry[3][1] = "three (http://3/)";
        s.FolderEntry[7][0] = "orphan (http://no-folder/)";  // folder 7 has no name
    };
    Frm_Browser* w = start();
    QStringList captions;
    for (QAction* a : w->Menu_ok->actions()) captions << a->text();
    // Entries follow folder order and index order, skipping gaps. A "&" in the entry's text
    // appears doubled, since a single "&" in an action's text marks a shortcut letter.
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("お気に入りの追加・編集"), "", "one (http://1/)",
                                     "two && more (http://2/)", "three (http://3/)"}));
}

struct FavouriteCase {
    const char* entry;
    const char* navigated;  // the page view's call, or "" for none
};

TEST_F(BrowserFixture, ChoosingAFavouritesMenuItemOpensItsAddress) {
    const FavouriteCase cases[] = {
        {"one (http://1/)", "Navigate:http://1/"},
        {"a & b (http://2/?x=1&y=2)", "Navigate:http://2/?x=1&y=2"},
        {"(nested (http://3/) tail)", "Navigate:nested (http://3/"},
        {"no parentheses http://4/", ""},
        {"unclosed (http://5/", ""},
        {"()", "Navigate:"},
    };
    program.loadFavourites = [&cases](FavouritesStore& s) {
        s.FolderName[0] = "A";
        for (int i = 0; i < int(std::size(cases)); ++i) s.FolderEntry[0][i] = QString::fromUtf8(cases[i].entry);
    };
    Frm_Browser* w = start();
    view(w)->finishLoad("http://page/", "Page");
    // Menu_o holds one item before the entries, so entry i is Menu_o[i + 1].
    ASSERT_EQ(w->Menu_o.size(), int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        view(w)->calls.clear();
        w->Menu_o[i + 1]->trigger();
        const QString want = QString::fromUtf8(cases[i].navigated);
        EXPECT_EQ(view(w)->calls, want.isEmpty() ? QStringList{} : QStringList{want}) << cases[i].entry;
    }
    // An edited address box does not turn a favourite into a re-navigation.
    w->Txt_Address->setText("http://typed/");
    view(w)->calls.clear();
    w->Menu_o[1]->trigger();
    // Unlike the buttons, a favourite navigates its own address even while AddressEdited is set.
    EXPECT_EQ(view(w)->calls, QStringList{"Navigate:http://1/"});
}

TEST_F(BrowserFixture, FavouritesMenuFollowsTheStoreWhenItIsSaved) {
    program.loadFavourites = [](FavouritesStore& s) {
        s.FolderName[0] = "A";
        s.FolderEntry[0][0] = "one (http://1/)";
    };
    Frm_Browser* w = start();
    view(w)->finishLoad("http://page/", "Page");
    // The store is edited in place; the menu keeps its old items until favouritesSaved is emitted.
    program.Favourites.FolderEntry[0][0] = "renamed (http://r/)";
    program.Favourites.FolderEntry[0][1] = "two (http://2/)";
    program.Favourites.FolderName[1] = "B";
    program.Favourites.FolderEntry[1][0] = "three (http://3/)";
    // Editing the store alone does not touch the menu; saving does.
    ASSERT_EQ(w->Menu_o.size(), 2);
    EXPECT_EQ(w->Menu_o[1]->text(), "one (http://1/)");
    emit program.favouritesSaved();
    QStringList captions;
    for (QAction* a : w->Menu_ok->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("お気に入りの追加・編集"), "", "renamed (http://r/)",
                                     "two (http://2/)", "three (http://3/)"}));
    ASSERT_EQ(w->Menu_o.size(), 4);
    view(w)->calls.clear();
    w->Menu_o[3]->trigger();
    EXPECT_EQ(view(w)->calls, QStringList{"Navigate:http://3/"});

    // Everything removed: the edit item and the separator stay.
    program.Favourites.clear();
    emit program.favouritesSaved();
    EXPECT_EQ(w->Menu_ok->actions().size(), 2);
    EXPECT_EQ(w->Menu_o.size(), 1);
}

// One step of a page load as the page view reports it, and what the
// progress display shows afterwards.
struct LoadStep {
    // `value` is a percentage for Progress and ScanShows; for ScanEnds, 0 means a finished scan
    // and -1 a stopped one. The other kinds ignore it.
    enum Kind { Begin, Progress, Complete, StopButton, ScanStarts, ScanShows, ScanEnds } kind;
    int value;
    const char* caption;  // Lbl_P1 afterwards
    // Checked as int(width / 100.0 * PBar width), so with a PBar 301 pixels wide, 65 gives
    // int(195.65) = 195.
    int width;            // Pic_P1 width in percent of PBar afterwards
};

TEST_F(BrowserFixture, PageLoadDrivesTheProgressDisplay) {
    using K = LoadStep;
    const std::vector<std::vector<LoadStep>> runs = {
        // A load from start to end.
        {{K::Begin, 0, " 0%", 0}, {K::Progress, 10, " 10%", 10}, {K::Progress, 65, " 65%", 65},
         {K::Progress, 100, " 100%", 100}, {K::Complete, 0, "", 0}},
        // The stop button ends it; a late report changes nothing.
        {{K::Begin, 0, " 0%", 0}, {K::Progress, 40, " 40%", 40}, {K::StopButton, 0, "", 0},
         {K::Progress, 90, "", 0}, {K::Complete, 0, "", 0}},
        // A scan starting during a load takes the display over; the load's
        // reports and its end leave the scan's progress alone.
        {{K::Begin, 0, " 0%", 0}, {K::Progress, 30, " 30%", 30}, {K::ScanStarts, 0, "", 0},
         {K::Progress, 70, "", 0}, {K::ScanShows, 50, " 50%", 50}, {K::Progress, 80, " 50%", 50},
         {K::Complete, 0, " 50%", 50}, {K::ScanShows, 100, " 100%", 100}, {K::ScanEnds, 0, "", 0}},
        // A load started during a scan shows nothing until the scan is over.
        {{K::ScanStarts, 0, "", 0}, {K::ScanShows, 20, " 20%", 20}, {K::Begin, 0, " 20%", 20},
         {K::Progress, 45, " 20%", 20}, {K::ScanEnds, 0, "", 0}, {K::Progress, 60, " 60%", 60},
         {K::Complete, 0, "", 0}},
        // A stopped scan leaves its progress; the next load takes over and clears it at its end.
        {{K::ScanStarts, 0, "", 0}, {K::ScanShows, 50, " 50%", 50}, {K::StopButton, 0, " 50%", 50},
         {K::ScanEnds, -1, " 50%", 50}, {K::Begin, 0, " 0%", 0}, {K::Complete, 0, "", 0}},
        // Reports out of range are held to 0..100.
        {{K::Begin, 0, " 0%", 0}, {K::Progress, 130, " 100%", 100}, {K::Progress, -5, " 0%", 0},
         {K::Complete, 0, "", 0}},
    };
    Frm_Browser* w = start();
    // Every run starts from a finished load and a display cleared by Sub_PSENT(0, QString()), so
    // runs do not leak state into one another.
    for (size_t r = 0; r < runs.size(); ++r) {
        view(w)->finishLoad("http://page/", "Page");
        ASSERT_TRUE(w->AddressEdited.isEmpty());
        w->Sub_PSENT(0, QString());
        // A scan lasts from the moment the ScanScope is created until reset() destroys it.
        std::unique_ptr<Program::ScanScope> scan;
        for (size_t i = 0; i < runs[r].size(); ++i) {
            const LoadStep& step = runs[r][i];
            switch (step.kind) {
                case K::Begin: view(w)->beginLoad(); break;
                case K::Progress: view(w)->progress(step.value); break;
                case K::Complete: view(w)->finishLoad("http://page/", "Page"); break;
                case K::StopButton: w->Cmd_Click(5); break;
                case K::ScanStarts: scan = std::make_unique<Program::ScanScope>(program); break;
                case K::ScanShows: w->Sub_PSENT(step.value, "1"); break;
                case K::ScanEnds:
                    // A finished scan resets the display itself; a stopped one (-1) leaves it.
                    if (step.value == 0) w->Sub_PSENT(0, QString());
                    scan.reset();
                    break;
            }
            EXPECT_EQ(w->Lbl_P1->text(), QString::fromUtf8(step.caption)) << "run " << r << " step " << i;
            EXPECT_EQ(w->Lbl_P2->text(), QString::fromUtf8(step.caption)) << "run " << r << " step " << i;
            EXPECT_EQ(w->Pic_P1->width(), int(step.width / 100.0 * w->PBar->width())) << "run " << r << " step " << i;
        }
    }
}

TEST_F(BrowserFixture, NarrowWindowKeepsTheAddressWidths) {
    Frm_Browser* w = start();
    // Leaving the maximized state lets resize() take effect.
    w->showNormal();
    w->resize(900, 500);
    QCoreApplication::processEvents();
    const int combo = w->Cbo_Address->width();
    const int text = w->Txt_Address->width();
    // The address text ends where the history arrow begins (at least 290
    // twips, the Windows arrow, before the box's end).
    EXPECT_EQ(text, w->historyArrowLeft());
    // Compares the address text's width with the combo's width less twips(290), both in the same
    // units.
    EXPECT_LE(text, combo - twips(290));
    // Below the window's minimum, neither box may shrink from its width at 900 pixels.
    w->resize(120, 500);  // narrower than 2185 twips
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Cbo_Address->width(), combo);
    EXPECT_EQ(w->Txt_Address->width(), text);
}

TEST_F(BrowserFixture, BrowserKeysDoWhatTheButtonsDo) {
    Frm_Browser* w = start();
    w->activateWindow();
    // Key shortcuts reach the window only once it is active, so the test waits for that first.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == w; }, 5000));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call;
        const char* opened;
    } cases[] = {
        {Qt::Key_Left, Qt::AltModifier, "GoBack", ""},
        {Qt::Key_Right, Qt::AltModifier, "GoForward", ""},
        {Qt::Key_F5, Qt::NoModifier, "Refresh", ""},
        {Qt::Key_R, Qt::ControlModifier, "Refresh", ""},
        {Qt::Key_Escape, Qt::NoModifier, "Stop", ""},
        {Qt::Key_Home, Qt::AltModifier, "Navigate:torimo://home", ""},
        {Qt::Key_D, Qt::ControlModifier, "", "Frm_Okiniiri"},
    };
    for (const auto& c : cases) {
        view(w)->finishLoad("http://page/", "Page");
        // Keys work from the page as from the address box, even after the
        // address was typed in (the buttons would navigate it instead).
        for (QWidget* from : {static_cast<QWidget*>(w->brwWebBrowser), static_cast<QWidget*>(w->Txt_Address)}) {
            w->Txt_Address->setText("typed");
            view(w)->calls.clear();
            opened.clear();
            from->setFocus();
            QTest::keyClick(from, c.key, c.modifiers);
            EXPECT_EQ(view(w)->calls, *c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList{})
                << c.key << " from " << from->objectName().toStdString();
            EXPECT_EQ(opened, *c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList{}) << c.key;
            delete program.loadedForm("Frm_Okiniiri");
        }
    }
    // Escape, pressed from both places, left the stop flag set.
    EXPECT_EQ(program.StopFlag, "1");

    // Ctrl+L and F6 put the caret in the address box with its text selected.
    for (const auto& keys : {std::pair{Qt::Key_L, Qt::KeyboardModifiers(Qt::ControlModifier)},
                             std::pair{Qt::Key_F6, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        w->Txt_Address->setText("http://page/");
        // Deselecting first shows that the selection checked afterwards comes from the key.
        w->Txt_Address->deselect();
        w->brwWebBrowser->setFocus();
        QTest::keyClick(w->brwWebBrowser, keys.first, keys.second);
        EXPECT_TRUE(w->Txt_Address->hasFocus()) << keys.first;
        EXPECT_EQ(w->Txt_Address->selectedText(), "http://page/") << keys.first;
    }
}

TEST_F(BrowserFixture, HistoryArrowIsWholeAndOpensTheListAtEveryWidth) {
    Frm_Browser* w = start();
    view(w)->finishLoad("http://a/", "A");
    view(w)->finishLoad("http://b/", "B");
    w->showNormal();
    for (int width : {800, 1280, 1920, 400}) {
        w->resize(width, 700);
        QCoreApplication::processEvents();
        // A style option like the editable combo's, so the style reports where it draws the arrow.
        QStyleOptionComboBox option;
        option.initFrom(w->Cbo_Address);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        const QRect arrow = w->Cbo_Address->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                   QStyle::SC_ComboBoxArrow, w->Cbo_Address);
        ASSERT_TRUE(arrow.isValid()) << width;
        // Every corner of the arrow is the history box's own, not the
        // progress frame's nor the address text's.
        for (const QPoint corner : {arrow.topLeft(), arrow.topRight(), arrow.bottomLeft(), arrow.bottomRight(),
                                    arrow.center()}) {
            const QPoint inWindow = w->Cbo_Address->mapTo(w, corner);
            // childAt returns the topmost child under the point; only the combo itself counts, so
            // any overlapping widget at a corner fails.
            QWidget* hit = w->childAt(inWindow);
            EXPECT_EQ(hit, w->Cbo_Address) << width << " at " << inWindow.x() << "," << inWindow.y() << ": "
                                           << (hit ? hit->objectName().toStdString() : "nothing");
        }
        // At 400 pixels the box and the progress bar are allowed to overlap; only the wider sizes
        // check that they don't.
        if (width != 400) {
            const QRect box(w->Cbo_Address->mapTo(w, QPoint(0, 0)), w->Cbo_Address->size());
            const QRect bar(w->PBar->mapTo(w, QPoint(0, 0)), w->PBar->size());
            EXPECT_FALSE(box.intersects(bar)) << width;
        }
        // A click at the arrow's centre must open the list, which is hidden again before the next
        // width.
        QTest::mouseClick(w->Cbo_Address, Qt::LeftButton, {}, arrow.center());
        ASSERT_TRUE(waitUntil([&] { return w->Cbo_Address->view()->isVisible(); }, 2000)) << width;
        w->Cbo_Address->hidePopup();
        ASSERT_TRUE(waitUntil([&] { return !w->Cbo_Address->view()->isVisible(); }, 2000));
    }

    // The keys that open a drop-down list, pressed in the address box.
    for (const auto& keys : {std::pair{Qt::Key_Down, Qt::KeyboardModifiers(Qt::AltModifier)},
                             std::pair{Qt::Key_F4, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        w->Txt_Address->setFocus();
        // Alt+Down and F4 in the address box open the history list, just as a click on the arrow
        // does.
        QTest::keyClick(w->Txt_Address, keys.first, keys.second);
        EXPECT_TRUE(waitUntil([&] { return w->Cbo_Address->view()->isVisible(); }, 2000)) << keys.first;
        w->Cbo_Address->hidePopup();
        ASSERT_TRUE(waitUntil([&] { return !w->Cbo_Address->view()->isVisible(); }, 2000));
    }
}

}  // namespace
