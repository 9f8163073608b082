// The transfer control against a loopback server: bodies arrive exactly,
// every failure gives an empty result with a reason, never a hang, and the
// windows keep running while a download waits.
#include <gtest/gtest.h>

#include <QBuffer>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "fakes.h"
#include "gui.h"
#include "homesite.h"
#include "inet.h"
#include "test_server.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A fixed seed gives the same bytes on every run, so a failure repeats; keeping the low 8 bits
// covers every byte value.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// Passing the size explicitly keeps embedded zero bytes, which a constructor reading a plain char
// pointer would stop at.
QByteArray qbytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// A loopback port with nothing listening on it.
int refusedPort() {
    // Binding to port 0 lets the system pick a free loopback port; reading the port back and
    // closing the socket leaves a port with nothing listening on it.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Multibyte UTF-8 text, checked both as decoded text and as raw bytes.
const char kUtf8Page[] = "<html><body>こんにちは、世界。①～</body></html>";
// "日本語のページ" in Shift_JIS and EUC-JP
const char kSjisText[] = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83\x57";
// Served as text/plain with no charset, so the expected decoding has to come from the bytes alone.
const char kEucText[] = "\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xda\xa1\xbc\xa5\xb8";

}  // namespace

// Runs a loopback HTTP server, one for each test, with routes for each charset case and for
// binary, large and empty bodies.
class InetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Routes are registered before start().
        auto& s = server.server();
        s.Get("/utf8", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kUtf8Page, "text/html; charset=UTF-8");
        });
        s.Get("/sjis-header", [](const httplib::Request&, httplib::Response& res) {
            // Here the charset is given only in the Content-Type header.
            res.set_content(kSjisText, "text/html; charset=Shift_JIS");
        });
        s.Get("/sjis-meta", [](const httplib::Request&, httplib::Response& res) {
            // Here the header gives no charset; only the meta tag inside the page names one.
            res.set_content(std::string("<html><head><meta http-equiv=\"Content-Type\" "
                                        "content=\"text/html; charset=Shift_JIS\"></head><body>") +
                                kSjisText + "</body></html>",
                            "text/html");
        });
        s.Get("/euc", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kEucText, "text/plain");
        });
        // The lambda captures this because binary and large are fixture members, already set up
        // before SetUp runs.
        s.Get("/binary", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(binary, "application/octet-stream");
        });
        s.Get("/large", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(large, "image/jpeg");
        });
        // An empty body counts as a success with no content, not as a failure.
        s.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        server.start();
    }

    TestHttpServer server;
    // Each byte value from 0 to 255, four times over (1024 bytes), so any text conversion or stop
    // at a zero byte shows up as a difference.
    std::string binary = [] {
        std::string b;
        for (int round = 0; round < 4; ++round)
            for (int i = 0; i < 256; ++i) b.push_back(static_cast<char>(i));
        return b;
    }();
    // 5 MiB + 17 = 5,242,897 bytes, enough to arrive in many pieces; the extra 17 keeps the length
    // off a power of two.
    std::string large = randomBytes(5 * 1024 * 1024 + 17, 42);
};

TEST_F(InetTest, TextBodiesAreDecodedByTheirCharset) {
    const struct {
        const char* path;
        QString text;
    } cases[] = {
        {"/utf8", QString::fromUtf8(kUtf8Page)},
        {"/sjis-header", QString::fromUtf8("日本語のページ")},
        {"/sjis-meta", QString::fromUtf8("<html><head><meta http-equiv=\"Content-Type\" "
                                         "content=\"text/html; charset=Shift_JIS\"></head><body>"
                                         "日本語のページ</body></html>")},
        {"/euc", QString::fromUtf8("日本語のページ")},
        {"/empty", QString()},
    };
    // One object is reused for all cases, so each success must set ResponseCode back to 0.
    Inet inet;
    for (const auto& c : cases) {
        // With no second argument, OpenURL returns text decoded by the body's charset; for /empty
        // it returns an empty QString.
        EXPECT_EQ(inet.OpenURL(server.qurl(c.path)), c.text) << c.path;
        EXPECT_EQ(inet.ResponseCode, 0) << c.path;
    }
}

