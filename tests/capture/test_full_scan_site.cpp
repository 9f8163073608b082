// The full media scan end to end on a fixture site modelled on the pages
// the classic scan misses: frames named before their source, links with a
// class first, srcset and picture, CSS backgrounds inline, in <style> and
// in a linked sheet, lazy images, video and audio with sources, "../", "/"
// and <base href>, an html/ folder, Shift_JIS and UTF-8 pages. Through the
// window program and through torimo-capture, against the loopback server.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "capture_env.h"
#include "inet.h"
#include "print_qt.h"
#include "user_settings.h"
#include "workfile.h"

namespace {

class FullScanSite : public ::testing::Test {
protected:
    void SetUp() override {
        log.attach(server);
        server.serveDir(captureFixture("").toStdString());
        // The same page behind a redirect: its addresses resolve against
        // where the redirect ends, not against the address typed.
        server.server().Get("/go/start", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/modern/index.html");
        });
        server.start();
    }

    QStringList under(const QStringList& relative) const {
        QStringList out;
        for (const QString& r : relative) out << server.qurl("/modern/") + r;
        return out;
    }

    // Runs the window's full scan ("すべてのメディアを自動取込") from `start`.
    static QStringList windowFullScan(CaptureWorld& world, const QString& start) {
        world.browser->address = start;
        world.program.Sub_SaveAll();
        return world.list1();
    }

    RequestLog log;
    TestHttpServer server;
};

// What a user sees on the start page and the pages it leads to.
const QStringList kFullIndex = {
    // index.html: head, then the body in document order, then its style sheet.
    "img/ogp.png", "img/tw.png", "img/share.jpg", "img/hero.webp", "img/icon.svg", "img/body-bg.jpg",
    "img/Photo.JPEG", "img/large.jpg", "img/pic-1600.avif", "img/lazy.png", "media/poster.jpg",
    "media/clip.webm", "media/clip.mp4", "media/song.mp3?x=1", "media/tune.ogg", "img/photo&1.png",
    "img/root.gif", "img/button.gif", "img/table-bg.bmp", "media/anim.svg", "media/movie.mov",
    "img/lazy-bg.webp", "img/a.png", "img/sheet-bg.png", "img/logo.gif",
    // side.php (an iframe named before its source)
    "img/side.ico",
    // pages/about.html (Shift_JIS, linked with a class first)
    "img/about.png", "img/写真.jpg", "img/root2.gif",
    // list.cgi?page=2 (an unquoted link, <base href>)
    "assets/logo.tif", "img/linked.heic",
    // html/old.html
    "html/back.gif", "html/pic.gif", "img/old.jpg",
};

// The classic scan of the same start page: its own list, quirks included.
const QStringList kClassicIndex = {
    "img/table-bg.bmp", "img/small.jpg", "img/pic.jpg", "img/button.gif", "img/share.jpg",
    "modern/img/root.gif", "back.gif", "pic.gif", "img/old.jpg",
};

