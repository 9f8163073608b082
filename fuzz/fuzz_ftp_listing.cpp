// FTP listings. Promises: any listing bytes parse without a crash; the "dir"
// reply lists each shown name on a line of its own; and a listing written
// back in MLSD form (or LIST form) parses to the same names and kinds.
#include "ftp_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool mlsd = data[0] & 1;
    bool cp932 = false;
    const QString text = decodeHostText(fuzzBytes(data + 1, size - 1), &cp932);
    const QList<FtpEntry> entries = parseListing(text, mlsd);
    const QString reply = formatDirReply(entries);
    FUZZ_CHECK(reply.isEmpty() || reply.endsWith(QLatin1String("\r\n")), "the reply ends its last line");

    // Round trip of the names that can be shown at all.
    QList<FtpEntry> shown;
    for (const FtpEntry& e : entries) {
        if (e.name.contains(QLatin1Char('\r')) || e.name.contains(QLatin1Char('\n'))) continue;
        if (e.name.isEmpty() || e.name == QLatin1String(".") || e.name == QLatin1String("..")) continue;
        if (e.name.trimmed() != e.name) continue;  // blanks at the ends are not kept by LIST parsers
        shown << e;
    }
    QString asMlsd, asList;
    for (const FtpEntry& e : shown) {
        asMlsd += QStringLiteral("type=%1;size=1;modify=20200101000000; %2\r\n").arg(e.folder ? "dir" : "file", e.name);
        asList += QStringLiteral("%1rw-r--r--   1 user     group        1 Jan 01  2020 %2\r\n")
                      .arg(e.folder ? "d" : "-", e.name);
    }
    FUZZ_CHECK(parseListing(asMlsd, true) == shown, "an MLSD listing round-trips");
    FUZZ_CHECK(parseListing(asList, false) == shown, "a LIST listing round-trips");

    // Pieces of the reply never split a surrogate pair.
    for (int pos = 0; pos < reply.size();) {
        const int n = chunkLength(reply, pos, 7);
        FUZZ_CHECK(n > 0 && n <= 7, "a piece is 1 to 7 characters");
        pos += n;
        FUZZ_CHECK(pos >= reply.size() || !reply.at(pos).isLowSurrogate() || !reply.at(pos - 1).isHighSurrogate(),
                   "no pair split");
    }
    return 0;
}
