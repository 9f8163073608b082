// The page view's session reaches the downloads: a cookie the real page
// view (Chromium) receives is sent by the capture window's save, and the
// page view, the scan and the save all present one User-Agent.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>
#include <set>

#include "capture_env.h"
#include "gui.h"
#include "pageview.h"
#include "print_qt.h"
#include "responder.h"
#include "transfer_engine.h"

namespace {

const char kPicture[] = "\xff\xd8\xff\xe0 members' picture";

class PageViewSession : public ::testing::Test {
protected:
    void SetUp() override {
        transfer::Session::shared().clearCookies();
        auto& s = server.server();
        s.Get("/login.html", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_header("Set-Cookie", "sid=member; Path=/");
            res.set_content("<html><head><title>in</title></head><body>welcome</body></html>", "text/html");
        });
        s.Get("/members/pic.jpg", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            if (req.get_header_value("Cookie").find("sid=member") == std::string::npos) {
                res.status = 403;
                res.set_content("members only", "text/plain");
                return;
            }
            res.set_content(kPicture, "image/jpeg");
        });
        server.start();
    }
    void remember(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        agents.insert(req.get_header_value("User-Agent"));
    }
    bool sessionHasCookie() {
        for (const QByteArray& line : transfer::Session::shared().cookieLines())
            if (line.endsWith("\tsid\tmember")) return true;
        return false;
    }
    QStringList visibleFiles(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    std::mutex mutex;
    std::set<std::string> agents;
    TestHttpServer server;
};

TEST_F(PageViewSession, CookieOfThePageViewIsSentByTheWindowsSave) {
    CaptureWorld world;
    ScriptedResponder responder;
    Frm_Save* f = world.save();
    QTemporaryDir target;
    f->Txt_Dir->setText(target.path() + "/");
    const QString picture = server.qurl("/members/pic.jpg");

    // Before the page view has the cookie, the picture is refused.
    f->List2->addItem(picture);
    f->Cmd_Save->click();
    EXPECT_TRUE(visibleFiles(target.path()).isEmpty());
    EXPECT_EQ(f->lastFailures(), 1);

    WebPageView view;
    view.resize(400, 300);
    view.show();
    view.Navigate(server.qurl("/login.html"));
    ASSERT_TRUE(waitUntil([&] { return sessionHasCookie(); }, 20000));

    f->Cmd_Save->click();
    ASSERT_EQ(visibleFiles(target.path()), QStringList{"pic.jpg"});
    QFile saved(target.path() + "/pic.jpg");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray(kPicture));

    // The page view and the saves sent one and the same User-Agent.
    std::lock_guard lock(mutex);
    EXPECT_EQ(agents.size(), 1u);
    EXPECT_EQ(QString::fromStdString(*agents.begin()), transfer::Session::shared().userAgent());
    transfer::Session::shared().clearCookies();
}

}  // namespace
