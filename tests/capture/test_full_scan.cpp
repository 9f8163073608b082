// The full media scan's rules: the media table, srcset and CSS url()
// grammars, address resolution and the page reader, one table per rule;
// then hostile pages, which must end quickly with a sane answer.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "full_scan.h"
#include "media_rules.h"
#include "page_scanner.h"
#include "print_qt.h"

namespace {

// Tests the full scan's pure rules one table at a time: which addresses count as image, sound or
// video, the srcset and CSS url() grammars, address resolution, the page reader's media, page and
// style sheet lists, the rendered media filter and the nesting limiter. BadInput feeds oversized
// and malformed pages to readFullPage and checks both the time taken and the answer. Last,
// PageScanner runs with ScanHooks over in-memory pages, so redirects, fetch counts, the order of
// found addresses and the 500-page limit are checked without a network.
TEST(FullScanRules, MediaTable) {
    using scan::MediaKind;
    // Each address maps to one MediaKind by its extension, compared without regard to case after
    // the query and fragment are set aside, so "song.mp3?x=1" is Sound. The last path segment must
    // end in a known extension, so "dir.jpg/", "view?file=a.jpg", "a.jpg.php", "a.jpgx", a bare
    // "jpg" and a trailing dot are None.
    const struct {
        const char* address;
        MediaKind kind;
    } cases[] = {
        {"http://h/a.jpg", MediaKind::Image},      {"http://h/a.JPEG", MediaKind::Image},
        {"http://h/a.jpe", MediaKind::Image},      {"http://h/a.jfif", MediaKind::Image},
        {"http://h/a.png", MediaKind::Image},      {"http://h/a.webp", MediaKind::Image},
        {"http://h/a.avif", MediaKind::Image},     {"http://h/a.svg", MediaKind::Image},
        {"http://h/favicon.ico", MediaKind::Image}, {"http://h/a.TIFF", MediaKind::Image},
        {"http://h/a.heic", MediaKind::Image},     {"http://h/song.mp3?x=1", MediaKind::Sound},
        {"http://h/a.opus#t=3", MediaKind::Sound}, {"http://h/a.flac", MediaKind::Sound},
        {"http://h/a.midi", MediaKind::Sound},     {"http://h/a.ra", MediaKind::Sound},
        {"http://h/a.wma", MediaKind::Sound},      {"http://h/a.mp4", MediaKind::Video},
        {"http://h/a.WebM", MediaKind::Video},     {"http://h/a.3gp", MediaKind::Video},
        {"http://h/a.mkv", MediaKind::Video},      {"http://h/a.ogv", MediaKind::Video},
        // Not media: pages, folders named like files, a query that looks like one.
        {"http://h/a.html", MediaKind::None},      {"http://h/dir.jpg/", MediaKind::None},
        {"http://h/view?file=a.jpg", MediaKind::None}, {"http://h/a.jpg.php", MediaKind::None},
        {"http://h/jpg", MediaKind::None},         {"http://h/a.", MediaKind::None},
        {"", MediaKind::None},                     {"http://h/a.jpgx", MediaKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // MediaKind is compared as int so a failure prints a number.
        EXPECT_EQ(int(scan::mediaKind(QString::fromUtf8(c.address))), int(c.kind));
    }
    // Every extension the table names is recognised through mediaKind.
    for (const QString& e : scan::mediaExtensions()) {
        SCOPED_TRACE(e.toStdString());
        EXPECT_TRUE(scan::isMediaAddress(QStringLiteral("http://h/x.") + e.toUpper()));
    }
}

TEST(FullScanRules, Srcset) {
    // Each case gives the candidates parseSrcset keeps, in order, and the one largestCandidate
    // picks. In "a.jpg 480w, b.jpg 1280w, c.jpg 800w" the widest, b.jpg, wins. In "a.jpg 3x, b.jpg
    // 200w" b.jpg wins although a.jpg has the higher density.
    const struct {
        const char* srcset;
        QStringList urls;
        const char* largest;
    } cases[] = {
        {"a.jpg 480w, b.jpg 1280w, c.jpg 800w", {"a.jpg", "b.jpg", "c.jpg"}, "b.jpg"},
        {"a.jpg, a@2x.jpg 2x, a@1.5x.jpg 1.5x", {"a.jpg", "a@2x.jpg", "a@1.5x.jpg"}, "a@2x.jpg"},
        {"  a.jpg 1x ,b.jpg 1x", {"a.jpg", "b.jpg"}, "a.jpg"},  // first on a tie
        // A comma inside an address belongs to it; trailing commas end one.
        {"img.php?w=1,2 2x, c.jpg", {"img.php?w=1,2", "c.jpg"}, "img.php?w=1,2"},
        {"a.jpg,b.jpg", {"a.jpg,b.jpg"}, "a.jpg,b.jpg"},  // one address: no space after the comma
        // Bad descriptors drop their candidate only.
        {"a.jpg 100q, b.jpg 2x", {"b.jpg"}, "b.jpg"},
        {"a.jpg -3w, b.jpg 10w", {"b.jpg"}, "b.jpg"},
        {"a.jpg 2x 3x, b.jpg", {"b.jpg"}, "b.jpg"},
        // A width beats a density: widths say how large the file is.
        {"a.jpg 3x, b.jpg 200w", {"a.jpg", "b.jpg"}, "b.jpg"},
        {"", {}, ""},
        {" , ,", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.srcset);
        const auto got = scan::parseSrcset(QString::fromUtf8(c.srcset));
        QStringList urls;
        for (const auto& g : got) urls << g.url;
        EXPECT_EQ(urls, c.urls);
        // largestCandidate returns a negative index when no candidate survives, as for "" and " ,
        // ,"; the test maps that to an empty string.
        const int best = scan::largestCandidate(got);
        EXPECT_EQ(best < 0 ? QString() : got[size_t(best)].url, QString::fromUtf8(c.largest));
    }
}

TEST(FullScanRules, CssUrls) {
    // cssUrls returns url() addresses and fills imports separately, so @import targets never
    // appear among the urls. Comments and quoted strings hide url(), and escapes are decoded ("\61
    // " gives "a"). An unquoted address with a space is dropped, and a url( left open runs to the
    // end of the text.
    const struct {
        const char* css;
        QStringList urls;
        QStringList imports;
    } cases[] = {
        {"a{background:url(x.png)}", {"x.png"}, {}},
        {"a{background:URL( 'y.gif' ) no-repeat}", {"y.gif"}, {}},
        {"a{background:url(\"z w.jpg\")}", {"z w.jpg"}, {}},
        {"a{b:url(a\\).png)}", {"a).png"}, {}},       // escaped parenthesis
        {"a{b:url(\\61 .png)}", {"a.png"}, {}},       // hex escape and its space
        {"/* url(no.png) */ a{b:url(yes.png)}", {"yes.png"}, {}},
        {"a{content:\"url(no.png)\"} b{c:url(yes.png)}", {"yes.png"}, {}},
        {"a{b:url(un quoted.png)} c{d:url(next.png)}", {"next.png"}, {}},  // bad url skipped
        {"a{b:myurl(no.png)}", {}, {}},
        {"@import \"one.css\"; @import url(two.css) screen; a{b:url(p.png)}", {"p.png"}, {"one.css", "two.css"}},
        {"a{b:url(open.png", {"open.png"}, {}},       // unterminated: runs to the end
        {"a{b:url(", {}, {}},
        {"a{b:url('x.png", {"x.png"}, {}},
        {"/* never closed url(x.png)", {}, {}},
        {"a{b:image-set(url(1x.png) 1x, url(2x.png) 2x)}", {"1x.png", "2x.png"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.css);
        QStringList imports;
        // imports is an out-parameter and starts empty for each case.
        EXPECT_EQ(scan::cssUrls(QString::fromUtf8(c.css), &imports), c.urls);
        EXPECT_EQ(imports, c.imports);
    }
}

TEST(FullScanRules, ResolveAddress) {
    // page, the page's own address, is passed besides the base; a file: reference resolves only
    // when that page is itself a file: address, as the last check shows.
    const QString page = "http://host/a/b/page.html";
    // Relative references follow the base's folder, and "../" past the root stops at the host.
    // "//" takes the base's scheme. Surrounding space and the fragment are dropped, an embedded
    // newline is removed and a backslash becomes a slash. data:, blob:, javascript:, mailto:, an
    // empty reference and a bare fragment give an empty string.
    const struct {
        const char* base;
        const char* ref;
        const char* address;
    } cases[] = {
        {"http://host/a/b/page.html", "x.png", "http://host/a/b/x.png"},
        {"http://host/a/b/page.html", "../x.png", "http://host/a/x.png"},
        {"http://host/a/b/page.html", "../../../x.png", "http://host/x.png"},
        {"http://host/a/b/page.html", "/x.png", "http://host/x.png"},
        {"http://host/a/b/page.html", "./c/./x.png", "http://host/a/b/c/x.png"},
        {"http://host/a/b/page.html", "//cdn.example/x.png", "http://cdn.example/x.png"},
        {"http://host/a/b/page.html", "  x.png#frag \n", "http://host/a/b/x.png"},
        {"http://host/a/b/page.html", "x\n.png", "http://host/a/b/x.png"},
        {"http://host/a/b/page.html", "c\\x.png", "http://host/a/b/c/x.png"},
        {"http://host/a/b/page.html", "x.png?a=1&b=2", "http://host/a/b/x.png?a=1&b=2"},
        {"http://host/base/", "x.png", "http://host/base/x.png"},
        {"http://host/a/b/page.html", "https://other/x.png", "https://other/x.png"},
        {"http://host/a/b/page.html", "ftp://other/x.png", "ftp://other/x.png"},
        // Not addresses to download.
        {"http://host/a/b/page.html", "data:image/png;base64,AAAA", ""},
        {"http://host/a/b/page.html", "blob:http://host/123", ""},
        {"http://host/a/b/page.html", "javascript:void(0)", ""},
        {"http://host/a/b/page.html", "mailto:a@b.invalid", ""},
        {"http://host/a/b/page.html", "file:///etc/passwd", ""},  // file: only from a file: page
        {"http://host/a/b/page.html", "", ""},
        {"http://host/a/b/page.html", "#top", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
        EXPECT_EQ(scan::resolveAddress(QString::fromUtf8(c.base), QString::fromUtf8(c.ref), page),
                  QString::fromUtf8(c.address));
    }
    // A file: page may name its own folder's files.
    EXPECT_EQ(scan::resolveAddress("file:///site/a/index.html", "../b.png", "file:///site/a/index.html"),
              "file:///site/b.png");
}

// One page-reader case; pages and sheets default to empty, so most rows give only a name, the
// markup and the expected media.
struct PageCase {
    const char* name;
    const char* html;
    QStringList media;
    // Frames and links both count as pages: the test compares frames followed by links against
    // this list.
    QStringList pages = {};
    QStringList sheets = {};
};

TEST(FullScanRules, PageReader) {
    const QString page = "http://h/d/p.html";
    const PageCase cases[] = {
        {"attributes in any order, case and quoting",
         "<IMG alt=x SRC='A.PNG'><img class=\"c\" src=b.webp><img\nsrc = \"c.gif\" >",
         {"http://h/d/A.PNG", "http://h/d/b.webp", "http://h/d/c.gif"}},
        {"character references decoded", "<img src=\"a&amp;b.png\"><img src=\"&#x63;.jpg\">",
         {"http://h/d/a&b.png", "http://h/d/c.jpg"}},
        {"srcset: the largest only", "<img src=s.jpg srcset=\"s.jpg 300w, l.jpg 1200w, m.jpg 600w\">",
         {"http://h/d/l.jpg"}},
        {"picture: the largest of all its sources",
         "<picture><source srcset=\"a.avif 800w, b.avif 1600w\"><source srcset=\"c.webp 1200w\">"
         "<img src=d.jpg></picture><img src=after.png>",
         {"http://h/d/b.avif", "http://h/d/after.png"}},
        {"picture: crops without sizes give the img's own picture",
         "<picture><source media=\"(max-width: 799px)\" srcset=\"narrow.jpg\">"
         "<source media=\"(min-width: 800px)\" srcset=\"wide.jpg\"><img src=\"wide.jpg\"></picture>"
         "<picture><source srcset=\"only-source.webp\"></picture>",
         {"http://h/d/wide.jpg", "http://h/d/only-source.webp"}},
        {"lazy images: the real picture, not the placeholder",
         "<img src=\"data:image/gif;base64,R0lGOD\" data-src=\"real.jpg\">"
         "<img src=\"blank.gif\" data-lazy-src=\"lazy.png\"><img data-original=\"orig.webp\">"
         "<img data-srcset=\"x.jpg 100w, y.jpg 900w\">",
         {"http://h/d/real.jpg", "http://h/d/lazy.png", "http://h/d/orig.webp", "http://h/d/y.jpg"}},
        {"video, audio and their sources",
         "<video src=v.mp4 poster=p.jpg><source src=v.webm></video><audio><source src=\"s.ogg\"></audio>",
         {"http://h/d/p.jpg", "http://h/d/v.mp4", "http://h/d/v.webm", "http://h/d/s.ogg"}},
        {"lazy video sources and SVG images",
         "<video><source data-src=\"lazy.mp4\"></video><svg><image href=\"vec.png\"/>"
         "<image xlink:href=\"old.png\"/></svg>",
         {"http://h/d/lazy.mp4", "http://h/d/vec.png", "http://h/d/old.png"}},
        {"embed, object, input image, background",
         "<body background=bg.gif><embed src=e.svg><object data=o.mov></object>"
         "<input type=IMAGE src=i.png><input type=text src=no.png><td background=td.bmp>",
         {"http://h/d/bg.gif", "http://h/d/e.svg", "http://h/d/o.mov", "http://h/d/i.png"}},
        {"CSS in style attributes and elements",
         "<style>@import 'more.css'; .a{background:url(s1.png)}</style>"
         "<div style=\"background-image:url('s2.webp')\"></div><div data-bg=\"s3.jpg\"></div>",
         {"http://h/d/s1.png", "http://h/d/s2.webp", "http://h/d/s3.jpg"}, {}, {"http://h/d/more.css"}},
        {"meta and link",
         "<meta property=\"og:image\" content=\"/og.png\"><meta name=\"twitter:image\" content=\"tw.jpg\">"
         "<meta property=\"og:video\" content=\"https://v.example/v.mp4\"><meta property=\"og:title\" content=\"t.png\">"
         "<link rel=\"image_src\" href=\"share.jpg\"><link rel=\"Stylesheet alternate\" href=\"s.css\">",
         {"http://h/og.png", "http://h/d/tw.jpg", "https://v.example/v.mp4", "http://h/d/share.jpg"}, {},
         {"http://h/d/s.css"}},
        {"links: pages whatever their extension, media as media, downloads neither",
         "<a class=x href=one.php>1</a><a href=\"two\">2</a><a href=three.cgi?x=1>3</a><a href=four.asp#s>4</a>"
         "<a href=one.php>again</a><a href=pic.JPG>pic</a><a href=file.zip>zip</a><a href=doc.pdf>pdf</a>"
         "<area href=\"five.htm\"><a href=\"mailto:a@b.invalid\">m</a><a href=\"javascript:x()\">j</a>",
         {"http://h/d/pic.JPG"},
         {"http://h/d/one.php", "http://h/d/two", "http://h/d/three.cgi?x=1", "http://h/d/four.asp",
          "http://h/d/five.htm"}},
        {"frames with the name first, and iframes",
         "<frameset><frame name=menu src=\"menu.html\"><frame NAME='m' SRC=main.php></frameset>",
         {}, {"http://h/d/menu.html", "http://h/d/main.php"}},
        {"base href replaces the page as base",
         "<head><base href=\"/assets/\"></head><body><img src=a.png><a href=\"../x/p.html\">p</a></body>",
         {"http://h/assets/a.png"}, {"http://h/x/p.html"}},
        {"only the first base counts, wherever it stands",
         "<img src=a.png><base href=\"http://cdn.example/b/\"><base href=\"/ignored/\">",
         {"http://cdn.example/b/a.png"}},
        {"duplicates after resolution listed once",
         "<img src=a.png><IMG SRC=\"./a.png\"><img src=\"../d/a.png#x\">", {"http://h/d/a.png"}},
        {"not addresses", "<img src=\"data:image/png;base64,AAA\"><img src=\"blob:http://h/1\"><img src=\"\">", {}},
        {"scripts and comments are not markup",
         "<script>document.write('<img src=\"s.png\">')</script><!-- <img src=\"c.png\"> --><img src=r.png>",
         {"http://h/d/r.png"}},
        {"noscript fallbacks are read", "<noscript><img src=\"n.jpg\"></noscript>", {"http://h/d/n.jpg"}},
    };
    // readFullPage splits its result into media, frames, links and stylesheets; frames and links
    // are joined here because PageCase keeps one list of pages.
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const scan::FullPage got = scan::readFullPage(QString::fromUtf8(c.html), page);
        EXPECT_EQ(got.media, c.media);
        EXPECT_EQ(got.frames + got.links, c.pages);
        EXPECT_EQ(got.stylesheets, c.sheets);
    }
}

// Addresses in a style sheet resolve against the sheet's own address, so "../img/a.png" in
// /site/css/s.css gives /site/img/a.png. The font f.woff2 is not media, and the import is left
// out.
TEST(FullScanRules, StylesheetMediaResolvesAgainstTheSheet) {
    const QString css = "@import 'deeper.css'; a{background:url(../img/a.png)} b{src:url(f.woff2)} c{d:url(/r.gif)}";
    EXPECT_EQ(scan::stylesheetMedia(css, "http://h/site/css/s.css", "http://h/site/index.html"),
              (QStringList{"http://h/site/img/a.png", "http://h/r.gif"}));
}

// acceptRenderedMedia keeps media addresses without their fragment. It returns an empty string for
// a script, data:, blob: and, from an http page, file: addresses.
TEST(FullScanRules, RenderedMediaIsFiltered) {
    const QString page = "http://h/d/p.html";
    const struct {
        const char* shown;
        const char* accepted;
    } cases[] = {
        {"http://h/d/a.png", "http://h/d/a.png"},
        {"http://cdn.example/x.webp#f", "http://cdn.example/x.webp"},
        {"http://h/d/script.js", ""},
        {"data:image/png;base64,AAA", ""},
        {"blob:http://h/abc", ""},
        {"file:///etc/x.png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(scan::acceptRenderedMedia(QString::fromUtf8(c.shown), page), QString::fromUtf8(c.accepted));
    }
}

// limitNesting counts open elements; a tag that would go past maxDepth is closed right after
// itself, so at depth 2 "<b>" becomes "<b></b>", and the rest of the text is kept.
TEST(FullScanRules, LimitNesting) {
    const struct {
        const char* html;
        int maxDepth;
        const char* out;
    } cases[] = {
        {"<div><span>x</span></div>", 2, "<div><span>x</span></div>"},
        {"<div><span><b>x</b></span></div>", 2, "<div><span><b></b>x</b></span></div>"},
        {"<div><div><div a='>' b=\"<div>\">", 2, "<div><div><div a='>' b=\"<div>\"></div>"},
        // Closed elements free their level; void and optional-end ones take none.
        {"<i></i><i></i><i>", 1, "<i></i><i></i><i>"},
        {"<p><p><li><td><img><br><i><i>", 1, "<p><p><li><td><img><br><i><i></i>"},
        // Comments and script text hold no tags.
        {"<i><!-- <b><b> --><script>if (a<b) '<u>'</script><s>", 1, "<i><!-- <b><b> --><script>if (a<b) '<u>'</script><s></s>"},
        {"<i><b", 1, "<i><b"},  // an unterminated tag is left to the parser
        {"", 1, ""},
    };
    // Quoted attribute values may hold '>' and "<div>" without opening an element, and a tag
    // without its '>' is copied as it stands.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(scan::limitNesting(QString::fromUtf8(c.html), c.maxDepth), QString::fromUtf8(c.out));
    }
}

// Hostile pages: each must be read quickly (well under a second each here),
// without a crash, with the answer a browser would give.
TEST(FullScanRules, BadInput) {
    const QString page = "http://h/p.html";
    QString manyCandidates = "<img srcset=\"";
    // 100,000 width candidates, each one wider than the one before, so the last, c99999.jpg at
    // 100000w, must win.
    for (int i = 0; i < 100000; ++i) manyCandidates += QStringLiteral("c%1.jpg %2w, ").arg(i).arg(i + 1);
    manyCandidates += "\">";
    QString nestedFrames;
    // Each frameset opens another level with its own frame, so 1,000 distinct frame pages are
    // expected although nothing is closed.
    for (int i = 0; i < 1000; ++i) nestedFrames += QStringLiteral("<frameset><frame src=\"f%1.html\">").arg(i);
    QString nestedDivs;
    // 20,000 pairs of div and span make 40,000 open elements before the image.
    for (int i = 0; i < 20000; ++i) nestedDivs += "<div><span>";
    nestedDivs += "<img src=deep.png>";
    QString binary;
    // Every QChar value is below 0xD7FF, so all stay under the surrogate range.
    for (int i = 0; i < 200000; ++i) binary += QChar(char16_t((i * 7919) % 0xD7FF));
    binary += "<img src=after-binary.png>";

    // Each case gives the number of media addresses, the first of them and the pages. The 50,000
    // repeated elements share one background, so they give one address.
    const struct {
        const char* name;
        QString html;
        int media;            // how many media addresses
        QString firstMedia;   // the first of them
        int pages = 0;
    } cases[] = {
        {"unterminated tag", "<img src=\"a.png\"><img src=\"b.png", 1, "http://h/a.png"},
        {"unterminated comment", "<img src=a.png><!-- <img src=b.png>", 1, "http://h/a.png"},
        {"unterminated style", "<style>a{b:url(s.png)", 1, "http://h/s.png"},
        {"url( without )", "<div style=\"background:url(x.png\">", 1, "http://h/x.png"},
        {"srcset of 100,000 candidates", manyCandidates, 1, "http://h/c99999.jpg"},
        {"50,000 unclosed tags with a picture each", QString("<i style=\"background:url(i.png)\">").repeated(50000),
         1, "http://h/i.png"},
        {"1,000 nested frames", nestedFrames, 0, "", 1000},
        {"40,000 nested elements", nestedDivs, 1, "http://h/deep.png"},
        {"binary bytes", binary, 1, "http://h/after-binary.png"},
        {"empty page", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer t;
        t.start();
        const scan::FullPage got = scan::readFullPage(c.html, page);
        // The bound checked here is 5000 ms per page.
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(got.media.size(), c.media);
        if (!got.media.isEmpty()) {
            EXPECT_EQ(got.media.first(), c.firstMedia);
        }
        // pages defaults to 0, so only the nested frames case expects any.
        EXPECT_EQ(got.frames.size() + got.links.size(), c.pages);
    }
}

// The driver with the full rules over in-memory pages: redirects, each page
// once, the 500-page limit, style sheets read once, rendered media first.
TEST(FullScanDriver, PagesAndMedia) {
    // The site is three maps: page text by final address, redirects from an address to its target,
    // and a fetch count per requested address.
    QHash<QString, QString> site;
    QHash<QString, QString> redirects;
    QHash<QString, int> fetched;
    site["http://h/final/index.html"] =
        "<a href=p.html>p</a><a href=p.html#x>again</a><a href=index.html>self</a><iframe src=f.php></iframe>"
        "<link rel=stylesheet href=s.css><img src=start.png>";
    redirects["http://h/start"] = "http://h/final/index.html";
    site["http://h/final/p.html"] = "<link rel=stylesheet href=s.css><img src=\"../up.webp\">";
    site["http://h/final/f.php"] = "<video src=v.mp4></video>";
    site["http://h/final/s.css"] = "a{background:url(bg.svg)}";

    ScanHooks hooks;
    QHash<QString, QString> finals;
    // fetchText counts the request, follows at most one redirect and remembers the final address.
    // finalAddress reports it, so relative links resolve against /final/ rather than the start
    // address.
    hooks.fetchText = [&](const QString& a) {
        ++fetched[a];
        const QString target = redirects.value(a, a);
        finals[a] = target;
        return site.value(target);
    };
    hooks.finalAddress = [&](const QString& a) { return finals.value(a); };
    QStringList found;
    // add keeps the first occurrence only, so found shows the order in which addresses were first
    // reported.
    hooks.add = [&](const QString& a) {
        if (!found.contains(a)) found << a;
    };
    // Of the three rendered addresses only the image passes the filter; the script and the data:
    // address are dropped.
    hooks.renderedMedia = [](const QString&) {
        return QStringList{"http://h/final/from-script.jpg", "http://h/final/app.js", "data:image/png;base64,A"};
    };
    PageScanner scanner(hooks, ScanKind::Full);
    EXPECT_EQ(scanner.run("http://h/start"), PageScanner::Outcome::Finished);
    EXPECT_EQ(scanner.pages(), (QStringList{"http://h/start", "http://h/final/f.php", "http://h/final/p.html"}));
    // Rendered media come first, then the start page's image, its style sheet's image, the frame's
    // video, and last the linked page's image one folder up.
    EXPECT_EQ(found, (QStringList{"http://h/final/from-script.jpg", "http://h/final/start.png",
                                  "http://h/final/bg.svg", "http://h/final/v.mp4", "http://h/up.webp"}));
    // s.css is linked from two pages but fetched once.
    EXPECT_EQ(fetched.value("http://h/final/s.css"), 1);

    // The classic rules keep their own answer on the same site.
    found.clear();
    // found is cleared first, so the empty list is the classic scan's own result over the same
    // hooks.
    PageScanner classic(hooks, ScanKind::Classic);
    classic.run("http://h/start");
    EXPECT_EQ(found, QStringList{});
}

// Each of 700 distinct pages is linked twice, and the second link adds nothing. Only the first 500
// after the start are scanned, p0 to p499, while pageTotal counts all 701 distinct pages, the
// start included.
TEST(FullScanDriver, AtMost500PagesBesidesTheStart) {
    QString start;
    for (int i = 0; i < 700; ++i) start += QStringLiteral("<a href=\"p%1\">x</a><a href=\"p%1\">again</a>").arg(i);
    ScanHooks hooks;
    // Every page but the start has empty text, so the scan finds no further links.
    hooks.fetchText = [&](const QString& a) { return a == "http://h/" ? start : QString(); };
    PageScanner scanner(hooks, ScanKind::Full);
    scanner.run("http://h/");
    ASSERT_EQ(scanner.pages().size(), 501);
    EXPECT_EQ(scanner.pages().at(1), "http://h/p0");
    EXPECT_EQ(scanner.pages().at(500), "http://h/p499");
    EXPECT_EQ(scanner.pageTotal(), 701);
}

}  // namespace
