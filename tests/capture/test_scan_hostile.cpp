// 自動取込 against hostile pages: links to a compression bomb and to a page
// that never ends. The scan skips both at their limits, says so once in a
// message, keeps what the other pages gave, and the window program's memory
// stays within its budget; the next scan works as usual.
#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include "capture_env.h"
#include "peak_memory.h"
#include "print_qt.h"
#include "responder.h"

namespace {

TEST(ScanHostile, PagesPastTheirLimitsAreSkippedAndNamed) {
    TestHttpServer server;
    server.server().Get("/start.html", [&server](const httplib::Request&, httplib::Response& res) {
        const std::string at = server.url("");
        res.set_content("<html><body><img src=\"top.jpg\">\n"
                        "<a href=\"" + at + "/bomb?enc=gzip&as=page.html\">bomb</a>\n"
                        "<a href=\"" + at + "/endless?as=page.html\">endless</a>\n"
                        "<a href=\"" + at + "/fine.html\">fine</a>\n</body></html>\n",
                        "text/html");
    });
    server.server().Get("/fine.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><img src=\"after.jpg\"></body></html>", "text/html");
    });
    server.server().Get("/again.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><img src=\"again.jpg\"></body></html>", "text/html");
    });
    server.start();
    CaptureWorld world;
    ScriptedResponder responder;

    ASSERT_TRUE(resetPeak());
    const long idle = statusKib("VmRSS:");
    const QStringList found = world.scan(server.qurl("/start.html"));
    const long peak = statusKib("VmHWM:");
    EXPECT_EQ(found, (QStringList{server.qurl("/top.jpg"), server.qurl("/after.jpg")}));
    if (kPeakMemoryMeaningful) {
        EXPECT_LT(peak - idle, 250 * 1024) << "idle " << idle << " KiB, peak " << peak << " KiB";
    }

    ASSERT_EQ(responder.prompts().size(), 1) << responder.prompts().join('|').toStdString();
    const QString message = responder.prompts().first();
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("次のページは制限を超えたため読み込みませんでした。\n")));
    EXPECT_TRUE(message.contains(server.qurl("/bomb?enc=gzip&as=page.html") +
                                 QString::fromUtf8("（ページが大きすぎます（32 MB を超えました））")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(server.qurl("/endless?as=page.html"))) << message.toStdString();
    EXPECT_FALSE(message.contains("fine.html"));

    // Still usable: the next scan runs and asks nothing.
    responder.clear();
    EXPECT_TRUE(world.scan(server.qurl("/again.html")).contains(server.qurl("/again.jpg")));
    EXPECT_TRUE(responder.prompts().isEmpty());
}

}  // namespace
