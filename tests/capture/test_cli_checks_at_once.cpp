// torimo-capture's details and save conditions fetch several files at once
// through the transfer engine, yet print (and save) them in list order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "capture_env.h"
#include "media_fixture.h"
#include "transfer_engine.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What the handlers share with the test; it outlives the server's threads.
struct SiteState {
    struct File {
        QByteArray body;  // empty: 404
        int delayMs = 0;
    };
    std::map<std::string, File> files;
    std::atomic<int> underWay{0};
    std::atomic<int> peak{0};
    std::atomic<bool> release{false};  // ends every delay at once
    std::mutex mutex;
    std::map<std::string, std::string> referers;  // by file name, the last one sent
};

// A site of pictures under /c/ whose files answer after a delay of their
// own, the earlier files the slower, so they end out of list order.
class CliChecksAtOnce : public ::testing::Test {
protected:
    std::shared_ptr<SiteState> state = std::make_shared<SiteState>();
    TestHttpServer server;
    QStringList names;  // in page order
    QTemporaryDir folder;

    struct Picture {
        const char* name;
        int w, h;  // 0: not there (404)
    };
    void SetUp() override {
        const Picture pictures[] = {
            {"p00.jpg", 70, 20}, {"p01.jpg", 30, 90}, {"p02.jpg", 55, 55}, {"gone3.jpg", 0, 0},
            {"p04.jpg", 12, 40}, {"p05.jpg", 90, 14}, {"p06.jpg", 41, 41}, {"p07.jpg", 39, 60},
            {"gone8.jpg", 0, 0}, {"p09.jpg", 64, 48}, {"p10.jpg", 8, 8},   {"p11.jpg", 100, 30},
        };
        const int n = int(std::size(pictures));
        for (int i = 0; i < n; ++i) {
            const Picture& p = pictures[i];
            state->files[p.name] = {p.w ? mediafixture::encoded(p.w, p.h, "jpg") : QByteArray(), 25 * (n - i)};
            names << QString::fromLatin1(p.name);
            dims[p.name] = {p.w, p.h};
        }
        QByteArray page = "<html><body>\n";
        for (const QString& name : names) page += "<img src=\"" + name.toUtf8() + "\">\n";
        page += "</body></html>\n";
        serve(page);
        server.start();
    }
    void TearDown() override { state->release = true; }

    void serve(const QByteArray& page) {
        server.server().Get(R"(/c/(.*))", [s = state, page](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            if (name == "index.html") {
                res.set_content(page.toStdString(), "text/html");
                return;
            }
            const int now = ++s->underWay;
            for (int seen = s->peak; now > seen && !s->peak.compare_exchange_weak(seen, now);) {
            }
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                s->referers[name] = req.get_header_value("Referer");
            }
            const auto it = s->files.find(name);
            const int delayMs = it == s->files.end() ? 0 : it->second.delayMs;
            for (int waited = 0; waited < delayMs && !s->release; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (it == s->files.end() || it->second.body.isEmpty()) {
                res.status = 404;
                res.set_content("not here", "text/plain");
            } else {
                res.set_content(it->second.body.toStdString(), "application/octet-stream");
            }
            --s->underWay;
        });
    }

    QString url(const QString& name) const { return server.qurl("/c/" + name.toStdString()); }
    std::map<std::string, std::pair<int, int>> dims;
    bool there(const QString& name) const { return dims.at(name.toStdString()).first > 0; }
    QByteArray body(const QString& name) const { return state->files.at(name.toStdString()).body; }
};

TEST_F(CliChecksAtOnce, ScanDetailsComeInFoundOrder) {
    const CliRun r = runCli({"scan", "--details", url("index.html")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    QStringList expected;
    for (const QString& name : names) {
        const auto [w, h] = dims.at(name.toStdString());
        const QString facts = w ? QStringLiteral("%1\t%2\t%3").arg(body(name).size()).arg(w).arg(h) : QStringLiteral("\t\t");
        expected << url(name) + "\t" + facts + "\timage\t" + url("index.html");
    }
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), expected);
    EXPECT_GT(state->peak.load(), 1) << "checked one at a time";
    EXPECT_LE(state->peak.load(), int(transfer::ConnectionLimits::kPerHost));
    // Each check names the page the address was found on.
    std::lock_guard<std::mutex> lock(state->mutex);
    for (const QString& name : names) EXPECT_EQ(state->referers[name.toStdString()], url("index.html").toStdString());
}

