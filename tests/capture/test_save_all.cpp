// Saving a whole list at once against a loopback server whose answers take
// a little while, as across a network: the same names and bytes as one
// entry after another, resume of a cut-off file only when it is the same
// file, no second copy of equal bytes, the page's session and Referer, busy
// answers retried, and a stop that leaves no partial file under a name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "download.h"
#include "inet.h"
#include "print_qt.h"
#include "test_server.h"
#include "transfer_engine.h"

namespace {

using capture::EntryState;
using capture::SaveEntry;

// A missing file reads as "<missing>", so it can never compare equal to an expected body, not even
// an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Partial files are kept hidden, so this list shows only finished names, while allFiles also shows
// dot files, to prove that none are left.
QStringList visibleFiles(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
QStringList allFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Bytes of a served file, different for every path.
std::string bodyFor(const std::string& path, size_t size) {
    // A linear congruential sequence seeded from the path's hash; the top byte of each state is
    // one output byte. The same path gives the same bytes within a run, so server and test agree
    // on the expected content.
    std::string out(size, '\0');
    size_t h = std::hash<std::string>{}(path);
    for (size_t i = 0; i < size; ++i) {
        h = h * 6364136223846793005ULL + 1442695040888963407ULL;
        out[i] = char(h >> 56);
    }
    return out;
}

// The size is passed explicitly because the bodies contain zero bytes, which a plain const char*
// constructor would stop at.
QByteArray qbytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

class SaveAll : public ::testing::Test {
protected:
    void SetUp() override {
        // Cookies live in the shared session, so clearing them keeps one test's sid cookie out of
        // the next.
        transfer::Session::shared().clearCookies();
        auto& s = server.server();
        // Every picture answers after a delay of its own (0 to 10 ms), so
        // downloads end in another order than the list's.
        s.Get(R"(/d/(\w+)/(\w+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
            // Counts real picture downloads, so a test can show that bodies supplied by the cached
            // hook cause no request.
            ++pictureCalls;
            const std::string path = req.path;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::hash<std::string>{}(path) % 11));
            // The size is 2000 to 4999 bytes from the same hash, the formula the tests repeat when
            // they rebuild an expected body.
            res.set_content(bodyFor(path, 2000 + std::hash<std::string>{}(path) % 3000), "image/jpeg");
        });
        // A file that is cut off at half the first time it is asked for.
        s.Get(R"(/cut/(\w+)/pic\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
            // The mode from the address is "range", "norange" or "changed". Each mode has its own
            // call count, so the three cases don't disturb each other.
            const std::string mode = req.matches[1].str();
            std::lock_guard lock(mutex);
            // Handlers run on server threads, so the shared maps are touched only under the mutex.
            const int call = ++cutCalls[mode];
            // An absent header is recorded as "", which is what expectRanges uses for a request
            // for the whole file.
            ranges[mode].push_back(req.get_header_value("Range"));
            const std::string body = cutBody(mode, call);
            // From the second call on, "changed" offers a new validator, so a resume of the old
            // half must not be glued to new bytes.
            res.set_header("ETag", mode == "changed" && call > 1 ? "\"v2\"" : "\"v1\"");
            if (call == 1) {
                // The full length is announced but only 50000 of 100000 bytes are written before
                // the provider returns false, so the client sees a short body.
                res.set_content_provider(body.size(), "image/jpeg",
                                         [body](size_t, size_t, httplib::DataSink& sink) {
                                             sink.write(body.data(), body.size() / 2);
                                             return false;  // the connection drops at half
                                         });
                return;
            }
            if (mode == "norange") {
                // Chunked and 200: the server library cannot cut a range out of it.
            res.status = 200;
                res.set_chunked_content_provider("image/jpeg", [body](size_t, httplib::DataSink& sink) {
                    sink.write(body.data(), body.size());
                    sink.done();
                    return true;
                });
                return;
            }
            res.set_content(body, "image/jpeg");  // ranges answered by the server library
        });
        // Answers only when the entry's Referer is the gallery page, so the Referer must come from
        // the SaveEntry.
        s.Get("/hotlink/pic.jpg", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Referer") != "http://gallery.example/page.html") {
                res.status = 403;
                res.set_content("no hot-linking", "text/plain");
                return;
            }
            res.set_content(bodyFor("hotlink", 3000), "image/jpeg");
        });
        // Passes only with the sid=member cookie that SessionRefererAndBusyServers puts into the
        // shared session.
        s.Get("/members/pic.jpg", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Cookie").find("sid=member") == std::string::npos) {
                res.status = 403;
                res.set_content("members only", "text/plain");
                return;
            }
            res.set_content(bodyFor("members", 3000), "image/jpeg");
        });
        // The first call gets 429 with Retry-After 1 and the second the picture, so a saver that
        // honours the retry makes exactly two calls.
        s.Get("/busy/pic.jpg", [this](const httplib::Request&, httplib::Response& res) {
            if (busyCalls++ == 0) {
                res.status = 429;
                res.set_header("Retry-After", "1");
                return;
            }
            res.set_content(bodyFor("busy", 3000), "image/jpeg");
        });
        // Always 503, so the call count shows how many tries the retry policy makes before giving
        // up.
        s.Get("/down/pic.jpg", [this](const httplib::Request&, httplib::Response& res) {
            ++downCalls;
            res.status = 503;
            res.set_header("Retry-After", "0");
        });
        // 400000 bytes in chunks of at most 4000 with 5 ms each, which is at least 100 chunks and
        // half a second per file. That leaves a stop request time to land mid-file.
        s.Get(R"(/big/(\w+)\.jpg)", [](const httplib::Request& req, httplib::Response& res) {
            const std::string path = req.path;
            res.set_header("ETag", "\"big\"");
            res.set_content_provider(400000, "image/jpeg",
                                     [path](size_t offset, size_t length, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         const std::string body = bodyFor(path, 400000);
                                         const size_t n = std::min<size_t>(length, 4000);
                                         sink.write(body.data() + offset, n);
                                         return true;
                                     });
        });
        // Routes must all be registered before the server starts.
        server.start();
        // The trailing slash lets the tests form paths as folder + name.
        folder = target.path() + "/";
    }

    // "changed" serves other bytes from its second call, matching the ETag switch in the handler.
    std::string cutBody(const std::string& mode, int call) {
        return bodyFor(mode == "changed" && call > 1 ? "cut-new" : "cut", 100000);
    }
    QString url(const std::string& path) { return server.qurl(path); }
    QList<SaveEntry> entries(const QStringList& addresses, const QString& referer = {}) {
        QList<SaveEntry> out;
        for (const QString& a : addresses) out.push_back({a, referer});
        return out;
    }

    std::mutex mutex;
    std::map<std::string, int> cutCalls;
    std::map<std::string, std::vector<std::string>> ranges;
    std::atomic<int> busyCalls{0};
    std::atomic<int> pictureCalls{0};
    std::atomic<int> downCalls{0};
    TestHttpServer server;
    QTemporaryDir target;
    QString folder;
};