TEST_F(InetTest, ByteBodiesArriveExactly) {
    const struct {
        const char* path;
        QByteArray bytes;
    } cases[] = {
        {"/binary", qbytes(binary)},
        {"/large", qbytes(large)},
        {"/sjis-header", QByteArray(kSjisText)},
        {"/utf8", QByteArray(kUtf8Page)},
    };
    Inet inet;
    for (const auto& c : cases) {
        // A second argument of 1 returns the raw bytes instead of decoded text.
        const QByteArray got = inet.OpenURL(server.qurl(c.path), 1);
        EXPECT_EQ(got.size(), c.bytes.size()) << c.path;
        // The check uses == so that a failure does not print megabytes of body.
        EXPECT_TRUE(got == c.bytes) << c.path;
        EXPECT_EQ(inet.ResponseCode, 0) << c.path;
    }
}

TEST_F(InetTest, StreamedBodiesArriveExactlyAndErrorsWriteNothing) {
    Inet inet;
    const struct {
        QString url;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {server.qurl("/large"), qbytes(large), true},
        {server.qurl("/binary"), qbytes(binary), true},
        {server.qurl("/empty"), QByteArray(), true},
        {"torimo://home/images/umi.gif", [] {
             QByteArray b, m;
             HomeSite::lookup("torimo://home/images/umi.gif", &b, &m);
             return b;
         }(), true},
        // An error status fails before its page is handed over.
        {server.qurl("/status/404"), QByteArray(), false},
        {server.qurl("/status/500"), QByteArray(), false},
        {QStringLiteral("http://127.0.0.1:1/refused"), QByteArray(), false},
    };
    for (const auto& c : cases) {
        // A QBuffer takes the place of the target file.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_EQ(inet.OpenURLToFile(c.url, &out), c.ok) << c.url.toStdString();
        EXPECT_TRUE(out.data() == c.bytes) << c.url.toStdString() << " got " << out.data().size();
        // ResponseCode must be 0 exactly when the transfer succeeded.
        EXPECT_EQ(inet.ResponseCode == 0, c.ok) << c.url.toStdString();
    }
    // A device that refuses to write ends the transfer as a failure.
    QBuffer closed;
    // The buffer was never opened, so every write fails.
    EXPECT_FALSE(inet.OpenURLToFile(server.qurl("/large"), &closed));
    EXPECT_NE(inet.ResponseCode, 0);
}