// The same list given as operands, on standard input and in a list file:
// the same lines in the same order, refused addresses in their place.
TEST_F(CliChecksAtOnce, SaveConditionsComeInListOrder) {
    // A file: address among them is refused without being fetched.
    QStringList list;
    for (const QString& name : names) list << url(name);
    const QString refused = QStringLiteral("file:///etc/hostname");
    list.insert(5, refused);
    const QString listFile = folder.filePath("list.txt");
    {
        QFile f(listFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((list.join('\n') + '\n').toUtf8());
    }
    // What should come out, in list order: at least 40 wide is saved.
    QStringList expected;
    for (const QString& address : list) {
        const QString name = address.section('/', -1);
        if (address == refused)
            expected << "NG " + address;
        else if (!there(name))
            expected << "NG " + address;
        else
            expected << (dims.at(name.toStdString()).first >= 40 ? "OK " : "SKIP ") + address;
    }

    const struct {
        const char* how;
        QStringList args;
        QByteArray input;
    } cases[] = {
        {"operands", list, {}},
        {"standard input", {}, (list.join("\r\n") + "\r\n").toUtf8()},
        {"list file", {"-i", listFile}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        state->peak = 0;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->referers.clear();
        }
        QTemporaryDir target;
        const CliRun r =
            runCli(QStringList{"save", target.path(), "--min-width", "40", "--referer", "auto"} + c.args, c.input);
        EXPECT_EQ(r.status, 1) << "the 404s and the file: address are failures";
        QStringList got;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
            got << line.section('\t', 0, 0) + " " + line.section('\t', 1, 1);
        EXPECT_EQ(got, expected);
        EXPECT_GT(state->peak.load(), 1) << "fetched one at a time";
        EXPECT_LE(state->peak.load(), int(transfer::ConnectionLimits::kPerHost));
        int saved = 0;
        for (const QString& line : expected) {
            if (!line.startsWith("OK ")) continue;
            const QString name = line.section('/', -1);
            EXPECT_EQ(readAll(target.filePath(name)), body(name)) << name.toStdString();
            ++saved;
        }
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), saved);
        // --referer applies with conditions too: each file's own folder.
        std::lock_guard<std::mutex> lock(state->mutex);
        EXPECT_EQ(state->referers.size(), size_t(names.size()));
        for (const auto& [name, referer] : state->referers) EXPECT_EQ(referer, url("").toStdString()) << name;
    }
}

// Ctrl+C while checks are under way ends them all at once; the lines
// already known were printed as they came.
TEST_F(CliChecksAtOnce, InterruptEndsChecksUnderWay) {
    for (auto& [name, file] : state->files)
        if (name != "p00.jpg" && name != "p01.jpg") file.delayMs = 60000;
    state->files["p00.jpg"].delayMs = state->files["p01.jpg"].delayMs = 0;

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_MESSAGES", "LANG"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TORIMO_CAPTURE_EXE), {"scan", "--details", url("index.html")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    for (int i = 0; i < 200 && out.count('\n') < 2 && p.state() == QProcess::Running; ++i) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
    }
    const auto stop = [&p] {
        p.kill();
        p.waitForFinished();
    };
    // The next checks reach the server beside each other (their requests
    // may still be on their way when the first two lines are out).
    for (int i = 0; i < 100 && state->underWay.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (out.count('\n') != 2 || state->underWay.load() < 2) {
        stop();
        FAIL() << "not the first two lines with the next checks beside each other: " << out.toStdString();
    }
    ::kill(pid_t(p.processId()), SIGINT);
    if (!p.waitForFinished(5000)) {
        stop();
        FAIL() << "still waiting for the checks under way";
    }
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts),
              (QStringList{url("p00.jpg") + QStringLiteral("\t%1\t70\t20\timage\t").arg(body("p00.jpg").size()) + url("index.html"),
                           url("p01.jpg") + QStringLiteral("\t%1\t30\t90\timage\t").arg(body("p01.jpg").size()) + url("index.html")}));
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("中断しました")));
}

}  // namespace

// --per-host sets how many files of one server are checked at once; the
// lines stay the same. Values outside 1 to 8 are refused before anything
// is fetched.
TEST_F(CliChecksAtOnce, PerHostSetsTheConnectionsToOneServer) {
    const CliRun usual = runCli({"scan", "--details", url("index.html")});
    ASSERT_EQ(usual.status, 0) << usual.err.toStdString();
    for (const int n : {1, 8}) {
        state->peak = 0;
        const CliRun r = runCli({"scan", "--details", "--per-host", QString::number(n), url("index.html")});
        EXPECT_EQ(r.status, 0) << n << r.err.toStdString();
        EXPECT_EQ(r.out, usual.out) << n;
        // 1 is exact; 8 is more than the default allows (the test server
        // has 8 threads, one of them still holding the page's connection).
        if (n == 1)
            EXPECT_EQ(state->peak.load(), 1);
        else
            EXPECT_GT(state->peak.load(), int(transfer::ConnectionLimits::kPerHost));
        EXPECT_LE(state->peak.load(), n);
    }
    for (const char* bad : {"0", "9", "x", "-2"}) {
        state->peak = 0;
        const CliRun r = runCli({"scan", "--details", "--per-host", bad, url("index.html")});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_TRUE(r.err.contains("--per-host")) << bad << " " << r.err.toStdString();
        EXPECT_EQ(state->peak.load(), 0) << bad;
    }
}