// (i * 7) % 10 depends only on i % 10, so there are 10 distinct addresses each listed 10 times,
// plus two more copies. Every entry still gets its own numbered file, so the numbered names must
// be given out in list order although downloads finish in another order.
TEST_F(SaveAll, GivesTheNamesAndBytesOfAOneByOneSave) {
    // 100 entries over 10 folders with 10 names each: every name comes 10
    // times, and some entries twice.
    QStringList addresses;
    for (int i = 0; i < 100; ++i)
        addresses << url("/d/f" + std::to_string(i % 10) + "/n" + std::to_string((i * 7) % 10) + ".jpg");
    addresses << addresses.at(3) << addresses.at(50);

    // One by one, with the writer of a single entry.
    QTemporaryDir oneByOne;
    for (const QString& a : addresses) {
        const FetchResult r = fetchUrl(a);
        ASSERT_TRUE(r.ok) << a.toStdString();
        ASSERT_TRUE(capture::saveOne(r.body, oneByOne.path(), a, false).ok);
    }
    QList<int> order;
    capture::SaveHooks hooks;
    hooks.entryDone = [&](int i, const capture::EntryOutcome&) { order << i; };
    const capture::SaveSummary sum = capture::saveAll(entries(addresses), folder, {}, hooks);
    EXPECT_EQ(sum.saved, addresses.size());
    EXPECT_EQ(sum.failed, 0);
    const QStringList names = visibleFiles(oneByOne.path());
    ASSERT_EQ(names.size(), addresses.size());
    // Equal to the one-by-one names, so no hidden partial file remains after a complete save.
    EXPECT_EQ(allFiles(folder), names);  // no hidden file is left either
    for (const QString& n : names) EXPECT_EQ(readAll(folder + n), readAll(oneByOne.path() + "/" + n)) << n.toStdString();
    // entryDone must arrive in list order, whatever order the downloads end in.
    for (int i = 0; i < order.size(); ++i) ASSERT_EQ(order.at(i), i);
}

