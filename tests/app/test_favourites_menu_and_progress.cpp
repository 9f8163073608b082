#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <chrono>
#include <string>
#include <thread>

#include "../../src/capture/forms.h"
#include "../../src/favourites/forms.h"
#include "../../src/shell/forms.h"
#include "fakes.h"
#include "frm_browser.h"
#include "frm_okiniiri.h"
#include "gui.h"
#include "pageview.h"
#include "responder.h"
#include "test_server.h"

// The main window with the windows it works with here (favourites, capture),
// the real page view and a loopback server.
namespace {

struct MainWindowAtWork : ::testing::Test {
    ScriptedResponder responder;
    TestHttpServer server;
    Program program;
    Frm_Browser* main = nullptr;

    void SetUp() override {
        // Two pages for the scanner, each answering after 400 ms, so that
        // each of the scan's figures stays on the display for a while.
        auto slowHtml = [](const std::string& html) {
            return [html](const httplib::Request&, httplib::Response& res) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                res.set_content(html, "text/html");
            };
        };
        server.server().Get("/scan/start.html",
                            slowHtml("<html><head><title>scan start</title></head><body><img src=\"a.gif\">"
                                     "<a href=\"next.html\">next</a></body></html>"));
        server.server().Get("/scan/next.html",
                            slowHtml("<html><head><title>scan next</title></head><body><img src=\"b.gif\"></body></html>"));
        server.start();
        registerShellForms(program);
        registerCaptureForms(program);
        registerFavouritesForms(program);
        main = dynamic_cast<Frm_Browser*>(program.browser());
        ASSERT_NE(main, nullptr);
        main->Show();
        ASSERT_TRUE(waitUntil([&] {
            return !main->brwWebBrowser->Busy() && main->AddressEdited.isEmpty() &&
                   main->brwWebBrowser->LocationURL() == "torimo://home/";
        }, 30000));
    }

    static QStringList menuCaptions(const Frm_Browser* w) {
        QStringList captions;
        for (QAction* a : w->Menu_ok->actions()) captions << a->text();
        return captions;
    }
};

TEST_F(MainWindowAtWork, FavouritesMenuFollowsTheWindowAndOpensItsEntries) {
    // Seven default entries under the separator at first.
    ASSERT_EQ(main->Menu_o.size(), 1 + 7);
    const QString page = server.qurl("/slowpage?parts=1");

    main->Cmd_Click(12);
    auto* fav = program.formAs<Frm_Okiniiri>("Frm_Okiniiri");
    ASSERT_NE(fav, nullptr);
    // A new folder with the loopback page in it.
    responder.answerInput(QString::fromUtf8("テスト用"));
    fav->Cmd_FAdd_Click();
    const int added = fav->List1->count() - 1;
    fav->List1->setCurrentRow(added);
    fav->Txt_LocationName->setText(QString::fromUtf8("ゆっくり"));
    fav->Txt_LocationURL->setText(page);
    fav->Cmd_Add_Click();
    // Folder 1: its first entry edited, its second deleted.
    fav->List1->setCurrentRow(1);
    ASSERT_GE(fav->List2->count(), 2);
    fav->List2->setCurrentRow(0);
    responder.answerInput(QString::fromUtf8("名前を変えた (http://renamed.example/)"));
    fav->Cmd_URL_Edit_Click();
    fav->List2->setCurrentRow(1);
    responder.answerMsgBox(vbYes);
    fav->Cmd_URL_Del_Click();
    // Folder 0 renamed, then folder 2 deleted with its entry.
    fav->List1->setCurrentRow(0);
    responder.answerInput(QString::fromUtf8("改名フォルダー"));
    fav->Cmd_FEdit_Click();
    fav->List1->setCurrentRow(2);
    ASSERT_EQ(fav->List2->count(), 1);
    responder.answerMsgBox(vbYes);
    fav->Cmd_FDel_Click();
    // Nothing of this reaches the menu before the window has saved.
    EXPECT_EQ(main->Menu_o.size(), 1 + 7);
    fav->Cmd_Return_Click();
    QCoreApplication::processEvents();

    // The menu now lists what a fresh start reads from the saved files.
    QStringList fresh;
    {
        FakeFactories fakes;
        Program second;
        registerShellForms(second);
        registerFavouritesForms(second);
        auto* w = dynamic_cast<Frm_Browser*>(second.browser());
        ASSERT_NE(w, nullptr);
        fresh = menuCaptions(w);
    }
    EXPECT_EQ(menuCaptions(main), fresh);
    const QString entry = QString::fromUtf8("ゆっくり(") + page + ")";
    EXPECT_TRUE(fresh.contains(entry)) << fresh.join(" | ").toStdString();
    EXPECT_TRUE(fresh.contains(QString::fromUtf8("名前を変えた (http://renamed.example/)")));
    EXPECT_NE(fresh.size(), 2 + 7);

    // Choosing the entry opens the page in the page view.
    QAction* item = nullptr;
    for (QAction* a : main->Menu_o)
        if (a->text() == entry) item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return !main->brwWebBrowser->Busy() && main->brwWebBrowser->LocationURL() == page;
    }, 20000)) << main->brwWebBrowser->LocationURL().toStdString();
    EXPECT_EQ(main->brwWebBrowser->LocationName(), "slow page");
}