TEST_F(InetTest, ServedFolderFilesArrive) {
    const QString folder = testHome() + "/site";
    ASSERT_TRUE(QDir().mkpath(folder + "/img"));
    QFile f(folder + "/img/a001.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray jpeg = qbytes(randomBytes(70000, 7));
    f.write(jpeg);
    f.close();
    // A name with Japanese characters and a blank, to test how addresses are encoded.
    QFile jp(folder + QString::fromUtf8("/img/写真 1.jpg"));
    ASSERT_TRUE(jp.open(QIODevice::WriteOnly));
    jp.write(jpeg.left(1000));
    jp.close();
    TestHttpServer site;
    // Serves the folder's files under the /files prefix.
    site.serveDir(folder.toStdString(), "/files");
    site.start();
    Inet inet;
    EXPECT_TRUE(inet.OpenURL(site.qurl("/files/img/a001.jpg"), 1) == jpeg);
    // Addresses taken from page text: raw Japanese and blanks, or already encoded.
    EXPECT_TRUE(inet.OpenURL(site.qurl("/files/img/") + QString::fromUtf8("写真 1.jpg"), 1) == jpeg.left(1000));
    // An address that is already percent-encoded must not be encoded again.
    EXPECT_TRUE(inet.OpenURL(site.qurl("/files/img/%E5%86%99%E7%9C%9F%201.jpg"), 1) == jpeg.left(1000));
    EXPECT_TRUE(inet.OpenURL(site.qurl("/files/img/none.jpg"), 1).isEmpty());
    // A missing file reports its HTTP status (404) in ResponseCode, the same field that carries
    // the other failure codes.
    EXPECT_EQ(inet.ResponseCode, 404);
}

// Each failure: empty text and bytes, a reason, and within the time limit.
TEST_F(InetTest, FailuresGiveAnEmptyResultWithAReason) {
    // The port is found before the cases are built, so the refused case connects to a port with no
    // listener.
    const int closedPort = refusedPort();
    const struct {
        const char* name;
        QString url;
        int code;      // expected ResponseCode
        int maxMs;     // the whole call, text or bytes
    } cases[] = {
        {"404", server.qurl("/status/404"), 404, 5000},
        {"500", server.qurl("/status/500"), 500, 5000},
        {"refused", QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), 7, 5000},
        {"stalled server", server.qurl("/stall"), 28, 8000},
        {"short body", server.qurl("/broken"), 18, 5000},
        {"redirect loop", server.qurl("/loop"), 47, 5000},
        {"eleven redirects", server.qurl("/redirect/11"), 47, 5000},
        {"unknown scheme", QStringLiteral("gopher://127.0.0.1/"), 1, 1000},
    };
    for (const auto& c : cases) {
        // Each case runs twice, as text and as bytes, each time with a new object, so no result
        // carries over from one run to the next.
        for (int asBytes = 0; asBytes < 2; ++asBytes) {
            Inet inet;
            // The stalled case has to end within its 8000 ms budget, so a two-second low-speed
            // limit is set here.
            inet.limits.lowSpeedTimeSecs = 2;
            QElapsedTimer t;
            t.start();
            const bool empty = asBytes ? inet.OpenURL(c.url, 1).isEmpty() : inet.OpenURL(c.url).isEmpty();
            const qint64 ms = t.elapsed();
            const std::string what = std::string(c.name) + (asBytes ? " (bytes)" : " (text)");
            EXPECT_TRUE(empty) << what;
            EXPECT_LT(ms, c.maxMs) << what;
            // ResponseInfo is printed, so a wrong code shows its reason.
            EXPECT_EQ(inet.ResponseCode, c.code) << what << ": " << inet.ResponseInfo.toStdString();
            EXPECT_FALSE(inet.ResponseInfo.isEmpty()) << what;
            EXPECT_FALSE(inet.lastResult().ok) << what;
        }
    }
}

TEST_F(InetTest, RedirectsAreFollowedUpToTen) {
    Inet inet;
    // Ten hops end at /redirect/0, which answers "redirected"; eleven hops fail, as the test above
    // checks.
    EXPECT_EQ(inet.OpenURL(server.qurl("/redirect/10")), QStringLiteral("redirected"));
    EXPECT_EQ(inet.ResponseCode, 0);
    // effectiveUrl records the address reached after the last redirect.
    EXPECT_EQ(inet.lastResult().effectiveUrl, server.qurl("/redirect/0"));
    EXPECT_EQ(inet.OpenURL(server.qurl("/redirect/1"), 1), QByteArray("redirected"));
}

