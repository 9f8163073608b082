// The transfer engine against a loopback server: downloads run side by side
// within the connection limits, every request carries the session (agent,
// cookies) and its Referer, busy answers are retried within their bounds,
// and a resumed download continues only the same file.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "test_server.h"
#include "transfer_engine.h"

// Lets gtest show QString values in failure messages as quoted UTF-8.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using transfer::Engine;
using transfer::Request;
using transfer::Result;

// The fixed seed gives the same bytes on every run, and any of the 256 byte values can occur, so
// the body is binary.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// Passing the size keeps embedded zero bytes that a C-string conversion would cut off.
QByteArray qbytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Counts the requests under way at once.
struct Concurrency {
    std::mutex mutex;
    int now = 0;
    int most = 0;
    void enter() {
        std::lock_guard lock(mutex);
        most = std::max(most, ++now);
    }
    void leave() {
        std::lock_guard lock(mutex);
        --now;
    }
};

class TransferEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared session is process-wide, so cookies and the agent are reset here to keep one
        // test's session out of the next.
        transfer::Session::shared().clearCookies();
        transfer::Session::shared().setUserAgent({});
        auto& s = server.server();
        s.Get(R"(/wait/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            concurrency.enter();
            // Each request holds its slot for 120 ms, long enough for the requests the engine runs
            // together to overlap and be counted.
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            concurrency.leave();
            res.set_content("page " + req.matches[1].str(), "text/plain");
        });
        s.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("UA=" + req.get_header_value("User-Agent") + "\nReferer=" +
                                req.get_header_value("Referer") + "\nCookie=" + req.get_header_value("Cookie"),
                            "text/plain");
        });
        // Only the first call is refused (429, retry after 1 s); every later call succeeds, which
        // gives exactly two tries.
        s.Get("/busy-once", [this](const httplib::Request&, httplib::Response& res) {
            if (busyOnceCalls++ == 0) {
                res.status = 429;
                res.set_header("Retry-After", "1");
                res.set_content("slow down", "text/plain");
                return;
            }
            res.set_content("now ok", "text/plain");
        });
        s.Get("/always-503", [this](const httplib::Request&, httplib::Response& res) {
            ++always503Calls;
            res.status = 503;
            // A wait of 0 lets the engine retry at once until its try limit, so the case runs
            // fast.
            res.set_header("Retry-After", "0");
            res.set_content("down", "text/plain");
        });
        s.Get("/long-wait", [this](const httplib::Request&, httplib::Response& res) {
            ++longWaitCalls;
            res.status = 429;
            // A wait of 120 s is longer than the engine will wait, so it gives up at once.
            res.set_header("Retry-After", "120");
            res.set_content("much later", "text/plain");
        });
        // A file with validators; cpp-httplib answers Range requests itself.
        s.Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
            noteRange(req);
            res.set_header("ETag", etag);
            res.set_content(fileBody, "application/octet-stream");
        });
        // The same file from a server that ignores Range.
        s.Get("/norange", [this](const httplib::Request& req, httplib::Response& res) {
            noteRange(req);
            res.set_header("ETag", etag);
            // Chunked and 200: the server library cannot cut a range out of it.
            res.status = 200;
            // The whole body is written in one chunk with status 200, whatever range was asked
            // for.
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                sink.write(fileBody.data(), fileBody.size());
                sink.done();
                return true;
            });
        });
        // A range from the wrong place: bytes 100-199 whatever was asked.
        s.Get("/wrongrange", [this](const httplib::Request& req, httplib::Response& res) {
            noteRange(req);
            if (!req.has_header("Range")) {
                res.set_content(fileBody, "application/octet-stream");
                return;
            }
            // Clearing the parsed ranges stops the library from cutting its own range out of the
            // content; the handler receives the request as const.
            const_cast<httplib::Request&>(req).ranges.clear();  // answered here, not by the library
            res.status = 206;
            // The Content-Range always claims bytes 100-199, so a client asking for other bytes
            // must notice the mismatch.
            res.set_header("Content-Range", "bytes 100-199/" + std::to_string(fileBody.size()));
            res.set_content(fileBody.substr(100, 100), "application/octet-stream");
        });
        s.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
            // Ten bytes every 20 ms with no end, so the download only stops when the client stops
            // it.
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t, httplib::DataSink& sink) {
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                 return sink.write("0123456789", 10);
                                             });
        });
        server.start();
    }

    TestHttpServer server;
    Concurrency concurrency;
    // Atomic because the handlers that count run on server threads while the test reads the
    // counts.
    std::atomic<int> busyOnceCalls{0};
    std::atomic<int> always503Calls{0};
    std::atomic<int> longWaitCalls{0};
    std::string fileBody = randomBytes(200000, 7);
    std::string etag = "\"v1\"";
    // Only the first Range header since the last clear is kept, so a whole-file request that
    // follows a restart cannot overwrite the resume request.
    std::string firstRange;  // of the requests since the last clear
    std::mutex rangeMutex;
    void noteRange(const httplib::Request& req) {
        std::lock_guard lock(rangeMutex);
        if (firstRange.empty()) firstRange = req.get_header_value("Range");
    }
};