TEST_F(SaveAll, TakesBodiesFetchedAlreadyWithoutARequestByTheSameNamingRules) {
    const auto served = [](const std::string& path) {
        return qbytes(bodyFor(path, 2000 + std::hash<std::string>{}(path) % 3000));
    };
    // A file that no entry supplies takes c.jpg first, so the /d/f5 entry must get c(1).jpg.
    ASSERT_TRUE(capture::saveOne("there before", folder, url("/d/x/c.jpg"), false).ok);
    const struct {
        const char* path;
        const char* kept;  // what the fetch for the tiles left: "" none, "whole", "half" (could not be read)
        const char* name;
    } cases[] = {
        {"/d/f1/a.jpg", "whole", "a.jpg"},
        {"/d/f2/a.jpg", "", "a(1).jpg"},
        {"/d/f3/a.jpg", "whole", "a(2).jpg"},
        {"/d/f4/b.jpg", "half", "b.jpg"},
        {"/d/f5/c.jpg", "whole", "c(1).jpg"},  // c.jpg is someone else's
    };
    QStringList addresses;
    QHash<QString, QString> kept;
    int downloads = 0;
    for (const auto& c : cases) {
        addresses << url(c.path);
        kept.insert(addresses.last(), QString::fromLatin1(c.kept));
        // Only "whole" entries skip the network, so two downloads are expected: the empty case and
        // the half one.
        if (std::string(c.kept) != "whole") ++downloads;
    }
    capture::SaveHooks hooks;
    QStringList asked;
    hooks.cached = [&](const QString& address, QIODevice& out) {
        asked << address;
        const QString how = kept.value(address);
        const QByteArray bytes = served(QUrl(address).path().toStdString());
        // Returns true only if every byte went out, which is how the saver learns the cached copy
        // is complete.
        if (how == "whole") return out.write(bytes) == bytes.size();
        // Half is written and false returned; the expected b.jpg is the full served body, so the
        // saver must discard what the hook wrote and download.
        if (how == "half") out.write(bytes.left(bytes.size() / 2));
        return false;
    };
    const capture::SaveSummary sum = capture::saveAll(entries(addresses), folder, {}, hooks);
    EXPECT_EQ(sum.saved, int(std::size(cases)));
    EXPECT_EQ(sum.failed, 0);
    // The hook is asked about every entry in list order, including those that end up downloaded.
    EXPECT_EQ(asked, addresses);
    EXPECT_EQ(pictureCalls.load(), downloads);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(readAll(folder + c.name), served(c.path));
    }
    EXPECT_EQ(readAll(folder + "c.jpg"), "there before");
    // a.jpg, a(1).jpg and a(2).jpg follow list order whether a body came from the hook or the
    // server.
    EXPECT_EQ(allFiles(folder), (QStringList{"a(1).jpg", "a(2).jpg", "a.jpg", "b.jpg", "c(1).jpg", "c.jpg"}));
}

