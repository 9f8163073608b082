// Numbered runs. Any two texts: no crash, under 110000 entries. Two
// addresses that differ only in a number of the same width (1 to 5 digits):
// the run starts with the first and ends with the last, whatever characters
// (U+FEFF, lone surrogates, digits) surround the number. (Digits both share
// at the end go to the suffix, so the run may step by tens: no count check.)
#include "fuzz_support.h"
#include "numbered_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [a, b] = fuzzTwoTexts(data, size);
    const QStringList any = numberedRun(a, b);
    FUZZ_CHECK(any.size() < 110000, "runs are bounded");
    numberedRunForCommandLine(a, b);
    leadingNumber(a);

    // Built run: the first 5 bytes choose width and numbers, the rest splits
    // into prefix and suffix (as UTF-16 units, so lone surrogates occur).
    if (size < 6) return 0;
    const int width = 1 + data[0] % 5;
    int limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    const int first = (data[1] | data[2] << 8) % limit;
    const int last = (data[3] | data[4] << 8) % limit;
    if (first >= last) return 0;
    QString rest;
    for (size_t i = 5; i + 1 < size; i += 2) rest += QChar(char16_t(data[i] | data[i + 1] << 8));
    const qsizetype cut = rest.isEmpty() ? 0 : data[5] % (rest.size() + 1);
    const QString prefix = rest.left(cut);
    const QString suffix = rest.mid(cut);
    const QString firstAddress = prefix + QString::number(first).rightJustified(width, QLatin1Char('0')) + suffix;
    const QString lastAddress = prefix + QString::number(last).rightJustified(width, QLatin1Char('0')) + suffix;
    const QStringList run = numberedRun(firstAddress, lastAddress);
    FUZZ_CHECK(!run.isEmpty(), "a run");
    FUZZ_CHECK(run.front() == firstAddress, "the run starts with the first address");
    FUZZ_CHECK(run.back() == lastAddress, "the run ends with the last address");
    FUZZ_CHECK(run.size() <= last - first + 1, "no number outside the two");
    return 0;
}
