// The transfer limits against hostile servers: a compression bomb, a body
// that never ends, a body announced too large and a server that drips bytes
// just fast enough to stay above the low-speed limit. Each must end within
// its limit, with a reason, keep nothing of the body and cost bounded memory.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include "gui.h"
#include "inet.h"
#include "peak_memory.h"
#include "test_server.h"

namespace {

enum class As { Text, Bytes };

}  // namespace

class InetLimits : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }
    TestHttpServer server;
};

// With the limits as shipped: each bomb and endless body fails with the
// size reason, within seconds, and the window program's budget (250 MB above
// its idle size) is never approached.
TEST_F(InetLimits, BombsAndEndlessBodiesStopAtTheirSizeLimit) {
    const struct {
        const char* path;
        As as;
        const char* reasonHas;
    } cases[] = {
        {"/bomb?enc=gzip", As::Text, "ページが大きすぎます（32 MB を超えました）"},
        {"/bomb?enc=deflate", As::Text, "32 MB"},
        {"/bomb?enc=br", As::Text, "32 MB"},
        {"/bomb?enc=gzip", As::Bytes, "データが大きすぎます（64 MB を超えました）"},
        {"/bomb?enc=br", As::Bytes, "64 MB"},
        {"/endless", As::Text, "32 MB"},
        {"/endless?type=image/jpeg", As::Bytes, "64 MB"},
        // Announced too large: refused before the body starts.
        {"/sized?bytes=2000000000", As::Bytes, "64 MB"},
    };
    ASSERT_TRUE(resetPeak()) << "no /proc/self/clear_refs";
    for (const auto& c : cases) {
        const std::string what = std::string(c.path) + (c.as == As::Text ? " (text)" : " (bytes)");
        Inet inet;
        const long before = statusKib("VmRSS:");
        resetPeak();
        QElapsedTimer t;
        t.start();
        const bool empty = c.as == As::Text ? inet.OpenURL(server.qurl(c.path)).isEmpty()
                                            : inet.OpenURL(server.qurl(c.path), 1).isEmpty();
        EXPECT_TRUE(empty) << what;
        EXPECT_LT(t.elapsed(), 20000) << what;
        EXPECT_EQ(inet.ResponseCode, kTooLargeCode) << what << ": " << inet.ResponseInfo.toStdString();
        EXPECT_TRUE(inet.ResponseInfo.contains(QString::fromUtf8(c.reasonHas)))
            << what << ": " << inet.ResponseInfo.toStdString();
        EXPECT_TRUE(inet.lastResult().body.isEmpty()) << what;
        if (kPeakMemoryMeaningful) {
            EXPECT_LT(statusKib("VmHWM:") - before, 250 * 1024) << what;
        }
    }
}

// At the limit a body arrives whole; one byte more and nothing arrives.
// Text, bytes and a local file follow their own limit.
TEST_F(InetLimits, TheLimitIsInclusive) {
    const QString local = testHome() + "/local.bin";
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3001, 'x'));
    }
    const struct {
        QString url;
        As as;
        bool ok;
    } cases[] = {
        {server.qurl("/sized?bytes=1000"), As::Text, true},
        {server.qurl("/sized?bytes=1001"), As::Text, false},
        {server.qurl("/sized?bytes=2000"), As::Bytes, true},
        {server.qurl("/sized?bytes=2001"), As::Bytes, false},
        // Chunked: no length announced, counted as it comes.
        {server.qurl("/bomb?enc=gzip&mb=1"), As::Bytes, false},
        {"file://" + local, As::Text, false},
        {"file://" + local, As::Bytes, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.url.toStdString() + (c.as == As::Text ? " (text)" : " (bytes)");
        Inet inet;
        inet.limits.pageBytes = 1000;
        inet.limits.memoryBytes = 2000;
        const qsizetype size = c.as == As::Text ? inet.OpenURL(c.url).size() : inet.OpenURL(c.url, 1).size();
        EXPECT_EQ(inet.ResponseCode == 0, c.ok) << what << ": " << inet.ResponseInfo.toStdString();
        if (c.ok) {
            EXPECT_EQ(size, c.as == As::Text ? 1000 : 2000) << what;
        } else {
            EXPECT_EQ(size, 0) << what;
            EXPECT_EQ(inet.ResponseCode, kTooLargeCode) << what;
        }
    }
}

