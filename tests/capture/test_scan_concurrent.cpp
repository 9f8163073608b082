// Pages fetched several at a time give the very found list of a scan that
// fetches one page after another: same addresses, same order, whatever
// order the pages arrive in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "page_scanner.h"
#include "print_qt.h"
#include "test_server.h"
#include "textcodec.h"
#include "transfer_engine.h"

namespace {

class ConcurrentScan : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = server.server();
        // /s<N>/index.html links pages 1..N-1; each page answers after a
        // delay of its own (so later pages often arrive first) and shows
        // its own pictures, one shared by all and one of the page before.
        s.Get(R"(/s(\d+)/index\.html)", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1].str());
            std::string body = "<html><body><img src=\"logo.gif\">";
            for (int i = 1; i < n; ++i) body += "<a href=\"p" + std::to_string(i) + ".html\">" + std::to_string(i) + "</a>\n";
            res.set_content(body + "</body></html>", "text/html");
        });
        s.Get(R"(/s(\d+)/p(\d+)\.html)", [this](const httplib::Request& req, httplib::Response& res) {
            const int i = std::stoi(req.matches[2].str());
            inFlight.fetch_add(1);
            {
                std::lock_guard lock(mutex);
                most = std::max(most, inFlight.load());
            }
            // Every fourth page is late, so the ones after it arrive first.
            if (delayed && i % 4 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(3 + i % 5));
            inFlight.fetch_sub(1);
            res.set_content("<img src=\"common.gif\"><img src=\"p" + std::to_string(i) + ".jpg\">" +
                                "<img src=\"p" + std::to_string(i - 1) + ".jpg\">",
                            "text/html");
        });
        server.start();
    }

    // The scanner with the given way of fetching; returns the found list.
    QStringList scan(const QString& start, bool concurrent) {
        FoundList found;
        PageFetcher fetcher;
        transfer::Engine oneAtATime;
        ScanHooks hooks;
        if (concurrent) {
            hooks.prefetch = [&](const QStringList& addresses, const QString& referer) {
                fetcher.prefetch(addresses, referer);
            };
            hooks.fetchText = [&](const QString& address) {
                const FetchResult r = fetcher.take(address);
                return r.ok ? decodePage(r.body, r.contentType) : QString();
            };
        } else {
            // One page after another over one kept connection.
            hooks.fetchText = [&oneAtATime](const QString& address) {
                transfer::Request request;
                request.url = address;
                const FetchResult r = oneAtATime.fetch(request);
                return r.ok ? decodePage(r.body, r.contentType) : QString();
            };
        }
        hooks.add = [&](const QString& address) { found.add(address); };
        EXPECT_EQ(PageScanner(hooks).run(start), PageScanner::Outcome::Finished);
        return found.items();
    }

    TestHttpServer server;
    std::atomic<int> inFlight{0};
    // The reference scan needs no delay: one page after another arrives in order anyway.
    std::atomic<bool> delayed{false};
    std::mutex mutex;
    int most = 0;
};

TEST_F(ConcurrentScan, FindsWhatAOneByOneScanFindsInTheSameOrder) {
    struct Case {
        int pages;
        int expectCount;  // logo + common + one picture per linked page (p0.jpg included)
    };
    const Case cases[] = {{1, 1}, {30, 2 + 30}, {501, 2 + 501}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        const QString start = server.qurl("/s" + std::to_string(c.pages) + "/index.html");
        most = 0;
        delayed = false;
        const QStringList oneByOne = scan(start, false);
        EXPECT_EQ(most, c.pages > 1 ? 1 : 0);
        most = 0;
        delayed = true;
        const QStringList together = scan(start, true);
        EXPECT_EQ(together, oneByOne);
        EXPECT_EQ(together.size(), c.expectCount);
        // Several pages were on their way at once, never more than one host allows.
        if (c.pages > 1) {
            EXPECT_GT(most, 1);
            EXPECT_LE(most, int(transfer::ConnectionLimits::kPerHost));
        }
    }
}

TEST(FoundListTable, KeepsFirstOccurrenceInOrder) {
    const struct {
        QStringList offered;
        QStringList kept;
    } cases[] = {
        {{}, {}},
        {{"a", "b", "a", "c", "b"}, {"a", "b", "c"}},
        {{"A", "a", "A"}, {"A", "a"}},  // exact, case-sensitive
    };
    for (const auto& c : cases) {
        FoundList list;
        int added = 0;
        for (const QString& a : c.offered) added += list.add(a) ? 1 : 0;
        EXPECT_EQ(list.items(), c.kept);
        EXPECT_EQ(added, c.kept.size());
        for (const QString& a : c.offered) EXPECT_TRUE(list.contains(a));
    }
}

// Past its first room the table grows several times; every address must
// still be found once, in order, and repeats refused after each growth.
TEST(FoundListTable, GrowsPastItsFirstRoom) {
    const int count = FoundList::kInitialRoom * 5 + 7;
    FoundList list;
    QStringList expected;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        const QString a = QStringLiteral("http://h/%1.jpg").arg(i);
        expected << a;
        EXPECT_TRUE(list.add(a));
        // Repeat an early one and the one just added.
        refused += list.add(QStringLiteral("http://h/%1.jpg").arg(i / 3)) ? 0 : 1;
        refused += list.add(a) ? 0 : 1;
    }
    EXPECT_EQ(refused, 2 * count);
    EXPECT_EQ(list.items(), expected);
    EXPECT_FALSE(list.contains(QStringLiteral("http://h/%1.jpg").arg(count)));
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_FALSE(list.contains(expected.first()));
    EXPECT_TRUE(list.add(expected.first()));
}

}  // namespace
