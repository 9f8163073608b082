// The found-files window's transfers through the transfer engine: whole
// files and heads (a range request, the size from the headers), several at
// once within the connection limits, the page as Referer, and a cancel that
// leaves nothing running and answers nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "gui.h"
#include "media_fetcher.h"
#include "print_qt.h"
#include "test_server.h"
#include "transfer_engine.h"

namespace {

std::string bytesOf(size_t size, unsigned seed) {
    std::string out(size, '\0');
    unsigned h = seed * 2654435761u + 1u;
    for (char& c : out) {
        h = h * 1103515245u + 12345u;
        c = char(h >> 24);
    }
    return out;
}

QByteArray qbytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

constexpr size_t kLarge = 1'000'000;
constexpr size_t kSmall = 5'000;
constexpr size_t kChunked = 300'000;
constexpr size_t kIgnored = 32 * 1024 * 1024;

class MediaFetcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = server.server();
        // What each request asked for, by path.
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex);
            ++requests[req.path];
            ranges[req.path] = req.get_header_value("Range");
            referers[req.path] = req.get_header_value("Referer");
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Files the server library cuts ranges out of (206 with Content-Range).
        s.Get("/large.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(bytesOf(kLarge, 1), "application/octet-stream");
        });
        s.Get("/small.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(bytesOf(kSmall, 2), "application/octet-stream");
        });
        // Chunked: no length and no range, the whole file every time.
        s.Get("/chunked.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                static const std::string body = bytesOf(kChunked, 3);
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                return sink.write(body.data() + offset, std::min<size_t>(16384, body.size() - offset));
            });
        });
        // A large file with its length, the range ignored: 200 and every byte.
        s.Get("/ignores.bin", [this](const httplib::Request& req, httplib::Response& res) {
            const_cast<httplib::Request&>(req).ranges.clear();
            res.set_content_provider(kIgnored, "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         static const std::string piece = bytesOf(65536, 4);
                                         ignoredSent = offset;
                                         return sink.write(piece.data(), std::min(length, piece.size()));
                                     });
        });
        // An empty file: no range of it exists.
        s.Get("/empty.bin", [](const httplib::Request& req, httplib::Response& res) {
            if (req.has_header("Range")) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */0");
                return;
            }
            res.set_content("", "application/octet-stream");
        });
        // Slow answers, counting how many are under way at once.
        s.Get(R"(/slow/(\d+)\.jpg)", [this](const httplib::Request&, httplib::Response& res) {
            const int now = ++underWay;
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            --underWay;
            res.set_content(bytesOf(1000, 5), "image/jpeg");
        });
        // Drips until the client goes away; counts the ones that saw it go.
        s.Get(R"(/drip/(\d+)\.jpg)", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("image/jpeg", [this](size_t, httplib::DataSink& sink) {
                static const std::string piece(500, 'x');
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!sink.is_writable() || !sink.write(piece.data(), piece.size())) {
                    ++dripsDropped;
                    return false;
                }
                return true;
            });
        });
        server.start();
    }

    int requestsFor(const std::string& path) {
        std::lock_guard lock(mutex);
        return requests[path];
    }
    std::string rangeOf(const std::string& path) {
        std::lock_guard lock(mutex);
        return ranges[path];
    }
    std::string refererOf(const std::string& path) {
        std::lock_guard lock(mutex);
        return referers[path];
    }
    int requestsUnder(const std::string& prefix) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& [path, count] : requests)
            if (path.rfind(prefix, 0) == 0) n += count;
        return n;
    }

    // One transfer through the window's fetcher, to its answer.
    MediaReply viaFetcher(const MediaRequest& request) {
        EngineMediaFetcher fetcher;
        MediaReply out;
        bool answered = false;
        fetcher.fetch(request, [&](const MediaReply& r) {
            out = r;
            answered = true;
        });
        EXPECT_TRUE(waitUntil([&] { return answered; }, 10000)) << request.address.toStdString();
        return out;
    }

    std::mutex mutex;
    std::map<std::string, int> requests;
    std::map<std::string, std::string> ranges;
    std::map<std::string, std::string> referers;
    std::atomic<int> underWay{0};
    std::atomic<int> most{0};
    std::atomic<int> dripsDropped{0};
    std::atomic<size_t> ignoredSent{0};
    TestHttpServer server;
};

