// The full scan's page rules over any page text: the HTML5 reading with its
// nesting cap, srcset and CSS url() grammars. Promises: every address is
// absolute, listed once, free of control characters and never local (file:)
// or built-in (torimo:) for a page from the web; the largest srcset
// candidate is one of the candidates.
#include "full_scan.h"
#include "fuzz_support.h"
#include "media_rules.h"
#include "scan_rules.h"

#include <QSet>
#include <QUrl>

namespace {

void checkAddresses(const QStringList& list, const QString& page, const char* what) {
    QSet<QString> seen;
    for (const QString& a : list) {
        FUZZ_CHECK(!hasControl(a), what);
        FUZZ_CHECK(!a.startsWith(QLatin1String("file:"), Qt::CaseInsensitive), "no local address from a web page");
        FUZZ_CHECK(!a.startsWith(QLatin1String("torimo:"), Qt::CaseInsensitive), "no built-in address from a web page");
        FUZZ_CHECK(!QUrl(a).isRelative(), "addresses are absolute");
        FUZZ_CHECK(scan::linkAllowed(page, a), "addresses pass the link rule");
        FUZZ_CHECK(!seen.contains(a), "each address listed once");
        seen.insert(a);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Large inputs only make each run slower; the grammars are linear.
    if (size > 64 * 1024) return 0;
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QString page = QStringLiteral("http://h.example/dir/index.html");

    const scan::FullPage p = scan::readFullPage(text, page);
    checkAddresses(p.frames, page, "no control character in a frame");
    checkAddresses(p.links, page, "no control character in a link");
    checkAddresses(p.media, page, "no control character in a media address");
    for (const QString& m : p.media) FUZZ_CHECK(scan::isMediaAddress(m), "media addresses are in the media table");

    const QString sheet = QStringLiteral("http://h.example/css/site.css");
    const QStringList fromSheet = scan::stylesheetMedia(text, sheet, page);
    for (const QString& a : fromSheet) {
        FUZZ_CHECK(!hasControl(a), "no control character in a sheet's media");
        FUZZ_CHECK(!a.startsWith(QLatin1String("file:"), Qt::CaseInsensitive), "no local address from a sheet");
    }

    QStringList imports;
    const QStringList urls = scan::cssUrls(text, &imports);
    FUZZ_CHECK(urls.size() + imports.size() <= text.size(), "no more addresses than characters");

    const std::vector<scan::SrcsetCandidate> candidates = scan::parseSrcset(text);
    const int largest = scan::largestCandidate(candidates);
    FUZZ_CHECK(candidates.empty() ? largest == -1 : largest >= 0 && largest < int(candidates.size()),
               "the largest candidate is one of them");
    for (const scan::SrcsetCandidate& c : candidates) FUZZ_CHECK(!c.url.isEmpty(), "no empty candidate");
    return 0;
}
