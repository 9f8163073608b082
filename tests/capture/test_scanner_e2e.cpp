// The page scanner end to end: the real Inet and fetchUrl against fixture
// sites on the loopback server (and on disk through file:///), through the
// window's 自動取込 and through torimo-capture scan.
#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>

#include "capture_env.h"
#include "gui.h"
#include "print_qt.h"
#include "responder.h"

namespace {

// Serves the fixture folder plus generated routes on the loopback server. log records every
// request, so tests can count fetches per path.
class ScannerE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is attached before the server starts, so no request escapes the count.
        log.attach(server);
        server.serveDir(captureFixture("").toStdString());
        // A start page linking 600 pages; page N shows pN.gif.
        server.server().Get("/many/index.html", [](const httplib::Request&, httplib::Response& res) {
            std::string body = "<html><body>";
            for (int i = 1; i <= 600; ++i) body += "<a href=\"p" + std::to_string(i) + ".html\">x</a>\n";
            res.set_content(body + "</body></html>", "text/html");
        });
        // The path's number is captured, so page N returns pN.gif and found addresses can be
        // matched to pages.
        server.server().Get(R"(/many/p(\d+)\.html)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("<img src=\"p" + req.matches[1].str() + ".gif\">", "text/html");
        });
        // A long page whose walk takes a while, linking one more page.
        server.server().Get("/long/index.html", [](const httplib::Request&, httplib::Response& res) {
            // The link comes first, but the 20000 pictures keep the walk of this page busy long
            // enough for a stop to arrive before next.html is walked.
            std::string body = "<a href=\"next.html\">next</a>\n";
            for (int i = 0; i < 20000; ++i) body += "<img src=\"i" + std::to_string(i) + ".gif\">\n";
            res.set_content(body, "text/html");
        });
        server.server().Get("/long/next.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<img src=\"last.gif\">", "text/html");
        });
        // Routes are registered before start so the server sees them all from the first request.
        server.start();
    }

    QStringList under(const QString& prefix, const QStringList& relative) {
        QStringList out;
        // Addresses already on example.invalid are absolute in the fixture and stay as written.
        for (const QString& r : relative) out << (r.startsWith("http://example") ? r : prefix + r);
        return out;
    }

    RequestLog log;
    TestHttpServer server;
};

// The expected additions for gallery/index.html, in order: fifteen entries, one absolute.
const QStringList kGallery = {
    "gallery/img/bg.GIF",    "gallery/img/a.jpg",        "gallery/mg/unquoted.gif",
    "gallery/img/lead.gif",  "gallery/img/dot.gif",      "gallery/media/tune.MID",
    "gallery/up.jpg",        "gallery/pics/B.JPG",       "http://example.invalid/abs.gif",
    "gallery/bg2.bmp",       "gallery/sub/a.jpg",        "gallery/sub/movie.mpg",
    "gallery/sound.ram",     "gallery/clip.mov",         "gallery/song.mp3",
};

// One table, both programs: the window's List1 and the tool's output must
// be the same list, and the one expected.
TEST_F(ScannerE2E, WindowAndCommandLineFindTheSameAddresses) {
    const QString root = server.qurl("/");
    const QString fileRoot = "file://" + captureFixture("");
    const struct {
        const char* name;
        QString start;
        QStringList expected;
    } cases[] = {
        {"worked example", root + "worked/photo/index.html",
         under(root, {"worked/photo/pic/a.JPG", "worked/photo/bg.gif", "worked/photo/b.gif"})},
        {"frames, links, quotes, prefixes, extensions", root + "gallery/index.html", under(root, kGallery)},
        {"html/ folder", root + "album/html/index.html",
         under(root, {"album/img/cover.gif", "album/pic.jpg"})},
        {"file:/// start page", fileRoot + "gallery/index.html", under(fileRoot, kGallery)},
        {"page that cannot be fetched", root + "missing/index.html", {}},
    };
    // Each row runs the window scan and the command-line tool against the same start address and
    // the same expected list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWorld world;
        EXPECT_EQ(world.scan(c.start), c.expected);
        const CliRun cli = runCli({"scan", c.start});
        // The tool exits with 1 when it finds nothing and 0 otherwise; its stderr is shown on
        // failure.
        EXPECT_EQ(cli.status, c.expected.isEmpty() ? 1 : 0) << cli.err.toStdString();
        EXPECT_EQ(cli.out.split('\n', Qt::SkipEmptyParts), c.expected);
    }
}