TEST_F(MediaFetcherTest, WholeFilesAndHeadsWithTheirSizes) {
    constexpr qint64 kHead = MediaFetcher::kHeadKeep;
    const std::string askedRange = "bytes=0-" + std::to_string(kHead - 1);
    const struct {
        const char* path;
        bool headOnly;
        bool ok;
        qint64 size;
        qint64 bodySize;
        bool complete;
        int requests;
        std::string range;  // the Range header of the last request
        QByteArray firstBytes;
        const char* reason;
    } cases[] = {
        {"/large.bin", false, true, kLarge, kLarge, true, 1, "", qbytes(bytesOf(kLarge, 1)), ""},
        {"/large.bin", true, true, kLarge, kHead, false, 1, askedRange, qbytes(bytesOf(kLarge, 1)).left(kHead), ""},
        {"/small.bin", true, true, kSmall, kSmall, true, 1, askedRange, qbytes(bytesOf(kSmall, 2)), ""},
        // No range of a chunked answer from the server library: asked again
        // without one; no length told, so the head is kept and the rest counted.
        {"/chunked.bin", true, true, kChunked, kHead, false, 2, "", qbytes(bytesOf(kChunked, 3)).left(kHead), ""},
        // The range ignored: stopped after the head, the size from Content-Length.
        {"/ignores.bin", true, true, kIgnored, kHead, false, 1, askedRange, QByteArray(), ""},
        // 416 for the range: asked again without one.
        {"/empty.bin", true, true, 0, 0, true, 2, "", QByteArray(), ""},
        {"/missing.bin", true, false, -1, 0, false, 1, askedRange, QByteArray(), "HTTP 404"},
        {"/missing.bin", false, false, -1, 0, false, 1, "", QByteArray(), "HTTP 404"},
    };
    for (const bool commandLine : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (c.headOnly ? " head" : " whole") +
                         (commandLine ? " (command line)" : " (window)"));
            MediaRequest request;
            request.address = server.qurl(c.path);
            request.referer = QStringLiteral("http://gallery.example/page%1.html").arg(commandLine);
            request.headOnly = c.headOnly;
            const int before = requestsFor(c.path);
            const MediaReply reply = commandLine ? fetchMedia(request) : viaFetcher(request);
            EXPECT_EQ(reply.ok, c.ok);
            EXPECT_EQ(reply.size, c.size);
            EXPECT_EQ(reply.body.size(), c.bodySize);
            EXPECT_EQ(reply.complete, c.complete);
            EXPECT_EQ(reply.reason, QString::fromUtf8(c.reason));
            if (!c.firstBytes.isEmpty()) {
                EXPECT_TRUE(reply.body == c.firstBytes);
            }
            EXPECT_EQ(rangeOf(c.path), c.range);
            EXPECT_EQ(refererOf(c.path), request.referer.toStdString());
            EXPECT_EQ(requestsFor(c.path) - before, c.requests);
        }
    }
    // The file whose range was ignored was not sent whole.
    EXPECT_LT(ignoredSent.load(), kIgnored / 2);
}

TEST_F(MediaFetcherTest, SeveralAtOnceWithinTheLimitOfOneHostAndInOrder) {
    EngineMediaFetcher fetcher;
    ASSERT_GE(fetcher.capacity(), int(transfer::ConnectionLimits::kPerHost));
    std::vector<int> order;
    for (int i = 0; i < 12; ++i) {
        MediaRequest request;
        request.address = server.qurl("/slow/" + std::to_string(i) + ".jpg");
        fetcher.fetch(request, [&order, i](const MediaReply& r) {
            EXPECT_TRUE(r.ok);
            order.push_back(i);
        });
    }
    ASSERT_TRUE(waitUntil([&] { return order.size() == 12; }, 10000));
    EXPECT_EQ(most.load(), int(transfer::ConnectionLimits::kPerHost));
    EXPECT_EQ(fetcher.running(), 0);
    // Started in the order asked: none of the last four ended before the first four.
    EXPECT_LT(std::find(order.begin(), order.end(), 3) - order.begin(),
              std::find(order.begin(), order.end(), 8) - order.begin());
}

TEST_F(MediaFetcherTest, CancelAllLeavesNothingRunningAndAnswersNothing) {
    EngineMediaFetcher fetcher;
    int answers = 0;
    for (int i = 0; i < 10; ++i) {
        MediaRequest request;
        request.address = server.qurl("/drip/" + std::to_string(i) + ".jpg");
        request.headOnly = i % 2 == 1;
        fetcher.fetch(request, [&answers](const MediaReply&) { ++answers; });
    }
    // The first ones are on their way.
    ASSERT_TRUE(waitUntil([&] { return requestsUnder("/drip/") >= int(transfer::ConnectionLimits::kPerHost); }, 5000));
    EXPECT_EQ(fetcher.running(), 10);
    fetcher.cancelAll();
    EXPECT_EQ(fetcher.running(), 0);
    const int started = requestsUnder("/drip/");
    EXPECT_LT(started, 10);
    // The server sees every started transfer's connection go; none starts later.
    EXPECT_TRUE(waitUntil([&] { return dripsDropped.load() == started; }, 5000))
        << dripsDropped.load() << " of " << started;
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(requestsUnder("/drip/"), started);
    EXPECT_EQ(answers, 0);

    // The fetcher goes on working after a cancel.
    MediaRequest again;
    again.address = server.qurl("/small.bin");
    bool answered = false;
    fetcher.fetch(again, [&](const MediaReply& r) { answered = r.ok && r.size == qint64(kSmall); });
    EXPECT_TRUE(waitUntil([&] { return answered; }, 5000));
}

}  // namespace
