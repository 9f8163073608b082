#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

}  // namespace
