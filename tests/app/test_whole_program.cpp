/*
 * Builds the whole program the way main() does and drives it with a scripted responder standing in
 * for the user's answers. Before each test, the fixture shows the main browser and waits until the
 * built-in home page has loaded. The tests then work through its toolbar and menus: capturing the
 * home page's pictures into the save window and saving them twice, scanning a local HTTP server's
 * page whose media are partly added by script, and opening each window the toolbar leads to.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include "all_forms.h"
#include "../../src/capture/forms.h"
#include "../../src/capture/frm_msave.h"
#include "../../src/favourites/forms.h"
#include "../../src/ftp/forms.h"
#include "../../src/settings/forms.h"
#include "../../src/shell/forms.h"
#include "../../src/viewer/forms.h"
#include "../../src/viewer/frm_ishow.h"
#include "frm_browser.h"
#include "frm_save.h"
#include "../capture/print_qt.h"
#include "gui.h"
#include "homesite.h"
#include "pageview.h"
#include "responder.h"
#include "test_server.h"
#include "user_settings.h"

// The whole program as main() puts it together, with the real page view
// and the real transfer control.
namespace {

struct WholeProgram : ::testing::Test {
    ScriptedResponder responder;
    Program program;
    Frm_Browser* main = nullptr;

    void SetUp() override {
        registerAllForms(program);
        main = dynamic_cast<Frm_Browser*>(program.browser());
        ASSERT_NE(main, nullptr);
        main->Show();
        // The fixture waits until the home page is loaded, no typed address is pending, and the
        // location is the home address, so no test starts on a half-loaded page.
        ASSERT_TRUE(waitUntil([&] {
            return !main->brwWebBrowser->Busy() && main->AddressEdited.isEmpty() &&
                   main->brwWebBrowser->LocationURL() == "torimo://home/";
        }, 30000));
    }
};

TEST_F(WholeProgram, CaptureFromTheHomePageOffline) {
    // 自動取込 on the start page: its pictures and those of the linked gallery.
    main->Cmd_Click(8);
    // This is null if the form is missing or is not a Frm_Save, which the next check catches.
    auto* save = program.formAs<Frm_Save>("Frm_Save");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(waitUntil([&] { return save->isVisible(); }, 30000));
    QStringList found;
    for (int i = 0; i < save->List1->count(); ++i) found << save->List1->item(i)->text();
    EXPECT_EQ(found, (QStringList{"torimo://home/images/sakura.jpg", "torimo://home/images/umi.gif",
                                  "torimo://home/images/momiji.bmp", "torimo://home/images/fuji.jpg"}));
    // The program keeps a pointer to the save window that this capture opened.
    EXPECT_EQ(program.CaptureForm.data(), save);

    // Everything to the save list, into a fresh folder, twice: nothing is overwritten.
    QTemporaryDir target;
    // The folder is given with a trailing slash.
    save->Txt_Dir->setText(target.path() + "/");
    save->Cmd_AllMove_Click();
    save->Cmd_Save_Click();
    // The second round saves the same four pictures again, so each file gets a "(1)" copy instead
    // of replacing the first.
    save->Cmd_AllMove_Click();
    save->Cmd_Save_Click();
    const QStringList files = QDir(target.path()).entryList(QDir::Files, QDir::Name);
    // Names are sorted, and the expected order puts each "(1)" copy ahead of its original, e.g.
    // "fuji(1).jpg" before "fuji.jpg".
    EXPECT_EQ(files, (QStringList{"fuji(1).jpg", "fuji.jpg", "momiji(1).bmp", "momiji.bmp", "sakura(1).jpg",
                                  "sakura.jpg", "umi(1).gif", "umi.gif"}));
    QFile shipped(":/home/images/umi.gif");
    QFile saved(target.filePath("umi.gif"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray expected;
    QByteArray mime;
    ASSERT_TRUE(HomeSite::lookup("torimo://home/images/umi.gif", &expected, &mime));
    // The saved bytes must equal exactly what the built-in home site serves for that address.
    EXPECT_EQ(saved.readAll(), expected);
    // The finish notice is recorded by the scripted responder rather than shown.
    EXPECT_TRUE(responder.prompts().contains(QString::fromUtf8("取込が終了しました。")))
        << responder.prompts().join(" | ").toStdString();
}

// A picture that only a script puts on the page: the full scan finds it by
// asking the real page view; the classic scan (still the default of
// 自動取込) reads the source only. The settings choice switches the toolbar.
TEST_F(WholeProgram, FullScanAsksThePageViewForScriptInsertedMedia) {
    TestHttpServer server;
    server.server().Get("/script.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><head><title>script page</title></head><body><img src=\"static.png\">"
            "<script>var i = new Image(); i.src = 'inserted.webp'; document.body.appendChild(i);"
            "var d = document.createElement('div'); d.style.width = '10px'; d.style.height = '10px';"
            "d.style.backgroundImage = 'url(by-script-bg.jpg)'; document.body.appendChild(d);</script>"
            "</body></html>",
            "text/html");
    });
    // Any lower-case, hyphenated .png, .webp or .jpg name gets a one-byte body, so every picture
    // the page names can be fetched.
    server.server().Get(R"(/[a-z-]+\.(png|webp|jpg))", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("x", "image/png");
    });
    server.start();
    main->brwWebBrowser->Navigate(server.qurl("/script.html"));
    ASSERT_TRUE(waitUntil([&] {
        return !main->brwWebBrowser->Busy() && main->brwWebBrowser->LocationName() == "script page" &&
               main->AddressEdited.isEmpty();
    }, 30000));
    // The address box must show the served address before any scan starts.
    ASSERT_EQ(main->Txt_Address->text(), server.qurl("/script.html"));

    // The expected order: the picture in the source first, then the one added by script, then the
    // script's background.
    const QStringList full{server.qurl("/static.png"), server.qurl("/inserted.webp"),
                           server.qurl("/by-script-bg.jpg")};
    const struct {
        const char* name;
        UserSettings::ScanChoice choice;
        bool menuItem;  // "すべてのメディアを自動取込" instead of the toolbar
        QStringList list1;
    } steps[] = {
        {"toolbar, classic choice", UserSettings::ScanChoice::Classic, false, {}},
        {"menu item, whatever the choice", UserSettings::ScanChoice::Classic, true, full},
        {"toolbar, full choice", UserSettings::ScanChoice::Full, false, full},
    };
    auto* save = program.formAs<Frm_Save>("Frm_Save");
    ASSERT_NE(save, nullptr);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        UserSettings::setScanChoice(step.choice);
        // Hiding the save window first means the wait below sees this step's showing, not the
        // previous one.
        save->hide();
        if (step.menuItem)
            main->Menu_Syori_All->trigger();
        else
            main->Cmd_Click(8);
        ASSERT_TRUE(waitUntil([&] { return save->isVisible(); }, 30000));
        QStringList found;
        for (int i = 0; i < save->List1->count(); ++i) found << save->List1->item(i)->text();
        EXPECT_EQ(found, step.list1);
    }
    // The default scan choice is put back so later tests start from the classic scan.
    UserSettings::setScanChoice(UserSettings::ScanChoice::Classic);
}

TEST_F(WholeProgram, EveryToolbarWindowOpens) {
    const struct {
        int index;
        const char* form;
    } cases[] = {{9, "Frm_MSave"}, {10, "Frm_GV"}, {11, "Frm_InterD"}, {12, "Frm_Okiniiri"}, {14, "Frm_Image"}};
    for (const auto& c : cases) {
        // The toolbar index chooses the window. Each one must be loaded and visible right after
        // the click.
        main->Cmd_Click(c.index);
        QWidget* w = program.loadedForm(c.form);
        ASSERT_NE(w, nullptr) << c.form;
        EXPECT_TRUE(w->isVisible()) << c.form;
    }
    main->Menu_Ver->trigger();
    ASSERT_NE(program.loadedForm("Frm_VerInfo"), nullptr);
    main->Menu_Kankyou->trigger();
    ASSERT_NE(program.loadedForm("Frm_Kankyou"), nullptr);
    main->Cmd_Source_Click();
    QWidget* source = program.loadedForm("Frm_Source");
    ASSERT_NE(source, nullptr);
    // The source window may show later than the click, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return source->isVisible(); }, 10000));
    // The default favourites fill the menu under the separator.
    EXPECT_EQ(main->Menu_o.size(), 1 + 7);
}

}  // namespace
