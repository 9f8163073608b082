// The page scanner over any page text. Promises: a page from the web never
// yields a local (file:) or built-in (torimo:) address, and no found address
// or followed page holds a control character.
#include "fuzz_support.h"
#include "page_scanner.h"
#include "scan_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QString start = QStringLiteral("http://h.example/dir/index.html");

    ScanHooks hooks;
    QStringList fetched;
    QStringList found;
    hooks.fetchText = [&](const QString& address) {
        fetched << address;
        // The start page is the input; frames and linked pages get it too,
        // once, so their walks run as well without the scan growing large.
        return fetched.size() <= 2 ? text : QString();
    };
    hooks.add = [&](const QString& address) { found << address; };
    PageScanner scanner(hooks);
    scanner.run(start);

    for (const QString& a : found) {
        FUZZ_CHECK(!a.startsWith(QLatin1String("file:"), Qt::CaseInsensitive), "no local address from a web page");
        FUZZ_CHECK(!a.startsWith(QLatin1String("torimo:"), Qt::CaseInsensitive), "no built-in address from a web page");
        FUZZ_CHECK(!hasControl(a), "no control character in a found address");
        FUZZ_CHECK(scan::linkAllowed(start, a), "found addresses pass the link rule");
    }
    for (const QString& p : scanner.pages()) {
        if (p == start) continue;
        FUZZ_CHECK(!hasControl(p), "no control character in a followed page");
        FUZZ_CHECK(!p.startsWith(QLatin1String("file:"), Qt::CaseInsensitive), "no local page followed");
    }
    return 0;
}