// The start page has no pictures, so pages 1 to 500 give exactly one each, 500 in all, and
// p501.html is never requested.
TEST_F(ScannerE2E, PagesPastSlot500AreNotScanned) {
    CaptureWorld world;
    const QStringList found = world.scan(server.qurl("/many/index.html"));
    ASSERT_EQ(found.size(), 500);
    EXPECT_EQ(found.first(), server.qurl("/many/p1.gif"));
    EXPECT_EQ(found.last(), server.qurl("/many/p500.gif"));
    EXPECT_EQ(log.count("/many/p501.html"), 0);
    // Progress: below 100 while scanning, 100 at the finish, then reset.
    const QList<int>& p = world.browser->progress;
    ASSERT_GE(p.size(), 3);
    // 500 × 100 / 601 truncates to 83. Then the finish reports 100, and a reset brings the display
    // back to 0 with empty text.
    EXPECT_EQ(p.at(p.size() - 3), 83);
    EXPECT_EQ(p.at(p.size() - 2), 100);
    EXPECT_EQ(p.last(), 0);
    EXPECT_EQ(world.browser->progressText.last(), "");
}

TEST_F(ScannerE2E, CaptionsScratchFieldAndFinish) {
    CaptureWorld world;
    const QString start = server.qurl("/worked/photo/index.html");
    world.scan(start);
    const QStringList& captions = world.browser->captions;
    ASSERT_GE(captions.size(), 6);
    EXPECT_EQ(captions.first(), "スクリプト分析中！");
    EXPECT_TRUE(captions.contains(start + "　を処理中！(キャンセルは、ＳＴＯＰボタンを押してください)"));
    EXPECT_EQ(captions.last(), "表示中のページ");
    // The scratch field is left holding menu.html, the page in slot 1.
    EXPECT_EQ(world.browser->scratch, server.qurl("/worked/photo/menu.html"));
    EXPECT_FALSE(world.browser->busyCursor);
    ASSERT_NE(world.save(), nullptr);
    EXPECT_TRUE(world.save()->isVisible());
    EXPECT_EQ(world.program.CaptureForm.data(), world.save());
    // Twice in stage 1 and once as page 0.
    EXPECT_EQ(log.count("/worked/photo/index.html"), 3);
}

// page1.html yields the first four entries below. The second scan appends only gallery addresses
// not already held, so the list ends at kGallery's fifteen.
TEST_F(ScannerE2E, ASecondScanAppendsOnlyNewAddresses) {
    CaptureWorld world;
    world.scan(server.qurl("/gallery/page1.html"));
    const QStringList after = world.scan(server.qurl("/gallery/index.html"));
    EXPECT_EQ(after.mid(0, 4), under(server.qurl("/"), {"gallery/bg2.bmp", "gallery/sub/a.jpg",
                                                        "gallery/sub/movie.mpg", "gallery/sound.ram"}));
    EXPECT_EQ(after.size(), kGallery.size());
}