// The caller blocks, but the event loop runs: a timer keeps ticking during a
// download of about a second.
TEST_F(InetTest, EventsRunDuringASlowDownload) {
    Inet inet;
    int ticks = 0;
    QTimer timer;
    // The timer is the lambda's context object, so the connection goes away when the timer is
    // destroyed.
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer t;
    t.start();
    // 20 bytes at 50 ms each take about 1000 ms, hence the 900 ms lower bound.
    const QByteArray body = inet.OpenURL(server.qurl("/slow?bytes=20&ms=50"), 1);
    const qint64 ms = t.elapsed();
    EXPECT_EQ(body, QByteArray("abcdefghijklmnopqrst"));
    EXPECT_GE(ms, 900);
    // A free-running 20 ms timer would tick ms/20 times; asking for a third of that (16 for 1000
    // ms) allows for a busy machine, but still fails if events stopped.
    EXPECT_GE(ticks, static_cast<int>(ms / 20 / 3)) << "ticks " << ticks << " in " << ms << " ms";
}

// The stop button: Cancel from an event during the download ends it at once.
TEST_F(InetTest, CancelEndsADownloadPromptly) {
    Inet inet;
    // The timer fires from the event loop that runs while OpenURL waits; using inet as its context
    // ties it to that object.
    QTimer::singleShot(300, &inet, [&] { inet.Cancel(); });
    QElapsedTimer t;
    t.start();
    // 1000 bytes at 50 ms each would take about 50 s, so ending within 3000 ms shows the cancel
    // took effect.
    const QByteArray body = inet.OpenURL(server.qurl("/slow?bytes=1000&ms=50"), 1);
    EXPECT_TRUE(body.isEmpty());
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_NE(inet.ResponseCode, 0);
    // The next download is not cancelled by the old request.
    EXPECT_EQ(inet.OpenURL(server.qurl("/utf8")), QString::fromUtf8(kUtf8Page));
}

TEST(InetLocal, FileAddressesReadLocalFiles) {
    // The blank in the folder name is what the percent-encoded case encodes.
    const QString folder = testHome() + "/local files";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/page.html";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 24 is the 23 written bytes plus the literal's closing zero, so the embedded zero byte and
    // the final one are both written and must both come back.
    const QByteArray content("<html>\x83\x79\x81\x5b\x83\x57\0end</html>", 24);
    f.write(content);
    f.close();
    // The file: addresses below are built on the path starting with "/".
    ASSERT_TRUE(path.startsWith('/'));

    const struct {
        const char* name;
        QString url;
    } cases[] = {
        {"no host, two slashes", "file://" + path.mid(1)},
        {"three slashes", "file://" + path},
        {"localhost", "file://localhost" + path},
        {"percent-encoded blank", "file://" + QString(path).replace(' ', "%20")},
        {"one slash", "file:" + path},
        {"fragment and query cut off", "file://" + path + "#top"},
    };
    // In the first case the leading slash is dropped, so the first folder name sits where a host
    // would be and must still be read as part of the path.
    Inet inet;
    for (const auto& c : cases) {
        EXPECT_TRUE(inet.OpenURL(c.url, 1) == content) << c.name;
        EXPECT_EQ(inet.ResponseCode, 0) << c.name;
    }
    // A missing local file gives an empty result, a non-zero code and a reason.
    EXPECT_TRUE(inet.OpenURL("file://" + folder.mid(1) + "/missing.html", 1).isEmpty());
    EXPECT_NE(inet.ResponseCode, 0);
    EXPECT_FALSE(inet.ResponseInfo.isEmpty());
}

TEST(InetLocal, HomeSiteIsServedWithoutANetwork) {
    Inet inet;
    // Both built-in addresses are served from inside the program.
    for (const char* address : {HomeSite::kStartAddress, HomeSite::kHomeAddress}) {
        const QString page = inet.OpenURL(QString::fromLatin1(address));
        EXPECT_TRUE(page.contains(QString::fromUtf8("自動画像・音楽・動画検索ダウンロードシステム")))
            << address;
        EXPECT_EQ(inet.ResponseCode, 0) << address;
    }
    EXPECT_TRUE(inet.OpenURL(QStringLiteral("torimo://home/no-such-page.html")).isEmpty());
    EXPECT_NE(inet.ResponseCode, 0);
}