TEST_F(FullScanSite, WindowAndCommandLineListExactlyTheExpectedAddresses) {
    const struct {
        const char* name;
        QString start;
        QStringList full;
        bool checkClassic;
        QStringList classic;
    } cases[] = {
        {"current page", server.qurl("/modern/index.html"), under(kFullIndex), true, under(kClassicIndex)},
        // (The classic rules resolve against the typed address; not compared here.)
        {"behind a redirect", server.qurl("/go/start"), under(kFullIndex), false, {}},
        {"frames named before their source", server.qurl("/modern/frames.html"),
         under({"img/menu.png", "img/main.gif"}), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWorld world;
        EXPECT_EQ(windowFullScan(world, c.start), c.full);
        const CliRun full = runCli({"scan", "--all", c.start});
        EXPECT_EQ(full.status, 0) << full.err.toStdString();
        EXPECT_EQ(full.out.split('\n', Qt::SkipEmptyParts), c.full);

        // Without --all the command keeps printing the classic list.
        if (!c.checkClassic) continue;
        CaptureWorld classicWorld;
        EXPECT_EQ(classicWorld.scan(c.start), c.classic);
        const CliRun classic = runCli({"scan", c.start});
        EXPECT_EQ(classic.out.split('\n', Qt::SkipEmptyParts), c.classic);
    }
}

TEST_F(FullScanSite, EveryFoundAddressIsServed) {
    CaptureWorld world;
    const QStringList found = windowFullScan(world, server.qurl("/modern/index.html"));
    ASSERT_EQ(found.size(), kFullIndex.size());
    for (const QString& address : found) {
        SCOPED_TRACE(address.toStdString());
        const FetchResult r = fetchUrl(address);
        EXPECT_TRUE(r.ok) << r.reason.toStdString();
        EXPECT_EQ(r.httpStatus, 200);
        EXPECT_TRUE(r.body.startsWith("media ")) << r.body.left(40).toStdString();
    }
    // The page linked twice was read once, the linked sheet once, the
    // sheet's own @import never, the zip and the mail link never.
    EXPECT_EQ(log.count("/modern/pages/about.html"), 1);
    EXPECT_EQ(log.count("/modern/css/site.css"), 1);
    EXPECT_EQ(log.count("/modern/css/more.css"), 0);
    EXPECT_EQ(log.count("/modern/downloads/archive.zip"), 0);
}

TEST_F(FullScanSite, PageFromDiskScansAsFileAddresses) {
    const QString page = captureFixture("modern/pages/about.html");
    const CliRun r = runCli({"scan", "--all", page});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QString root = QUrl::fromLocalFile(QDir(captureFixture("modern")).absolutePath()).toString();
    // "/modern/img/root2.gif" names the disk's root folder, as in a browser.
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{root + "/img/about.png", root + "/img/写真.jpg", "file:///modern/img/root2.gif"}));
}

// The choice in the settings window decides what "自動取込" runs, is kept
// across runs in our own settings file, and leaves the working files alone.
TEST_F(FullScanSite, SettingsChoiceDecidesWhatAutoCaptureRuns) {
    const QString start = server.qurl("/modern/index.html");
    EXPECT_EQ(UserSettings::scanChoice(), UserSettings::ScanChoice::Classic);
    {
        CaptureWorld world;
        EXPECT_EQ(world.scan(start), under(kClassicIndex));
    }
    UserSettings::setScanChoice(UserSettings::ScanChoice::Full);
    {
        CaptureWorld world;  // a new run reads the stored choice
        EXPECT_EQ(world.scan(start), under(kFullIndex));
    }
    QFile file(UserSettings::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("scan=all"));
    EXPECT_TRUE(UserSettings::filePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    UserSettings::setScanChoice(UserSettings::ScanChoice::Classic);
    CaptureWorld world;
    EXPECT_EQ(world.scan(start), under(kClassicIndex));
}

TEST_F(FullScanSite, HostilePagesEndWithAClearResult) {
    // Served pages that parse badly: the scan ends, lists what it can, and
    // never crashes or hangs.
    server.stop();
    TestHttpServer hostile;
    std::string nested;
    for (int i = 0; i < 1000; ++i) nested += "<frameset><frame name=f src=\"f" + std::to_string(i) + ".html\">";
    std::string binary;
    for (int i = 0; i < 300000; ++i) binary += char((i * 131) % 256);
    binary += "<img src=\"after.png\">";
    hostile.server().Get("/nested.html", [nested](const httplib::Request&, httplib::Response& res) {
        res.set_content(nested, "text/html");
    });
    hostile.server().Get(R"(/f\d+\.html)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<img src=x.png>", "text/html");
    });
    hostile.server().Get("/binary.html", [binary](const httplib::Request&, httplib::Response& res) {
        res.set_content(binary, "text/html");
    });
    hostile.start();
    const struct {
        const char* name;
        std::string path;
        QStringList expected;
    } cases[] = {
        {"1,000 nested frames: 500 pages read, one picture they share", "/nested.html",
         {hostile.qurl("/x.png")}},
        {"binary bytes", "/binary.html", {hostile.qurl("/after.png")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli({"scan", "--all", hostile.qurl(c.path)}, {}, 60000);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), c.expected);
    }
}

}  // namespace