TEST_F(ScannerE2E, StopQuestion) {
    const struct {
        const char* name;
        int answer;
        int expectedCount;
    } cases[] = {
        {"Yes ends with what was found", vbYes, 9},  // pages 0 and 1 of the gallery
        {"No goes on", vbNo, int(kGallery.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWorld world;
        ScriptedResponder responder;
        responder.answerMsgBox(c.answer);
        // The stop button is pressed as page 2 begins.
        world.browser->onProgress = [&](int percent) {
            if (percent == 50) world.program.StopFlag = "1";
        };
        const QStringList found = world.scan(server.qurl("/gallery/index.html"));
        EXPECT_EQ(found.size(), c.expectedCount);
        EXPECT_EQ(responder.prompts(), QStringList{"画像取込処理を中断しますか？"});
        EXPECT_EQ(responder.questions().at(0).style, vbYesNo + vbExclamation);
        // Either answer clears StopFlag again and shows the save window.
        EXPECT_EQ(world.program.StopFlag, "");
        EXPECT_TRUE(world.save()->isVisible());
        EXPECT_EQ(world.browser->captions.last(), "表示中のページ");
        // A stop leaves the progress display as it was; a finish resets it.
        EXPECT_EQ(world.browser->progress.last(), c.answer == vbYes ? 50 : 0);
    }
}

TEST_F(ScannerE2E, StopButtonReachesTheRunningScanThroughEvents) {
    CaptureWorld world;
    ScriptedResponder responder;
    responder.answerMsgBox(vbYes);
    // The stop button, pressed as an event once the long page is being walked.
    QTimer press;
    // The timer can only fire if the scan runs the event loop. It waits for the third request of
    // the long page (two in stage 1, one as page 0), so the stop falls during that page's walk.
    QObject::connect(&press, &QTimer::timeout, &press, [&] {
        if (log.count("/long/index.html") >= 3) {
            world.program.StopFlag = "1";
            press.stop();
        }
    });
    press.start(1);
    const QStringList found = world.scan(server.qurl("/long/index.html"));
    EXPECT_EQ(responder.prompts(), QStringList{"画像取込処理を中断しますか？"});
    // Fewer than the 20001 possible pictures, and no last.gif, show the walk and the scan ended
    // early.
    EXPECT_LT(found.size(), 20001);
    EXPECT_FALSE(found.contains(server.qurl("/long/last.gif")));
    EXPECT_TRUE(world.save()->isVisible());
}

TEST_F(ScannerE2E, SecondStartWhileScanningIsRefused) {
    CaptureWorld world;
    int nested = 0;
    world.browser->onProgress = [&](int percent) {
        // The nested Sub_Save is refused: the found count stays 3, and index.html is still
        // requested only 3 times.
        if (percent == 50 && nested++ == 0) world.program.Sub_Save();  // 自動取込 pressed again
    };
    const QStringList found = world.scan(server.qurl("/worked/photo/index.html"));
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(found.size(), 3);
    EXPECT_EQ(log.count("/worked/photo/index.html"), 3);
    // The refusal does not block the next scan once this one is over.
    world.scan(server.qurl("/album/html/index.html"));
    // Three from the worked site and two from the album give 5.
    EXPECT_EQ(world.list1().size(), 5);
}

TEST_F(ScannerE2E, BusyPageViewIsWaitedForWithEventsRunning) {
    CaptureWorld world;
    world.browser->view->busy = true;
    bool timerRan = false;
    // Only a wait that runs events lets this timer fire. It clears busy, after which the scan goes
    // on with the usual 3 requests of index.html.
    QTimer::singleShot(300, [&] {
        timerRan = true;
        world.browser->view->busy = false;
    });
    const QStringList found = world.scan(server.qurl("/worked/photo/index.html"));
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(found.size(), 3);
    EXPECT_EQ(log.count("/worked/photo/index.html"), 3);
}

TEST_F(ScannerE2E, RemotePageCannotReachLocalFiles) {
    // A page on the server pointing at local files: nothing of them is
    // followed or listed.
    server.stop();
    // The fixture server is stopped first, so this page's links can only point at local files or
    // at itself. Of its four targets only the relative ok.gif is listed.
    TestHttpServer evil;
    evil.server().Get("/index.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"(<frame src="file:///etc/hostname.html"><a href="httpfile:///etc/x.html">)"
                        R"(<img src="HTTPX:///etc/a.gif"><img src="ok.gif">)",
                        "text/html");
    });
    evil.start();
    CaptureWorld world;
    EXPECT_EQ(world.scan(evil.qurl("/index.html")), QStringList{evil.qurl("/ok.gif")});
}

}  // namespace
