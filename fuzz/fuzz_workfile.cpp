// The working-file reader. Promises: the capped reader gives the same lines
// as the plain splitter for any file within the caps (and at most maxLines
// of them), no line holds a line break, and writing lines back and reading
// them again gives the same lines for text cp932 can hold.
#include <QFile>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "workfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString path = dir.path() + "/Torimo22.tmp";
    const QByteArray bytes = fuzzBytes(data, size);

    const QStringList split = splitWorkingLines(bytes);
    for (const QString& line : split)
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')), "no break inside a line");

    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(bytes);
    }
    const int maxLines = size > 0 ? data[0] % 8 + 1 : 1;
    QStringList read;
    FUZZ_CHECK(readWorkingFile(path, &read, maxLines), "an existing file reads");
    FUZZ_CHECK(read.size() <= maxLines, "at most the lines asked for");
    FUZZ_CHECK(read == split.mid(0, maxLines), "the same lines as the splitter");

    // Round trip through the writer: what comes back is what went in, once
    // the characters cp932 cannot hold have become "?".
    const QStringList once = splitWorkingLines(joinWorkingLines(split));
    FUZZ_CHECK(once.size() == split.size(), "one line per line written");
    const QStringList twice = splitWorkingLines(joinWorkingLines(once));
    FUZZ_CHECK(twice == once, "written lines read back the same");
    return 0;
}