TEST_F(MainWindowAtWork, DuringAScanTheProgressDisplayIsTheScans) {
    // The page to scan is the one in the address box.
    main->brwWebBrowser->Navigate(server.qurl("/scan/start.html"));
    ASSERT_TRUE(waitUntil([&] {
        return !main->brwWebBrowser->Busy() && main->AddressEdited.isEmpty() &&
               main->addressText() == server.qurl("/scan/start.html");
    }, 20000));

    // Another page that loads for two seconds; its load shows its progress.
    main->brwWebBrowser->Navigate(server.qurl("/slowpage?parts=8&ms=300"));
    ASSERT_TRUE(waitUntil([&] {
        const QString t = main->Lbl_P1->text();
        return main->brwWebBrowser->Busy() && !t.isEmpty() && t != " 0%";
    }, 20000)) << main->Lbl_P1->text().toStdString();
    const QString loadShown = main->Lbl_P1->text();

    // 自動取込 while that page still loads: the scan waits for the page view,
    // then scans the two pages.
    QStringList seenWhileScanning;
    bool scanned = false;
    bool loadingWhileScanning = false;
    QTimer watch;
    // Every pass of the event loop: pages now arrive together, so a page's
    // figure may show for less than a millisecond.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!program.isScanning()) return;
        scanned = true;
        if (main->brwWebBrowser->Busy()) loadingWhileScanning = true;
        const QString t = main->Lbl_P1->text();
        if (seenWhileScanning.isEmpty() || seenWhileScanning.last() != t) seenWhileScanning << t;
    });
    watch.start();
    main->Cmd_Click(8);
    watch.stop();
    ASSERT_TRUE(scanned);
    // The load went on while the scan ran, so its figures had every chance to show.
    EXPECT_TRUE(loadingWhileScanning);
    EXPECT_FALSE(main->brwWebBrowser->Busy());

    // The first thing seen is the display the scan took over, empty; then
    // only the scan's own figures: 0 and 50 percent for the two pages, 100
    // at the end (too brief to be sure to catch).
    ASSERT_FALSE(seenWhileScanning.isEmpty());
    const QString trail = seenWhileScanning.join('|');
    EXPECT_EQ(seenWhileScanning.first(), QString()) << "was " << loadShown.toStdString();
    const QStringList scanCaptions{QString(), " 0%", " 50%", " 100%"};
    for (const QString& t : seenWhileScanning)
        EXPECT_TRUE(scanCaptions.contains(t)) << t.toStdString() << " in " << trail.toStdString();
    EXPECT_TRUE(seenWhileScanning.contains(" 0%")) << trail.toStdString();
    EXPECT_TRUE(seenWhileScanning.contains(" 50%")) << trail.toStdString();
    // Both over: the display is clear.
    EXPECT_TRUE(main->Lbl_P1->text().isEmpty());
    EXPECT_EQ(main->Pic_P1->width(), 0);
}

}  // namespace