TEST_F(SaveAll, ResumesACutOffFileOnlyWhenItIsTheSameFile) {
    struct Case {
        const char* mode;
        std::vector<std::string> expectRanges;  // the Range of each request
        std::string expectBodyOf;
    };
    const Case cases[] = {
        {"range", {"", "bytes=50000-"}, "cut"},
        // Asked for the rest, but the whole file came: started over with it.
        {"norange", {"", "bytes=50000-"}, "cut"},
        // A new version (new ETag) came for the range: asked again for all of it.
        {"changed", {"", "bytes=50000-", ""}, "cut-new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir dir;
        const QString address = url(std::string("/cut/") + c.mode + "/pic.jpg");
        // The drop at half makes the first save fail, keeping only a hidden partial file.
        const capture::SaveSummary first = capture::saveAll(entries({address}), dir.path(), {});
        EXPECT_EQ(first.failed, 1);
        ASSERT_EQ(first.failures.size(), 1);
        EXPECT_TRUE(first.failures.first().contains("途中で切れました")) << first.failures.first().toStdString();
        // The half is kept, hidden, never under the final name.
        EXPECT_TRUE(visibleFiles(dir.path()).isEmpty());
        const QString partial = capture::partialPathFor(dir.path(), address);
        // 50000 bytes is the half the handler wrote; the next save asks for bytes=50000- from this
        // size.
        EXPECT_EQ(QFileInfo(partial).size(), 50000);

        const capture::SaveSummary second = capture::saveAll(entries({address}), dir.path(), {});
        EXPECT_EQ(second.saved, 1);
        // Only the final name is left, so the partial file is removed after completion.
        EXPECT_EQ(allFiles(dir.path()), QStringList{"pic.jpg"});
        EXPECT_TRUE(readAll(dir.path() + "/pic.jpg") == qbytes(bodyFor(c.expectBodyOf, 100000)));
        std::lock_guard lock(mutex);
        // For "changed" the ranged answer carries the new ETag, so a third request fetches the
        // whole new file.
        EXPECT_EQ(ranges[c.mode], c.expectRanges);
    }
}

TEST_F(SaveAll, SameContentIsNotSavedTwice) {
    const QStringList list = {url("/d/a/one.jpg"), url("/d/b/two.jpg"), url("/d/c/three.jpg")};
    capture::SaveOptions options;
    options.skipSame = true;
    ASSERT_EQ(capture::saveAll(entries(list), folder, options).saved, 3);
    const capture::SaveSummary again = capture::saveAll(entries(list), folder, options);
    EXPECT_EQ(again.saved, 0);
    EXPECT_EQ(again.alreadyThere, 3);
    EXPECT_EQ(visibleFiles(folder), (QStringList{"one.jpg", "three.jpg", "two.jpg"}));
    EXPECT_EQ(capture::endMessage(again), "取込が終了しました。\n同じ内容のファイルが既にあります：3 件");
    // Another file under a name already taken still gets a numbered name,
    // and an equal file under a numbered name is found too.
    const QStringList other = {url("/d/x/one.jpg"), url("/d/x/one.jpg")};
    const capture::SaveSummary third = capture::saveAll(entries(other), folder, options);
    EXPECT_EQ(third.saved, 1);
    EXPECT_EQ(third.alreadyThere, 1);
    EXPECT_EQ(visibleFiles(folder), (QStringList{"one(1).jpg", "one.jpg", "three.jpg", "two.jpg"}));
    EXPECT_TRUE(readAll(folder + "one(1).jpg") == qbytes(bodyFor("/d/x/one.jpg", 2000 + std::hash<std::string>{}("/d/x/one.jpg") % 3000)));
    // Off (the default): every entry is written, as always.
    EXPECT_EQ(capture::saveAll(entries(list), folder, {}).saved, 3);
    EXPECT_EQ(visibleFiles(folder).size(), 7);
}

TEST_F(SaveAll, SessionRefererAndBusyServers) {
    transfer::Session::shared().setCookie(transfer::cookieLine("127.0.0.1", "/", false, 0, "sid", "member"));
    struct Case {
        QString address;
        QString referer;
        EntryState state;
        QString reason;
    };
    const Case cases[] = {
        {url("/hotlink/pic.jpg"), QStringLiteral("http://gallery.example/page.html"), EntryState::Saved, {}},
        {url("/hotlink/pic.jpg"), {}, EntryState::Failed, QStringLiteral("HTTP 403")},
        {url("/members/pic.jpg"), {}, EntryState::Saved, {}},
        {url("/busy/pic.jpg"), {}, EntryState::Saved, {}},
        {url("/down/pic.jpg"), {}, EntryState::Failed, QStringLiteral("HTTP 503")},
    };
    QList<SaveEntry> list;
    for (const Case& c : cases) list.push_back({c.address, c.referer});
    QList<capture::EntryOutcome> outcomes;
    capture::SaveHooks hooks;
    hooks.entryDone = [&](int, const capture::EntryOutcome& o) { outcomes << o; };
    const capture::SaveSummary sum = capture::saveAll(list, folder, {}, hooks);
    ASSERT_EQ(outcomes.size(), int(std::size(cases)));
    for (int i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i].state, cases[i].state);
        EXPECT_EQ(outcomes[i].reason, cases[i].reason);
    }
    EXPECT_EQ(busyCalls.load(), 2);  // one retry
    EXPECT_EQ(downCalls.load(), transfer::RetryPolicy::kMaxTries);
    // Each failure line is the address, a tab and the reason, in list order.
    EXPECT_EQ(sum.failures, (QStringList{url("/hotlink/pic.jpg") + "\tHTTP 403", url("/down/pic.jpg") + "\tHTTP 503"}));
    transfer::Session::shared().clearCookies();
}

