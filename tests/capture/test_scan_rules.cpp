// The scanner's text rules, one table per rule, and the driver over
// in-memory pages.
#include <gtest/gtest.h>

#include <tuple>

#include <QHash>

#include "page_scanner.h"
#include "print_qt.h"
#include "scan_rules.h"

namespace {

TEST(ScanRules, BaseAddress) {
    const struct {
        const char* address;
        bool mediaPage;
        const char* base;
    } cases[] = {
        {"http://host/photo/index.html", false, "http://host/photo/"},
        {"http://host/photo/index.htm", false, "http://host/photo/"},
        {"index.html", false, ""},
        {"http://host/cgi-bin/view.cgi?id=1", false, "http://host/"},
        {"http://host/x/view.cgi", false, "http://host/x/"},
        {"http://host/x/list?page=2", false, "http://host/x/"},
        {"http://host/dir", false, "http://host/dir"},
        {"http://host/dir/", false, "http://host/dir/"},
        // "/../.." only goes for media pages, and only after the htm step.
        {"http://host/a/../../b/p.html", false, "http://host/a/../../b/"},
        {"http://host/a/../../b/p.html", true, "http://host/a/b/"},
        {"http://host/a/../../b/x?y", true, "http://host/a/../../b/"},
        {"file:///C:/site/index.html", false, "file:///C:/site/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(scan::baseAddress(c.address, c.mediaPage), QString::fromUtf8(c.base));
    }
}

TEST(ScanRules, FetchAddress) {
    const struct {
        QString address;
        QString fetch;
    } cases[] = {
        {"file:///C:/a.html", "file://C:/a.html"},
        {"file:///tmp/site/index.html", "file://tmp/site/index.html"},
        {"http://host/a.html", "http://host/a.html"},
        {"http://host/x///y.html", "http://host/x//y.html"},
        {"file:///" + QString(1500, QLatin1Char('a')), "file://" + QString(998, QLatin1Char('a'))},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters go into the trace, so the 1508-character row stays
        // readable.
        SCOPED_TRACE(c.address.left(40).toStdString());
        EXPECT_EQ(scan::fetchAddress(c.address), c.fetch);
    }
}

// The extension match ignores case ("A.GIF") and looks only at the end of the address. That is why
// "photo.jpeg" (four letters) and "song.mp3?x=1" (a trailing query) are refused, as is png, which
// is not in the set.
TEST(ScanRules, MediaExtensionAndSchemes) {
    const struct {
        const char* candidate;
        bool media;
    } ext[] = {
        {"a.jpg", true}, {"A.GIF", true}, {"s.mid", true}, {"m.mpg", true}, {"s.mp3", true},
        {"b.bmp", true}, {"q.mov", true}, {"r.ram", true}, {"photo.jpeg", false},
        {"song.mp3?x=1", false}, {"page.html", false}, {"x.png", false},
    };
    for (const auto& c : ext) {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(scan::hasMediaExtension(QString::fromUtf8(c.candidate)), c.media);
    }
    // In this table a target passes with http, https or ftp in any case. A file: target passes
    // only from a file: page, and a torimo: target only from a torimo: page. Relative and
    // javascript: targets never pass, and a control character refuses any scheme.
    const struct {
        const char* page;
        const char* target;
        bool allowed;
    } schemes[] = {
        {"http://h/p.html", "http://h/a.gif", true},
        {"http://h/p.html", "HTTPS://h/a.gif", true},
        {"http://h/p.html", "ftp://h/a.gif", true},
        {"http://h/p.html", "file:///etc/a.gif", false},
        {"https://h/p.html", "file://etc/passwd.gif", false},
        {"file:///tmp/p.html", "file:///tmp/a.gif", true},
        {"file:///tmp/p.html", "http://h/a.gif", true},
        {"http://h/p.html", "javascript:x.gif", false},
        {"http://h/p.html", "pic/a.gif", false},
        {"http://h/p.html", "torimo://home/a.gif", false},
        {"torimo://home/", "torimo://home/a.gif", true},
        // A control character hides a second address (or moves the cursor
        // of a terminal): never allowed, whatever the scheme.
        {"http://h/p.html", "http://h/x\nfile:///etc/passwd.jpg", false},
        {"http://h/p.html", "http://h/a\r.gif", false},
        {"http://h/p.html", "http://h/a\x1b[2J.gif", false},
        {"http://h/p.html", "http://h/a\t.gif", false},
        {"http://h/p.html", "http://h/a\x7f.gif", false},
        {"http://h/p.html", "http://h/a\xc2\x85.gif", false},  // NEL, a C1 control
        {"http://h/p.html", "http://h/a\xc2\x9b.gif", false},  // CSI
        {"file:///tmp/p.html", "file:///tmp/a\n.gif", false},
        {"http://h/p.html", "http://h/a\xc2\xa0.gif", true},   // no-break space is text
        {"http://h/p.html", "http://h/写真.gif", true},
    };
    for (const auto& c : schemes) {
        SCOPED_TRACE(std::string(c.page) + " -> " + c.target);
        EXPECT_EQ(scan::linkAllowed(QString::fromUtf8(c.page), QString::fromUtf8(c.target)), c.allowed);
    }
    // The rows sit on the edges of the flagged ranges. U+001F is flagged but space is not, and
    // U+007F is flagged but "~" is not. U+0080 to U+009F are flagged, while U+00A0, the byte-order
    // mark and CJK text are not.
    const struct {
        const char* text;
        bool control;
    } controls[] = {
        {"", false}, {"plain", false}, {"\x01", true}, {"a\x1f", true}, {" ~", false},
        {"\x7f", true}, {"\xc2\x80", true}, {"\xc2\x9f", true}, {"\xc2\xa0", false},
        {"\xef\xbb\xbf", false}, {"日本語", false},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scan::hasControlCharacter(QString::fromUtf8(c.text)), c.control);
    }
}

// Slot 0 always holds the start address given to PageList, so only slots 1 onward are listed here.
struct PageCase {
    const char* name;
    const char* text;
    const char* base;
    QStringList pages;  // slots 1.. after stages 2 and 3
};

// Frames and iframes are matched in any case and keep only .html/.htm targets, so pic.gif is
// dropped, as is the bare ".htm". "./html/" and a leading "../../" under a photobbs base are
// folded into the base. An unquoted value loses its first character ("pqrs.html" gives
// "qrs.html"). A single-quoted value runs on to the next double quote and ends in no .html.
TEST(ScanRules, FramesAndLinks) {
    const PageCase cases[] = {
        {"frames and iframes, any case", R"(<frameset><FRAME SRC="top.html"><frame src="side.htm">)"
                                         R"(<iframe src="in.html"></iframe><frame src="pic.gif">)",
         "http://h/s/", {"http://h/s/top.html", "http://h/s/side.htm", "http://h/s/in.html"}},
        {"absolute targets unchanged, short ones dropped", R"(<frame src="http://o/f.html"><a href=".htm">)",
         "http://h/", {"http://o/f.html"}},
        {"links to html and htm only", R"(<a href="a.html">a</a><A HREF="b.HTM">b</A><a href="c.php">)"
                                       R"(<a href="d.jpg"><a href="http://o/e.html">)",
         "http://h/", {"http://h/a.html", "http://h/b.HTM", "http://o/e.html"}},
        {"frames come before links", R"(<a href="l.html"><frame src="f.html">)", "http://h/",
         {"http://h/f.html", "http://h/l.html"}},
        {"/./html/ repaired", R"(<a href="./html/b.html">)", "http://h/a/",
         {"http://h/a/html/b.html"}},
        {"photobbs /../../ repaired", R"(<a href="../../up/p.html">)", "http://h/photobbs/x/",
         {"http://h/photobbs/x/up/p.html"}},
        {"photobbs without a full /../../ left alone", R"(<a href="z/../..html">)", "http://h/photobbs/",
         {"http://h/photobbs/z/../..html"}},
        {"no closing quote yields nothing", R"(<a href="never.html)", "http://h/", {}},
        {"single quotes run to the next double quote", R"(<a href='x.html'>text "y.html">)", "http://h/",
         {}},
        {"unquoted: first character skipped", "<a href=pqrs.html\">", "http://h/", {"http://h/qrs.html"}},
        {"only real schemes kept", R"(<a href="httpfile:///etc/x.html">)", "http://h/", {}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        scan::PageList pages("http://h/start.html");
        // Frames are collected before links, so frame targets take the lower slots whatever their
        // place in the text.
        scan::collectFrames(QString::fromUtf8(c.text), c.base, "http://h/start.html", pages);
        scan::collectLinks(QString::fromUtf8(c.text), c.base, "http://h/start.html", pages);
        // mid(1) skips slot 0, the start page.
        EXPECT_EQ(pages.stored().mid(1), c.pages);
        // The counter also counts slot 0, so one more than the addresses added: for the
        // three-frame row, 4.
        EXPECT_EQ(pages.counter(), 1 + c.pages.size());
    }
}

// After 600 additions the counter reaches 601, but only slots 0 to 500 are stored (501 entries).
// Asking for slot 501 gives an empty string rather than failing.
TEST(ScanRules, PageListKeepsSlots0To500AndCountsOn) {
    scan::PageList pages("start");
    for (int i = 1; i <= 600; ++i) pages.add(QString("p%1").arg(i));
    EXPECT_EQ(pages.counter(), 601);
    EXPECT_EQ(pages.stored().size(), 501);
    EXPECT_EQ(pages.slot(500), "p500");
    EXPECT_EQ(pages.slot(501), "");
}

struct MediaCase {
    const char* name;
    const char* page;
    const char* text;
    // The walk hands every occurrence to the sink; FoundList is what drops repeats.
    QStringList found;  // in walk order, duplicates included (the sink dedups)
};

// Keywords are searched one after another in a fixed order: all BACKGROUND occurrences first, then
// background, SRC, src, href, HREF. So the first row, written 6 down to 1, comes out 1 to 6. Only
// those exact spellings count ("Src" is missed), a keyword inside "datasrc" still matches, and
// "src==" gives nothing. One of "/", "./" or "../" is dropped and no folder is climbed:
// "../../w.gif" under a/b/ gives a/b/../w.gif.
TEST(ScanRules, MediaWalk) {
    const MediaCase cases[] = {
        {"keyword order: BACKGROUND, background, SRC, src, href, HREF",
         "http://h/p/i.html",
         R"(<a HREF="6.gif"><a href="5.gif"><img src="4.gif"><IMG SRC="3.gif"><body background="2.gif">)"
         R"(<BODY BACKGROUND="1.gif">)",
         {"http://h/p/1.gif", "http://h/p/2.gif", "http://h/p/3.gif", "http://h/p/4.gif", "http://h/p/5.gif",
          "http://h/p/6.gif"}},
        {"mixed case keyword not found", "http://h/i.html", R"(<img Src="a.gif">)", {}},
        {"keyword inside a longer word, and after '=='", "http://h/i.html",
         R"(<x datasrc="a.gif"><y src=="b.gif"">)", {"http://h/a.gif"}},
        {"extensions", "http://h/i.html",
         R"(<img src="A.GIF"><img src="photo.jpeg"><img src="song.mp3?x=1"><img src=".gif"><img src="m.mid">)",
         {"http://h/A.GIF", "http://h/m.mid"}},
        {"prefixes: one dropped, no folder moves", "http://h/a/b/i.html",
         R"(<img src="/x.gif"><img src="./y.gif"><img src="../z.gif"><img src="../../w.gif">)",
         {"http://h/a/b/x.gif", "http://h/a/b/y.gif", "http://h/a/b/z.gif", "http://h/a/b/../w.gif"}},
        {"absolute address unchanged", "http://h/i.html", R"(<img src="HTTP://o/a.jpg">)", {"HTTP://o/a.jpg"}},
        {"folder address is its own base", "http://host/dir",
         R"(<img src="img/a.gif"><img src="/img/b.gif">)",
         {"http://host/dirimg/a.gif", "http://host/dir/img/b.gif"}},
        {"html/ folder resolves against its parent", "http://host/x/html/p.html",
         R"(<img src="../img/a.gif">)", {"http://host/x/img/a.gif"}},
        {"base with html but no html/ drops the candidate", "http://host/htmlpages/p.html",
         R"(<img src="a.gif">)", {}},
        {"file page with ///", "file:///C:/site/html/p.html", R"(<img src="a.gif">)",
         {"file://C:/site/a.gif"}},
        {"single quote: runs to the next double quote", "http://h/i.html",
         R"(<IMG SRC='x.gif'> <p class="c">)", {}},
        {"unquoted: first character skipped", "http://h/i.html", "<img src=pic.gif\">", {"http://h/ic.gif"}},
        {"no closing quote", "http://h/i.html", "<img src=\"a.gif", {}},
        {"only real schemes kept", "http://h/i.html", R"(<img src="httpx:/etc/a.gif">)", {}},
        {"file page keeps file addresses", "file:///tmp/s/i.html", R"(<img src="a.gif">)",
         {"file:///tmp/s/a.gif"}},
        {"page holding the same picture twice", "http://h/i.html", R"(<img SRC="a.gif"><img src="a.gif">)",
         {"http://h/a.gif", "http://h/a.gif"}},
    };
    for (const MediaCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList found;
        const QString page = QString::fromUtf8(c.page);
        // The base is worked out with mediaPage true, as for any page whose media is walked.
        const auto r = scan::walkMedia(QString::fromUtf8(c.text), scan::baseAddress(page, true), page,
                                       [&](const QString& a) { found << a; });
        // No stop poll is passed here, and every row must end Finished.
        EXPECT_EQ(r, scan::WalkResult::Finished);
        EXPECT_EQ(found, c.found);
    }
}

// The poll runs once per occurrence, before that address reaches the sink. The first poll returns
// false, so a.gif is added; the second returns true, so b.gif never arrives and the walk reports
// Stopped after exactly 2 polls.
TEST(ScanRules, MediaWalkPollsOncePerOccurrenceAndStops) {
    const QString text = R"(<img src="a.gif"><img src="b.gif"><img src="c.gif">)";
    int polls = 0;
    QStringList found;
    const auto r = scan::walkMedia(text, "http://h/", "http://h/", [&](const QString& a) { found << a; },
                                   [&] { return ++polls == 2; });
    EXPECT_EQ(r, scan::WalkResult::Stopped);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(found, QStringList{"http://h/a.gif"});
}

// add returns false for an exact repeat and keeps the first position. reset replaces the whole
// list and drops later repeats, so {"x","y","x"} becomes {"x","y"}.
TEST(FoundListTest, KeepsFirstPositionOnce) {
    FoundList list;
    EXPECT_TRUE(list.add("b"));
    EXPECT_TRUE(list.add("a"));
    EXPECT_FALSE(list.add("b"));
    EXPECT_TRUE(list.add("B"));  // case-sensitive
    EXPECT_EQ(list.items(), (QStringList{"b", "a", "B"}));
    list.reset({"x", "y", "x"});
    EXPECT_EQ(list.items(), (QStringList{"x", "y"}));
}

// The driver over pages held in memory: the worked example, stage 1's two
// copies, the progress percentages.
class ScannerDriver : public ::testing::Test {
protected:
    // Maps each fetch address to its page text. An address not present yields an empty QString
    // from QHash::value, which stands for a page that cannot be fetched.
    QHash<QString, QString> site;
    // Every address asked of fetchText, in call order, repeats included.
    QStringList fetched;
    // Each percentage the scanner reports, in order.
    QList<int> progress;
    FoundList found;

    // Only fetchText, progress and add are wired here. Tests needing busy, idle, beginPage or a
    // stop set them on the returned copy.
    ScanHooks hooks() {
        ScanHooks h;
        h.fetchText = [this](const QString& a) {
            fetched << a;
            return site.value(a);
        };
        h.progress = [this](int p, const QString&) { progress << p; };
        h.add = [this](const QString& a) { found.add(a); };
        return h;
    }
};

// index.html gives pic/a.JPG and the frame menu.html. In menu.html, background is searched before
// href, so bg.gif comes before b.gif. "/bg.gif" and "../b.gif" each lose one prefix and land in
// photo/.
TEST_F(ScannerDriver, WorkedExample) {
    site["http://host/photo/index.html"] =
        R"(<frameset><frame src="menu.html"></frameset><img src="pic/a.JPG">)";
    site["http://host/photo/menu.html"] = R"(<a href="../b.gif">b</a><body background="/bg.gif">)";
    PageScanner scanner(hooks());
    EXPECT_EQ(scanner.run("http://host/photo/index.html"), PageScanner::Outcome::Finished);
    EXPECT_EQ(scanner.pages(), (QStringList{"http://host/photo/index.html", "http://host/photo/menu.html"}));
    EXPECT_EQ(found.items(), (QStringList{"http://host/photo/pic/a.JPG", "http://host/photo/bg.gif",
                                          "http://host/photo/b.gif"}));
    // Twice in stage 1, once more as page 0.
    EXPECT_EQ(fetched, (QStringList{"http://host/photo/index.html", "http://host/photo/index.html",
                                    "http://host/photo/index.html", "http://host/photo/menu.html"}));
    // Percentages are slot over page total, so page 1 of 2 reports 50.
    EXPECT_EQ(progress, (QList<int>{0, 50, 100, 100}));
}

TEST_F(ScannerDriver, StartPageFetchedThroughTheFetchRuleWithLongerCopy) {
    int calls = 0;
    ScanHooks h = hooks();
    h.fetchText = [&](const QString& a) {
        fetched << a;
        // The second copy of stage 1 is the longer one and must be used.
        ++calls;
        if (calls == 2) return QStringLiteral(R"(<frame src="f.html">)");
        return QString();
    };
    PageScanner scanner(h);
    scanner.run("file:///C:/site/index.html");
    EXPECT_EQ(fetched.first(), "file://C:/site/index.html");
    EXPECT_EQ(scanner.pages(), (QStringList{"file:///C:/site/index.html", "file:///C:/site/f.html"}));
    EXPECT_EQ(fetched.last(), "file://C:/site/f.html");
}

// 600 links give a page total of 601, but only slots 0 to 500 are scanned. Each report is slot ×
// 100 / 601 truncated: slot 29 gives 4 and slot 500 gives 83. The final entry is the finish's 100,
// making 501 + 1 = 502 reports.
TEST_F(ScannerDriver, ProgressStaysBelow100PastSlot500) {
    QString start;
    for (int i = 1; i <= 600; ++i) start += QString("<a href=\"p%1.html\">").arg(i);
    site["http://h/index.html"] = start;
    PageScanner scanner(hooks());
    scanner.run("http://h/index.html");
    EXPECT_EQ(scanner.pageTotal(), 601);
    EXPECT_EQ(scanner.pages().size(), 501);
    ASSERT_EQ(progress.size(), 502);
    EXPECT_EQ(progress.at(29), 4);        // 29 / 601
    EXPECT_EQ(progress.at(500), 83);      // the last page scanned
    EXPECT_EQ(progress.last(), 100);      // only the finish says 100
    EXPECT_FALSE(fetched.contains("http://h/p501.html"));
    EXPECT_TRUE(fetched.contains("http://h/p500.html"));
}

TEST_F(ScannerDriver, BusyPageViewIsWaitedForNotRefetched) {
    int busyPolls = 0;
    ScanHooks h = hooks();
    // busy answers true for three polls and false on the fourth. The scanner must keep polling,
    // not fetch again, so the count of fetches stays at 3.
    h.busy = [&] { return ++busyPolls < 4; };
    h.idle = [] {};
    site["http://h/i.html"] = R"(<img src="a.gif">)";
    PageScanner scanner(h);
    scanner.run("http://h/i.html");
    EXPECT_EQ(busyPolls, 4);
    EXPECT_EQ(fetched.size(), 3);  // two copies in stage 1, then page 0
    EXPECT_EQ(found.items(), QStringList{"http://h/a.gif"});
}

// Walks on a worker thread a page ahead: the same hook calls in the same
// order as walks on the calling thread (pages, additions each after its
// page was begun, progress), on a site with frames, links, repeats and a
// page that cannot be fetched; and a stop between additions ends the scan.
TEST_F(ScannerDriver, WalksAsideGiveTheSameCallsInTheSameOrder) {
    // The start page has a frame, a picture and 40 links. Page 7 is left out of site, so its fetch
    // gives empty text.
    QString start = R"(<frameset><frame src="menu.html"></frameset><img src="pic/a.JPG">)";
    for (int i = 1; i <= 40; ++i) start += QString(R"(<a href="p%1.html">)").arg(i);
    site["http://host/photo/index.html"] = start;
    site["http://host/photo/menu.html"] = R"(<a href="../b.gif">b</a><body background="/bg.gif">)";
    for (int i = 1; i <= 40; ++i) {
        if (i == 7) continue;  // no such page
        QString page;
        // Each page holds 30 pictures whose second number is k % 25, so 25 distinct ones, plus 30
        // links to the same shared.mid.
        for (int k = 0; k < 30; ++k) page += QString(R"(<img src="img/%1_%2.jpg"><a href="../shared.mid">)").arg(i).arg(k % 25);
        site[QString("http://host/photo/p%1.html").arg(i)] = page;
    }
    // aside selects walks on the worker thread. A stopAfterAdds of -1 never stops; otherwise the
    // stop is requested once that many additions were made.
    const auto runOnce = [&](bool aside, int stopAfterAdds) {
        QStringList calls;
        ScanHooks h = hooks();
        h.walkAside = aside;
        if (aside) {  // the text made on the worker thread
            h.fetchTextLater = [&](const QString& a) -> std::function<QString()> {
                fetched << a;
                // The text is looked up here, on the calling thread, and copied into the closure.
                // The closure only hands back that copy, so it never reads site.
                return [text = site.value(a)] { return text; };
            };
        }
        // Returns the address unchanged and logs the call, so the order of page starts and
        // additions can be compared.
        h.beginPage = [&](const QString& a) {
            calls << "begin " + a;
            return a;
        };
        int adds = 0;
        // adds counts every addition, repeats included, so the threshold counts calls, not
        // distinct addresses.
        h.add = [&](const QString& a) {
            ++adds;
            if (found.add(a)) calls << "add " + a;
        };
        h.stopRequested = [&] { return stopAfterAdds >= 0 && adds >= stopAfterAdds; };
        // found and progress belong to the fixture and are shared by every runOnce, so they are
        // emptied before each run.
        found.clear();
        progress.clear();
        PageScanner scanner(h);
        const auto outcome = scanner.run("http://host/photo/index.html");
        return std::make_tuple(outcome, calls, found.items(), progress, scanner.pages());
    };
    // The first difference, not the whole lists (they are long).
    const auto firstDifference = [](const auto& a, const auto& b) {
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a.at(i) != b.at(i)) return QString("at %1: %2 / %3").arg(i).arg(a.at(i)).arg(b.at(i));
        // Empty means equal; otherwise the first index that differs, or the two sizes.
        return a.size() == b.size() ? QString() : QString("sizes %1 / %2").arg(a.size()).arg(b.size());
    };
    const auto inline_ = runOnce(false, -1);
    const auto aside = runOnce(true, -1);
    // 3 from the start page and menu, 39 fetchable pages × 25 distinct pictures, and shared.mid
    // once: 979 addresses.
    EXPECT_EQ(std::get<2>(inline_).size(), 3 + 39 * 25 + 1);
    EXPECT_EQ(std::get<0>(aside), std::get<0>(inline_));
    EXPECT_EQ(firstDifference(std::get<1>(aside), std::get<1>(inline_)), QString());
    EXPECT_EQ(firstDifference(std::get<2>(aside), std::get<2>(inline_)), QString());
    EXPECT_EQ(firstDifference(std::get<3>(aside), std::get<3>(inline_)), QString());
    EXPECT_EQ(std::get<4>(aside), std::get<4>(inline_));
    // Stopped after 100 additions: the same 100 either way.
    const auto stoppedInline = runOnce(false, 100);
    const auto stoppedAside = runOnce(true, 100);
    EXPECT_EQ(std::get<0>(stoppedAside), PageScanner::Outcome::Stopped);
    // More than the first two pages' 3 and fewer than the full 979, so the stop landed partway
    // through the link pages.
    EXPECT_GT(std::get<2>(stoppedInline).size(), 3);
    EXPECT_LT(std::get<2>(stoppedInline).size(), std::get<2>(inline_).size());
    EXPECT_EQ(firstDifference(std::get<2>(stoppedAside), std::get<2>(stoppedInline)), QString());
}

}  // namespace
