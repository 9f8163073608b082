#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include "forms.h"
#include "frm_browser.h"
#include "gui.h"
#include "history.h"
#include "inet.h"
#include "pageview.h"
#include "test_server.h"

// The main window with the real page view (Chromium) and the real transfer control.
namespace {

struct RealBrowser : ::testing::Test {
    Program program;
    Frm_Browser* w = nullptr;

    void SetUp() override {
        registerShellForms(program);
        w = dynamic_cast<Frm_Browser*>(program.browser());
        ASSERT_NE(w, nullptr);
        w->Show();
    }
    bool loaded(const QString& title, int ms = 30000) {
        return waitUntil([&] { return !w->brwWebBrowser->Busy() && w->brwWebBrowser->LocationName() == title; }, ms);
    }
};

TEST_F(RealBrowser, HomePageShowsWithoutANetworkInBothForms) {
    const QString title = QString::fromUtf8("Torimo ホームページ");
    ASSERT_TRUE(loaded(title)) << w->brwWebBrowser->LocationName().toStdString();
    EXPECT_EQ(w->brwWebBrowser->LocationURL(), "torimo://home/");
    EXPECT_EQ(w->Txt_Address->text(), "torimo://home/");
    ASSERT_TRUE(waitUntil([&] { return w->windowTitle() == title; }, 5000));
    EXPECT_TRUE(w->AddressEdited.isEmpty());
    EXPECT_EQ(w->Cbo_Address->itemText(0), "torimo://home/ (" + title + ")");

    // The home button's form has no final "/".
    w->brwWebBrowser->Navigate("torimo://home/gallery.html");
    ASSERT_TRUE(loaded(QString::fromUtf8("見本ギャラリー - Torimo")));
    w->Cmd_Click(2);
    ASSERT_TRUE(loaded(title));

    // The same pages reach the transfer control.
    const QString source = w->Inet1->OpenURL("torimo://home");
    EXPECT_TRUE(source.contains("images/sakura.jpg"));
    EXPECT_FALSE(w->Inet1->OpenURL("torimo://home/images/umi.gif", 1).isEmpty());
}

TEST_F(RealBrowser, TypedAddressLoadsAndBackReturns) {
    ASSERT_TRUE(loaded(QString::fromUtf8("Torimo ホームページ")));
    QTemporaryDir site;
    QFile page(site.filePath("p.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><meta charset=\"utf-8\"><title>\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88</title></head><body>x</body></html>");
    page.close();
    TestHttpServer server;
    server.serveDir(site.path().toStdString());
    server.start();

    w->Txt_Address->setText(server.qurl("/p.html"));
    w->Cmd_Click(4);  // any command navigates to the typed text
    ASSERT_TRUE(loaded(QString::fromUtf8("テスト")));
    EXPECT_EQ(w->Txt_Address->text(), server.qurl("/p.html"));
    ASSERT_TRUE(waitUntil([&] { return w->AddressEdited.isEmpty(); }, 5000));

    w->Cmd_Click(0);  // back
    ASSERT_TRUE(loaded(QString::fromUtf8("Torimo ホームページ")));
    w->close();
    QCoreApplication::processEvents();
    const QStringList written = History::read();
    EXPECT_TRUE(written.contains(server.qurl("/p.html") + QString::fromUtf8(" (テスト)")));
}

// Runs the event loop until pred() holds, noting every caption the progress
// display shows meanwhile.
bool watchProgress(Frm_Browser* w, QStringList& seen, const std::function<bool()>& pred, int ms) {
    return waitUntil([&] {
        const QString t = w->Lbl_P1->text();
        if (seen.isEmpty() || seen.last() != t) seen << t;
        return pred();
    }, ms);
}

TEST_F(RealBrowser, PageLoadShowsItsProgressUntilItEnds) {
    ASSERT_TRUE(loaded(QString::fromUtf8("Torimo ホームページ")));
    ASSERT_TRUE(w->Lbl_P1->text().isEmpty());
    TestHttpServer server;
    server.start();

    QStringList seen;
    QStringList reported;  // what the page view said, for the failure message
    QObject::connect(w->brwWebBrowser, &PageView::ProgressChange, w,
                     [&](int p) { reported << QString::number(p); });
    QObject::connect(w->brwWebBrowser, &PageView::DownloadBegin, w, [&] { reported << "begin"; });
    w->brwWebBrowser->Navigate(server.qurl("/slowpage?parts=6&ms=300"));
    ASSERT_TRUE(watchProgress(w, seen, [&] { return !w->brwWebBrowser->Busy(); }, 20000)) << seen.join('|').toStdString();
    EXPECT_EQ(w->brwWebBrowser->LocationName(), "slow page");
    // The display moved through several percentages between 0 and 100 and
    // was cleared at the end.
    QStringList percentages;
    for (const QString& t : seen)
        if (!t.isEmpty() && t != " 0%" && t != " 100%" && !percentages.contains(t)) percentages << t;
    EXPECT_GE(percentages.size(), 3) << seen.join('|').toStdString() << " from " << reported.join(',').toStdString();
    for (const QString& t : percentages) EXPECT_TRUE(QRegularExpression("^ \\d{1,3}%$").match(t).hasMatch()) << t.toStdString();
    EXPECT_TRUE(w->Lbl_P1->text().isEmpty());
    EXPECT_TRUE(w->Lbl_P2->text().isEmpty());
    EXPECT_EQ(w->Pic_P1->width(), 0);
    // The window caption keeps its rules: the page's title once it is loaded.
    EXPECT_TRUE(waitUntil([&] { return w->windowTitle() == "slow page"; }, 5000));
}

TEST_F(RealBrowser, StopButtonEndsTheLoadAndClearsTheProgress) {
    ASSERT_TRUE(loaded(QString::fromUtf8("Torimo ホームページ")));
    ASSERT_TRUE(waitUntil([&] { return w->AddressEdited.isEmpty(); }, 5000));
    TestHttpServer server;
    server.start();

    // The second half of this page does not come for ten minutes.
    w->brwWebBrowser->Navigate(server.qurl("/slowpage?parts=2&ms=600000"));
    ASSERT_TRUE(waitUntil([&] {
        return w->brwWebBrowser->Busy() && !w->Lbl_P1->text().isEmpty() && w->Pic_P1->width() > 0;
    }, 20000)) << w->Lbl_P1->text().toStdString();
    w->Cmd_Click(5);
    EXPECT_FALSE(w->brwWebBrowser->Busy());
    EXPECT_TRUE(w->Lbl_P1->text().isEmpty());
    EXPECT_EQ(w->Pic_P1->width(), 0);
    // Whatever the page view still reports about the stopped load leaves it clear.
    QStringList seen;
    watchProgress(w, seen, [] { return false; }, 1000);
    EXPECT_EQ(seen, QStringList{QString()});
    EXPECT_EQ(w->Pic_P1->width(), 0);
    EXPECT_FALSE(w->brwWebBrowser->Busy());
}

}  // namespace