TEST_F(TransferEngineTest, RunsSideBySideWithinTheConnectionLimits) {
    struct Case {
        long total, perHost;
        int expectMost;
    };
    // Twelve requests to one host exceed every limit here, so the highest overlap equals the
    // smaller of the total and per-host limits: (8, 4) gives 4, (8, 2) gives 2, (1, 4) gives 1.
    const Case cases[] = {{8, 4, 4}, {8, 2, 2}, {1, 4, 1}};
    for (const Case& c : cases) {
        // now returns to 0 by itself when each case ends; only the high-water mark needs
        // resetting.
        concurrency.most = 0;
        Engine engine({}, &transfer::Session::shared(), c.total, c.perHost);
        QStringList bodies(12);
        for (int i = 0; i < 12; ++i) {
            Request r;
            r.url = server.qurl("/wait/" + std::to_string(i));
            // i is captured by value, so each callback fills its own slot in the list.
            engine.add(r, [&bodies, i](Engine::Id, const Result& res) { bodies[i] = QString::fromLatin1(res.body); });
        }
        engine.runAll();
        for (int i = 0; i < 12; ++i) EXPECT_EQ(bodies[i], QStringLiteral("page %1").arg(i));
        EXPECT_EQ(concurrency.most, c.expectMost) << "total " << c.total << " per host " << c.perHost;
    }
}

TEST_F(TransferEngineTest, SendsTheSessionAgentCookiesAndReferer) {
    const std::string host = "127.0.0.1";
    struct Case {
        const char* agent;
        QByteArray cookie;
        QString referer;
        const char* expectUa;
        const char* expectReferer;
        const char* expectCookie;
    };
    // Kept as a std::string so the c_str pointers in the cases stay valid.
    const std::string defaultUa = transfer::defaultUserAgent().toStdString();
    const Case cases[] = {
        {"", {}, {}, defaultUa.c_str(), "", ""},
        {"TestAgent/2", {}, QStringLiteral("http://example.jp/page.html"), "TestAgent/2",
         "http://example.jp/page.html", ""},
        {"", "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc123", {}, defaultUa.c_str(), "", "sid=abc123"},
        // Another host's cookie is not sent.
        {"", "example.jp\tFALSE\t/\tFALSE\t0\tsid\tnope", {}, defaultUa.c_str(), "", ""},
    };
    for (const Case& c : cases) {
        transfer::Session::shared().clearCookies();
        transfer::Session::shared().setUserAgent(QString::fromUtf8(c.agent));
        if (!c.cookie.isEmpty()) transfer::Session::shared().setCookie(c.cookie);
        // Sends through the shared session set up above.
        Engine engine;
        Request r;
        r.url = server.qurl("/headers");
        r.referer = c.referer;
        const Result res = engine.fetch(r);
        ASSERT_TRUE(res.ok) << res.reason.toStdString();
        const std::string expect = std::string("UA=") + c.expectUa + "\nReferer=" + c.expectReferer +
                                   "\nCookie=" + c.expectCookie;
        EXPECT_EQ(res.body.toStdString(), expect);
    }
}