TEST_F(SaveAll, StopLeavesNoPartialFileUnderAName) {
    QStringList list;
    for (int i = 0; i < 12; ++i) list << url("/big/b" + std::to_string(i) + ".jpg");
    capture::SaveHooks hooks;
    qint64 seen = 0;
    hooks.progress = [&](const capture::SaveProgress& p) { seen = p.bytes; };
    // Stops once reported bytes pass 300000, well before all 12 files of 400000 bytes are done.
    hooks.stopRequested = [&] { return seen > 300000; };
    QStringList rest = list;
    // rest ends up holding every address that was not saved, including the one cut off.
    hooks.entryDone = [&](int i, const capture::EntryOutcome& o) {
        if (o.state == EntryState::Saved) rest.removeOne(list.at(i));
    };
    const capture::SaveSummary sum = capture::saveAll(entries(list), folder, {}, hooks);
    EXPECT_TRUE(sum.stopped);
    EXPECT_LT(sum.saved, 12);
    // Each visible file must be complete; its base name maps back to its /big path because all 12
    // addresses differ.
    for (const QString& name : visibleFiles(folder)) {
        const std::string path = "/big/" + QFileInfo(name).completeBaseName().toStdString() + ".jpg";
        EXPECT_TRUE(readAll(folder + name) == qbytes(bodyFor(path, 400000))) << name.toStdString();
    }
    // What was cut off waits, hidden, for the next save, which completes every file.
    EXPECT_FALSE(rest.isEmpty());
    // Saving the rest must finish every file, and the check below shows no dot-named partial
    // remains.
    const capture::SaveSummary next = capture::saveAll(entries(rest), folder, {});
    EXPECT_EQ(next.saved + sum.saved, 12);
    EXPECT_EQ(visibleFiles(folder).size(), 12);
    for (const QString& name : allFiles(folder)) EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

// 1572864 is 1.5 × 1048576, so a megabyte here is 2^20 bytes, shown with one decimal.
TEST(SaveProgressText, CountsAndMegabytes) {
    struct Case {
        capture::SaveProgress p;
        const char* expect;
    };
    const Case cases[] = {
        {{0, 10, 0}, "0 / 10 件　0.0 MB"},
        {{3, 10, 1572864}, "3 / 10 件　1.5 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(capture::progressText(c.p), QString::fromUtf8(c.expect));
}

}  // namespace