// The command-line side: the same download without an event loop, and a
// cancel callback that stops it.
TEST_F(InetTest, FetchUrlBlocksAndCanBeCancelled) {
    // The blocking call reports the HTTP status and content type along with the body.
    const FetchResult ok = fetchUrl(server.qurl("/sjis-header"));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.body, QByteArray(kSjisText));
    EXPECT_EQ(ok.httpStatus, 200);
    EXPECT_TRUE(ok.contentType.contains("Shift_JIS"));

    QElapsedTimer t;
    t.start();
    const FetchResult stopped =
        fetchUrl(server.qurl("/slow?bytes=1000&ms=50"), {}, [&] { return t.elapsed() > 300; });
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.body.isEmpty());
    EXPECT_LT(t.elapsed(), 3000);
}

// Every test's server must shut down at once, even with a client stuck on a
// stalled or dripping route; otherwise test runs would hang at their end.
TEST(TestServer, StopsPromptlyWithClientsWaiting) {
    TestHttpServer server;
    server.start();
    FetchResult stalled, dripping;
    // Threads keep both requests waiting while stop() is called from this thread.
    std::thread a([&] { stalled = fetchUrl(server.qurl("/stall")); });
    std::thread b([&] { dripping = fetchUrl(server.qurl("/slow?bytes=100000&ms=100")); });
    // The 500 ms pause lets both requests reach the server before it stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QElapsedTimer t;
    t.start();
    server.stop();
    // stop() itself must finish within 2 s, and both clients must have given up within 4 s.
    EXPECT_LT(t.elapsed(), 2000);
    a.join();
    b.join();
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_FALSE(stalled.ok);
    EXPECT_FALSE(dripping.ok);
}

// Tests swap the transfer control for a recording stand-in and get the real
// one back afterwards.
TEST(InetFactory, StandInOnlyWhileInstalled) {
    {
        FakeFactories fakes;
        std::unique_ptr<Inet> inet(Inet::create());
        ASSERT_EQ(inet.get(), fakes.lastInet);
        fakes.lastInet->bodies["http://a.example/"] = "body";
        EXPECT_EQ(inet->OpenURL("http://a.example/"), "body");
        EXPECT_EQ(fakes.lastInet->requested, QStringList{"http://a.example/"});
        std::unique_ptr<PageView> view(PageView::create(nullptr));
        EXPECT_EQ(view.get(), fakes.lastPageView);
    }
    std::unique_ptr<Inet> real(Inet::create());
    EXPECT_EQ(qobject_cast<FakeInet*>(real.get()), nullptr);
    // The real object serves the home site without a network, so its start page is not empty.
    EXPECT_EQ(real->OpenURL(QString::fromLatin1(HomeSite::kStartAddress)).isEmpty(), false);
}

// A window closed during a download is deleted inside the download's wait
// (deleteLater runs in the nested event loop). OpenURL must still return
// without touching the deleted control; a sanitizer build
// (-DTORIMO_SANITIZE=ON) reports any use of its freed memory.
// Disabled while Inet::runBlocking still writes its members (and emits)
// after the wait: today this crashes the test program.
TEST_F(InetTest, OwnerDeletedDuringADownload) {
    // The window owns the transfer control as its QObject parent, so deleting the window deletes
    // the control.
    auto* window = new QObject;
    // QPointer turns null when the control is deleted, so the test can check that without touching
    // freed memory.
    QPointer<Inet> inet = new Inet(window);
    QTimer::singleShot(200, window, [window] { window->deleteLater(); });
    // 10 bytes at 100 ms each take about 1 s, so the deletion at 200 ms falls inside the download.
    const QByteArray body = inet->OpenURL(server.qurl("/slow?bytes=10&ms=100"), 1);
    EXPECT_TRUE(inet.isNull());
    // Either the whole body or an empty result is accepted.
    EXPECT_TRUE(body == "abcdefghij" || body.isEmpty()) << body.toStdString();
}
