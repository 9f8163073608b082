// FTP replies, operations and paths. Promises: no crash on any text; a
// resolved path is absolute and has no "." or ".." step; a folder address
// stays on its host.
#include "ftp_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [a, b] = fuzzTwoTexts(data, size);
    parsePwdReply(a);
    parseFtpOperation(a, [](const QString&) { return true; });
    parseFtpOperation(a, [](const QString&) { return false; });

    // The session's folder is always a resolved one.
    const QString cwd = ftpResolvePath(QStringLiteral("/"), b);
    const QString path = ftpResolvePath(cwd, a);
    FUZZ_CHECK(path.startsWith(QLatin1Char('/')), "a resolved path is absolute");
    for (const QString& step : path.split(QLatin1Char('/')))
        FUZZ_CHECK(step != QLatin1String(".") && step != QLatin1String(".."), "no dot steps left");

    const QString base = ftpBaseUrl(QStringLiteral("ftp://h.example:21"));
    for (const bool cp932 : {false, true}) {
        const QString url = ftpPathUrl(base, path, true, cp932);
        FUZZ_CHECK(url.startsWith(base + QLatin1Char('/')), "the address stays on its host");
        FUZZ_CHECK(!url.contains(QLatin1Char('#')) && !url.contains(QLatin1Char('?')), "no fragment or query");
    }
    return 0;
}
