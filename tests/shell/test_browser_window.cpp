#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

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
        program.Sub_Save = [this] { opened << "Sub_Save"; };
    }

    Frm_Browser* start() {
        auto* w = dynamic_cast<Frm_Browser*>(program.browser());
        w->Show();
        return w;
    }
    FakePageView* view(Frm_Browser* w) { return static_cast<FakePageView*>(w->brwWebBrowser); }
};

TEST_F(BrowserFixture, StartUpNavigatesHomeAndHidesWhatIsNotShown) {
    Frm_Browser* w = start();
    EXPECT_EQ(view(w)->calls, QStringList{"Navigate:torimo://home/"});
    EXPECT_EQ(w->Txt_Address->text(), "torimo://home/");
    EXPECT_EQ(w->Cbo_Address->count(), 1);
    EXPECT_EQ(w->Cbo_Address->itemText(0), "torimo://home/");
    EXPECT_EQ(w->AddressEdited, "1");
    EXPECT_TRUE(program.StopFlag.isEmpty());
    EXPECT_TRUE(w->Lbl_P1->text().isEmpty());
    EXPECT_TRUE(w->Lbl_P2->text().isEmpty());
    EXPECT_EQ(w->Pic_P1->width(), 0);
    for (QWidget* hidden : {static_cast<QWidget*>(w->Cmd[7]), static_cast<QWidget*>(w->Cmd_Source),
                            static_cast<QWidget*>(w->Lst_URL), static_cast<QWidget*>(w->Cbo_Address2)})
        EXPECT_EQ(hidden->y(), twips(60000)) << hidden->objectName().toStdString();
    EXPECT_FALSE(w->Menu_Mail->isVisible());
    EXPECT_FALSE(w->Menu_Kankyou->isVisible());
    EXPECT_TRUE(w->timTimer->Enabled());
    EXPECT_TRUE(w->isMaximized());
    // With an empty store: only the edit item and the separator.
    EXPECT_EQ(w->Menu_ok->actions().size(), 2);
}

TEST_F(BrowserFixture, EditedAddressMakesEveryDispatchedCommandNavigateOnly) {
    Frm_Browser* w = start();
    view(w)->finishLoad("torimo://home/", "Home");
    ASSERT_TRUE(w->AddressEdited.isEmpty());

    QList<QAction*> menuItems{w->Menu_open, w->Menu_Save, w->Menu_Syori_1, w->Menu_Syori_2,
                              w->Menu_Syori_3, w->Menu_Syori_4, w->Menu_Okiniiri};
    for (int i = 0; i < Frm_Browser::kButtons + menuItems.size(); ++i) {
        view(w)->calls.clear();
        w->Txt_Address->setText(QStringLiteral("http://typed/%1").arg(i));
        ASSERT_EQ(w->AddressEdited, "1");
        if (i < Frm_Browser::kButtons) {
            w->Cmd_Click(i);
        } else {
            menuItems[i - Frm_Browser::kButtons]->trigger();
        }
        EXPECT_EQ(view(w)->calls, QStringList{QStringLiteral("Navigate:http://typed/%1").arg(i)}) << i;
        EXPECT_EQ(w->AddressEdited, "1");
    }
    EXPECT_TRUE(opened.isEmpty()) << opened.join(",").toStdString();
    EXPECT_TRUE(program.StopFlag.isEmpty());

    // Items outside the dispatch keep working while the address is edited.
    w->Menu_Ver->trigger();
    w->Menu_GV->trigger();
    EXPECT_EQ(opened, (QStringList{"Frm_VerInfo", "Frm_Image"}));
}

struct CommandCase {
    int index;
    const char* call;    // what the page view was asked, or ""
    const char* opened;  // which window opened, or ""
};