// A file streamed to disk has neither limit: it may be larger than any body
// kept in memory, and take longer than a page may.
TEST_F(InetLimits, StreamedFilesHaveNoSizeOrOverallTimeLimit) {
    Inet inet;
    inet.limits.memoryBytes = 1000;
    inet.limits.pageBytes = 1000;
    inet.limits.wholeTransferSecs = 1;
    QBuffer big;
    big.open(QIODevice::WriteOnly);
    EXPECT_TRUE(inet.OpenURLToFile(server.qurl("/sized?bytes=300000"), &big)) << inet.ResponseInfo.toStdString();
    EXPECT_EQ(big.data().size(), 300000);
    QBuffer slow;
    slow.open(QIODevice::WriteOnly);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(inet.OpenURLToFile(server.qurl("/slow?bytes=8&ms=250"), &slow)) << inet.ResponseInfo.toStdString();
    EXPECT_GE(t.elapsed(), 1500);
    EXPECT_EQ(slow.data(), QByteArray("abcdefgh"));
}

// A drip of a few bytes a second stays above the low-speed limit; a page
// ends at its overall limit all the same, with its own reason. Bytes held
// in memory have no overall limit (they are a file being captured).
TEST_F(InetLimits, ADripEndsAtTheOverallLimitForPages) {
    Inet inet;
    inet.limits.wholeTransferSecs = 2;
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(inet.OpenURL(server.qurl("/slow?bytes=100000&ms=500")).isEmpty());
    const qint64 ms = t.elapsed();
    EXPECT_GE(ms, 1900);
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(inet.ResponseCode, kTooSlowCode);
    EXPECT_EQ(inet.ResponseInfo, QString::fromUtf8("2 秒以内に受信が終わりませんでした"));

    t.restart();
    EXPECT_EQ(inet.OpenURL(server.qurl("/slow?bytes=6&ms=500"), 1), QByteArray("abcdef"));
    EXPECT_GE(t.elapsed(), 2500);
    EXPECT_EQ(inet.ResponseCode, 0);

    // The same control works normally afterwards.
    EXPECT_EQ(inet.OpenURL(server.qurl("/redirect/0")), QStringLiteral("redirected"));
}

// The command-line side (fetchUrl) keeps the same limits per use.
TEST_F(InetLimits, FetchUrlAppliesTheLimitsOfItsUse) {
    TransferLimits small;
    small.pageBytes = 100;
    small.memoryBytes = 200;
    small.wholeTransferSecs = 1;
    const struct {
        const char* path;
        BodyUse use;
        int code;  // 0: ok
    } cases[] = {
        {"/sized?bytes=100", BodyUse::Page, 0},
        {"/sized?bytes=101", BodyUse::Page, kTooLargeCode},
        {"/sized?bytes=200", BodyUse::Memory, 0},
        {"/sized?bytes=201", BodyUse::Memory, kTooLargeCode},
        {"/endless", BodyUse::Page, kTooLargeCode},
        {"/slow?bytes=1000&ms=300", BodyUse::Page, kTooSlowCode},
    };
    for (const auto& c : cases) {
        const FetchResult r = fetchUrl(server.qurl(c.path), small, {}, {}, c.use);
        EXPECT_EQ(r.code, c.code) << c.path << ": " << r.reason.toStdString();
        EXPECT_EQ(r.ok, c.code == 0) << c.path;
        if (!r.ok) {
            EXPECT_TRUE(r.body.isEmpty()) << c.path;
        }
    }
}