TEST_F(TransferEngineTest, CookieFileReplacesByNameAndSkipsComments) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The plain comment line is skipped, the #HttpOnly_ line is read as a cookie, the second a
    // replaces the first, and the CRLF and blank lines are accepted, which leaves two cookie
    // lines.
    f.write("# Netscape HTTP Cookie File\n"
            "127.0.0.1\tFALSE\t/\tFALSE\t0\ta\tfirst\n"
            "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tb\thidden\n"
            "127.0.0.1\tFALSE\t/\tFALSE\t0\ta\tsecond\r\n"
            "\n");
    f.close();
    transfer::Session session;
    ASSERT_TRUE(session.loadCookieFile(path));
    EXPECT_EQ(session.cookieLines().size(), 2);
    Engine engine({}, &session);
    Request r;
    r.url = server.qurl("/headers");
    const Result res = engine.fetch(r);
    // The order of the two cookies is not fixed, so both orders pass.
    EXPECT_TRUE(res.body.contains("Cookie=a=second; b=hidden") || res.body.contains("Cookie=b=hidden; a=second"))
        << res.body.toStdString();
    QString why;
    EXPECT_FALSE(session.loadCookieFile(dir.filePath("missing.txt"), &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST_F(TransferEngineTest, RetriesBusyAnswersWithinTheirBounds) {
    struct Case {
        const char* path;
        bool ok;
        int tries;
        long status;
        std::atomic<int>* calls;
    };
    // Each case is a busy answer: one refusal then success, refusals until the try limit, and a
    // wait too long to keep.
    const Case cases[] = {
        {"/busy-once", true, 2, 200, &busyOnceCalls},
        {"/always-503", false, transfer::RetryPolicy::kMaxTries, 503, &always503Calls},
        // 120 s is beyond what we wait: failed at once, asked once.
        {"/long-wait", false, 1, 429, &longWaitCalls},
    };
    for (const Case& c : cases) {
        Engine engine;
        Request r;
        r.url = server.qurl(c.path);
        const auto started = std::chrono::steady_clock::now();
        const Result res = engine.fetch(r);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(res.ok, c.ok) << c.path;
        EXPECT_EQ(res.tries, c.tries) << c.path;
        // The server's own count must equal the tries reported, so each try reached the server.
        EXPECT_EQ(c.calls->load(), c.tries) << c.path;
        EXPECT_EQ(res.httpStatus, c.status) << c.path;
        if (!c.ok) {
            EXPECT_EQ(res.reason, QStringLiteral("HTTP %1").arg(c.status)) << c.path;
        }
        if (QByteArray(c.path) == "/busy-once") {
            // Retry-After 1 is honoured; 900 ms rather than a full second allows for timer slack.
            EXPECT_GE(took, std::chrono::milliseconds(900));
        }
        if (QByteArray(c.path) == "/long-wait") {
            EXPECT_LT(took, std::chrono::seconds(5));
        }
    }
}

TEST(RetryAfter, ReadsSecondsAndDates) {
    // A fixed UTC instant: a date ten seconds after it gives 10, a date before it gives 0, and
    // negative, blank or non-numeric values give -1.
    const qint64 now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch();
    struct Case {
        const char* value;
        int expect;
    };
    const Case cases[] = {
        {"1", 1},       {" 30 ", 30}, {"0", 0}, {"-5", -1}, {"", -1}, {"soon", -1},
        {"Fri, 02 Jan 2026 03:04:15 GMT", 10},
        {"Fri, 02 Jan 2026 03:00:00 GMT", 0},  // already past
    };
    for (const Case& c : cases) EXPECT_EQ(transfer::retryAfterSeconds(c.value, now), c.expect) << c.value;
}

TEST_F(TransferEngineTest, ResumesOnlyTheSameFile) {
    // 100000 of the 200000 bytes count as received by an earlier attempt.
    const qint64 half = qint64(fileBody.size() / 2);
    struct Case {
        const char* path;
        std::string serverEtag;
        QByteArray ifRange;
        bool expectPartial;
        bool expectRestart;
    };
    const Case cases[] = {
        {"/file", "\"v1\"", "\"v1\"", true, false},
        // The file changed on the server: its whole new body.
        {"/file", "\"v2\"", "\"v1\"", false, true},
        // A server without ranges sends the whole file: start over.
        {"/norange", "\"v1\"", "\"v1\"", false, true},
    };
    for (const Case& c : cases) {
        etag = c.serverEtag;
        firstRange.clear();
        Engine engine;
        // Seeded with the first half, as an earlier interrupted download would have left it.
        QByteArray got = qbytes(fileBody).left(half);  // what the earlier try kept
        int restarts = 0;
        Request r;
        r.url = server.qurl(c.path);
        r.resumeFrom = half;
        r.ifRange = c.ifRange;
        r.sink = [&got](const char* data, qsizetype n) {
            got.append(data, n);
            return true;
        };
        // A restart discards the kept half, so a whole body sent afresh is appended from byte 0
        // and still matches the file.
        r.restart = [&] {
            ++restarts;
            got.clear();
            return true;
        };
        const Result res = engine.fetch(r);
        ASSERT_TRUE(res.ok) << c.path << " " << res.reason.toStdString();
        // The first request asked for the rest (a new version is then asked for whole).
        EXPECT_EQ(firstRange, "bytes=" + std::to_string(half) + "-") << c.path;
        EXPECT_EQ(res.partial, c.expectPartial) << c.path;
        EXPECT_EQ(restarts > 0, c.expectRestart) << c.path;
        EXPECT_EQ(res.totalSize, qint64(fileBody.size())) << c.path;
        // In all three cases, resumed or restarted, the bytes in got must equal the whole file.
        EXPECT_TRUE(got == qbytes(fileBody)) << c.path << " got " << got.size() << " bytes";
    }
}

TEST_F(TransferEngineTest, AsksForTheFirstBytesOnly) {
    const qint64 whole = qint64(fileBody.size());
    const struct {
        const char* path;
        bool partial;
        qint64 received;
    } cases[] = {
        {"/file", true, 1000},
        // Without ranges, or with a range of other bytes: the whole file.
        {"/norange", false, whole},
        {"/wrongrange", false, whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        firstRange.clear();
        Engine engine;
        Request r;
        r.url = server.qurl(c.path);
        // Asks for bytes 0-999; partial is true only when the server returns that very range, and
        // otherwise the whole file is kept, so totalSize is 200000 in every case.
        r.firstBytes = 1000;
        // Accepts starting over, which the engine needs when a server sends the whole file instead
        // of the range.
        r.restart = [] { return true; };
        const Result res = engine.fetch(r);
        ASSERT_TRUE(res.ok) << res.reason.toStdString();
        EXPECT_EQ(firstRange, "bytes=0-999");
        EXPECT_EQ(res.partial, c.partial);
        EXPECT_EQ(res.totalSize, whole);
        EXPECT_EQ(res.received, c.received);
        EXPECT_TRUE(res.body == qbytes(fileBody).left(c.received));
    }
}

TEST_F(TransferEngineTest, CancelEndsARunningDownloadAndReportsIt) {
    Engine engine;
    int sinkCallsAfterCancel = 0;
    bool cancelledNow = false;
    Result seen;
    Request r;
    r.url = server.qurl("/drip");
    // Counts writes after the cancel; there must be none, so no data is delivered once cancel
    // returns.
    r.sink = [&](const char*, qsizetype) {
        if (cancelledNow) ++sinkCallsAfterCancel;
        return true;
    };
    const Engine::Id id = engine.add(r, [&](Engine::Id, const Result& res) { seen = res; });
    Request other;
    other.url = server.qurl("/wait/1");
    Result otherResult;
    engine.add(other, [&](Engine::Id, const Result& res) { otherResult = res; });
    const auto started = std::chrono::steady_clock::now();
    // The callback runs while transfers are going on; after 200 ms it cancels the endless drip
    // only, and the /wait request still completes normally.
    engine.runAll([&] {
        if (!cancelledNow && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(200)) {
            cancelledNow = true;
            engine.cancel(id);
        }
    });
    EXPECT_TRUE(seen.cancelled);
    EXPECT_FALSE(seen.ok);
    EXPECT_EQ(sinkCallsAfterCancel, 0);
    EXPECT_TRUE(otherResult.ok);
    EXPECT_EQ(engine.pending(), 0);
}

TEST_F(TransferEngineTest, FailuresCarryTheirReason) {
    struct Case {
        QString url;
        bool ok;
        int code;
    };
    const Case cases[] = {
        {server.qurl("/status/404"), false, 404},
        {QStringLiteral("gopher://127.0.0.1/"), false, 1},  // CURLE_UNSUPPORTED_PROTOCOL
        {QStringLiteral("file:///nonexistent/torimo-none"), false, 26},  // CURLE_READ_ERROR
    };
    for (const Case& c : cases) {
        Engine engine;
        Request r;
        r.url = c.url;
        const Result res = engine.fetch(r);
        EXPECT_EQ(res.ok, c.ok) << c.url.toStdString();
        EXPECT_EQ(res.code, c.code) << c.url.toStdString();
        EXPECT_FALSE(res.reason.isEmpty()) << c.url.toStdString();
    }
    // A sink that refuses ends the download as failed.
    Engine engine;
    Request r;
    r.url = server.qurl("/file");
    // A sink that returns false aborts the transfer, which is reported as code 23.
    r.sink = [](const char*, qsizetype) { return false; };
    const Result res = engine.fetch(r);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.code, 23);  // CURLE_WRITE_ERROR
}

}  // namespace