TEST_F(BrowserFixture, EachButtonRunsItsCommandOnceTheLoadIsComplete) {
    Frm_Browser* w = start();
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
        view(w)->finishLoad("http://a/", "A");  // visited again: does not move
        w->close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(History::read(), (QStringList{"http://b/ (B)", "http://a/ (A)", "torimo://home/ (Torimo)",
                                            "torimo://home/"}));
    {
        Frm_Browser* w = start();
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
    EXPECT_TRUE(bytes.startsWith(QByteArray("http://c/ (\x93\xfa\x96\x7b\x8c\xea)\r\n")));
    EXPECT_EQ(bytes.count("\r\n"), 5);
}

TEST_F(BrowserFixture, ClosingAfterManyVisitsWritesAHundred) {
    Frm_Browser* w = start();
    for (int i = 0; i < 150; ++i) view(w)->finishLoad(QStringLiteral("http://h/%1").arg(i), "t");
    w->close();
    QCoreApplication::processEvents();
    const QStringList lines = History::read();
    ASSERT_EQ(lines.size(), 100);
    EXPECT_EQ(lines.first(), "http://h/149 (t)");
    EXPECT_EQ(lines.last(), "http://h/50 (t)");
}

TEST_F(BrowserFixture, ClearingTheHistoryAsksFirst) {
    Frm_Browser* w = start();
    view(w)->finishLoad("http://a/", "A");
    view(w)->finishLoad("http://b/", "B");
    w->Cbo_Address->setEditText("http://b/ (B)");

    responder.answerMsgBox(vbNo);
    w->Menu_Rclear->trigger();
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].prompt, QString::fromUtf8("アドレスの履歴をクリアーしてもよろしいですか？"));
    EXPECT_EQ(responder.questions()[0].title, QString::fromUtf8("アドレスの履歴をクリアー"));
    EXPECT_EQ(responder.questions()[0].style, vbYesNo | vbExclamation);
    EXPECT_EQ(w->Cbo_Address->count(), 3);

    view(w)->calls.clear();
    responder.answerMsgBox(vbYes);
    w->Menu_Rclear->trigger();
    ASSERT_EQ(w->Cbo_Address->count(), 1);
    EXPECT_EQ(w->Cbo_Address->itemText(0), "http://b/ (B)");
    EXPECT_EQ(view(w)->calls, QStringList{"Navigate:http://b/"});
}

TEST_F(BrowserFixture, ProgressDisplay) {
    Frm_Browser* w = start();
    w->Sub_PSENT(50, "1");
    EXPECT_EQ(w->Lbl_P1->text(), " 50%");
    EXPECT_EQ(w->Lbl_P2->text(), " 50%");
    EXPECT_EQ(w->Pic_P1->width(), w->PBar->width() / 2);
    w->Sub_PSENT(50, "");
    EXPECT_TRUE(w->Lbl_P1->text().isEmpty());
    EXPECT_TRUE(w->Lbl_P2->text().isEmpty());
    EXPECT_EQ(w->Pic_P1->width(), w->PBar->width() / 2);
    w->Sub_PSENT(QVariant(), "1");
    EXPECT_EQ(w->Lbl_P1->text(), " 0%");
}

TEST_F(BrowserFixture, BusyTimerShowsWorkingThenThePageTitle) {
    Frm_Browser* w = start();
    view(w)->busy = true;
    ASSERT_TRUE(waitUntil([&] { return w->windowTitle() == QString::fromUtf8("作業中..."); }, 2000));
    view(w)->setLocation("http://x/", "Done");
    view(w)->busy = false;
    ASSERT_TRUE(waitUntil([&] { return !w->timTimer->Enabled(); }, 2000));
    EXPECT_EQ(w->windowTitle(), "Done");
}

TEST_F(BrowserFixture, HoverColoursTheButtonUnderThePointer) {
    Frm_Browser* w = start();
    w->Cmd_MouseMove(3);
    EXPECT_EQ(w->Cmd[3]->palette().color(QPalette::Button), QColor(0, 255, 255));
    w->Cmd_MouseMove(4);
    EXPECT_EQ(w->Cmd[4]->palette().color(QPalette::Button), QColor(0, 255, 255));
    EXPECT_NE(w->Cmd[3]->palette().color(QPalette::Button), QColor(0, 255, 255));
}

TEST_F(BrowserFixture, FavouritesMenuListsEntriesFolderByFolder) {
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
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("お気に入りの追加・編集"), "", "one (http://1/)",
                                     "two && more (http://2/)", "three (http://3/)"}));
}

TEST_F(BrowserFixture, NarrowWindowKeepsTheAddressWidths) {
    Frm_Browser* w = start();
    w->showNormal();
    w->resize(900, 500);
    QCoreApplication::processEvents();
    const int combo = w->Cbo_Address->width();
    const int text = w->Txt_Address->width();
    EXPECT_EQ(text, combo - twips(290));
    w->resize(120, 500);  // narrower than 2185 twips
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Cbo_Address->width(), combo);
    EXPECT_EQ(w->Txt_Address->width(), text);
}

}  // namespace
