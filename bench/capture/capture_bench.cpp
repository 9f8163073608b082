// CPU cost of the page scanner's text rules and of the found list, with the
// page already in memory. A summary at the end compares the results with
// the goals: a 10 MB page with 100,000 media references scanned in under
// 0.2 s, and 50,000 found addresses costing about as much as 50,000 list
// appends (the duplicate test must not grow with the list).
//
//   torimo_capture_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <iconv.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "full_scan.h"
#include "page_scanner.h"
#include "scan_rules.h"
#include "textcodec.h"

namespace {

// A gallery page as Japanese sites write them: each block is one table cell
// with four media references (a background, a link to the photo, its
// thumbnail, a MIDI file) and two that are not media (a script, a link to a
// cgi page), padded with caption text to a fixed length.
constexpr int kMediaPerBlock = 4;
constexpr int kBlockChars = 420;
constexpr int kBlocksFor10MB = 25000;  // 25,000 x 420 = 10.5 M characters, 100,000 references

const QString kPageAddress = QStringLiteral("http://127.0.0.1:8080/gallery/index.htm");

QString makePage(int blocks, const QString& charset) {
    static const QString filler = QStringLiteral(
        "　この写真は春の京都で撮影しました。桜と古い町並みをお楽しみください。"
        "壁紙やＭＩＤＩのご利用は自由です。リンクはトップページへお願いします。");
    QString page;
    page.reserve(qsizetype(blocks) * kBlockChars + 400);
    page += QStringLiteral(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">"
        "<title>ギャラリー</title></head><body bgcolor=\"#ffffff\"><table border=0>\n").arg(charset);
    for (int i = 0; i < blocks; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        QString block = QStringLiteral(
            "<tr><td BACKGROUND=\"bg/b%1.gif\" class=\"cell\"><a href=\"photos/p%1.jpg\" title=\"写真%1\">"
            "<img SRC=\"thumbs/t%1.JPG\" width=120 height=90 border=0></a><script src=\"js/s%1.js\"></script>"
            "<embed src=\"midi/m%1.mid\" autostart=false><a href=\"list.cgi?page=%1\">次へ</a></td></tr>")
                            .arg(n);
        while (block.size() < kBlockChars - 1) block += filler;
        block.truncate(kBlockChars - 1);
        block += QLatin1Char('\n');
        page += block;
    }
    page += QStringLiteral("</table></body></html>\n");
    return page;
}

const QString& pageOf(int blocks, const QString& charset = QStringLiteral("Shift_JIS")) {
    static std::map<std::pair<int, QString>, QString> cache;
    const auto key = std::make_pair(blocks, charset);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, makePage(blocks, charset)).first;
    return it->second;
}

QByteArray toShiftJis(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == iconv_t(-1)) return {};
    QByteArray out(utf8.size() * 2, Qt::Uninitialized);
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1)) return {};
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

// The stop check the scanner polls at every keyword occurrence.
volatile bool g_stop = false;
const std::function<bool()> kPoll = [] { return g_stop; };

// Stage 4 on one page: the six media walks, counting what they find.
void BM_WalkMedia(benchmark::State& state) {
    const QString& text = pageOf(int(state.range(0)));
    const QString base = scan::baseAddress(kPageAddress, true);
    long found = 0;
    for (auto _ : state) {
        found = 0;
        scan::walkMedia(text, base, kPageAddress, [&](const QString& a) {
            benchmark::DoNotOptimize(a.constData());
            ++found;
        }, kPoll);
    }
    if (found != state.range(0) * kMediaPerBlock) {
        state.SkipWithError("the walk did not find every media reference");
        return;
    }
    state.counters["refs"] = double(found);
    state.counters["Mchars"] = double(text.size()) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
    state.SetComplexityN(text.size());
}
BENCHMARK(BM_WalkMedia)
    ->RangeMultiplier(2)
    ->Range(kBlocksFor10MB / 8, kBlocksFor10MB)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The full scan's reading of the same pages (HTML5 parse, srcset and CSS
// grammars, QUrl resolution), beside the classic walk above: both must grow
// linearly with the page (see the complexity lines and the summary).
void BM_FullScanPage(benchmark::State& state) {
    const QString& text = pageOf(int(state.range(0)));
    qsizetype found = 0;
    for (auto _ : state) {
        const scan::FullPage page = scan::readFullPage(text, kPageAddress);
        found = page.media.size();
        benchmark::DoNotOptimize(page.links.size());
    }
    if (found != state.range(0) * kMediaPerBlock) {
        state.SkipWithError("the full scan did not find every media reference");
        return;
    }
    state.counters["refs"] = double(found);
    state.counters["Mchars"] = double(text.size()) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
    state.SetComplexityN(text.size());
}
BENCHMARK(BM_FullScanPage)
    ->RangeMultiplier(2)
    ->Range(kBlocksFor10MB / 8, kBlocksFor10MB)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The goal's case: the start page already in memory as text, put through
// stages 2 to 4 (frames, links, the media walk into the found list).
void BM_ScanPageText(benchmark::State& state) {
    const QString& text = pageOf(kBlocksFor10MB);
    const QString base = scan::baseAddress(kPageAddress, true);
    int found = 0;
    for (auto _ : state) {
        scan::PageList pages(kPageAddress);
        scan::collectFrames(text, scan::baseAddress(kPageAddress), kPageAddress, pages);
        scan::collectLinks(text, scan::baseAddress(kPageAddress), kPageAddress, pages);
        FoundList list;
        scan::walkMedia(text, base, kPageAddress, [&](const QString& a) { list.add(a); }, kPoll);
        found = list.size();
        benchmark::DoNotOptimize(pages.counter());
    }
    if (found != kBlocksFor10MB * kMediaPerBlock) {
        state.SkipWithError("the scan did not list every media reference");
        return;
    }
    state.counters["refs"] = found;
    state.counters["Mchars"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_ScanPageText)->Unit(benchmark::kMillisecond);

// The bytes of the 10 MB page as served: 0 = UTF-8, 1 = Shift_JIS, each
// naming its charset in its meta tag.
QByteArray servedPage(int encoding) {
    if (encoding == 1) return toShiftJis(pageOf(kBlocksFor10MB, QStringLiteral("Shift_JIS")));
    return pageOf(kBlocksFor10MB, QStringLiteral("UTF-8")).toUtf8();
}
const char* encodingName(int encoding) { return encoding == 1 ? "Shift_JIS" : "UTF-8"; }

// Everything the command-line scan does with a downloaded start page: decode
// the bytes (charset from the meta tag), collect frames and links (stages 2
// and 3) and walk it for media into the found list (stage 4).
void BM_ScanPageBytes(benchmark::State& state) {
    const int encoding = int(state.range(0));
    const QByteArray body = servedPage(encoding);
    if (body.isEmpty()) {
        state.SkipWithError("could not encode the page");
        return;
    }
    const QString base = scan::baseAddress(kPageAddress, true);
    int found = 0;
    for (auto _ : state) {
        const QString page = decodePage(body, QStringLiteral("text/html"));
        scan::PageList pages(kPageAddress);
        scan::collectFrames(page, scan::baseAddress(kPageAddress), kPageAddress, pages);
        scan::collectLinks(page, scan::baseAddress(kPageAddress), kPageAddress, pages);
        FoundList list;
        scan::walkMedia(page, base, kPageAddress, [&](const QString& a) { list.add(a); }, kPoll);
        found = list.size();
        benchmark::DoNotOptimize(pages.counter());
    }
    if (found != kBlocksFor10MB * kMediaPerBlock) {
        state.SkipWithError("the scan did not list every media reference");
        return;
    }
    state.SetLabel(encodingName(encoding));
    state.counters["refs"] = found;
    state.counters["MB"] = double(body.size()) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_ScanPageBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The parts of the above, to see where the time goes.
void BM_Part_DecodePage(benchmark::State& state) {
    const int encoding = int(state.range(0));
    const QByteArray body = servedPage(encoding);
    for (auto _ : state) {
        const QString page = decodePage(body, QStringLiteral("text/html"));
        benchmark::DoNotOptimize(page.constData());
    }
    state.SetLabel(encodingName(encoding));
}
BENCHMARK(BM_Part_DecodePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Shift_JIS decoded by iconv straight into UTF-16, for comparison with the
// decoder's path (iconv to UTF-8, then UTF-8 to QString).
QString cp932ToUtf16(const QByteArray& body) {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == iconv_t(-1)) return {};
    QString out(body.size(), Qt::Uninitialized);  // never more characters than bytes
    char* in = const_cast<char*>(body.constData());
    size_t inLeft = size_t(body.size());
    char* dst = reinterpret_cast<char*>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1)) return {};
    out.truncate(out.size() - qsizetype(outLeft / 2));
    return out;
}
void BM_Part_DecodeShiftJisDirect(benchmark::State& state) {
    const QByteArray body = servedPage(1);
    if (cp932ToUtf16(body) != decodePage(body, QStringLiteral("text/html"))) {
        state.SkipWithError("the direct decoding differs");
        return;
    }
    for (auto _ : state) {
        const QString page = cp932ToUtf16(body);
        benchmark::DoNotOptimize(page.constData());
    }
    state.SetLabel("iconv to UTF-16 directly");
}
BENCHMARK(BM_Part_DecodeShiftJisDirect)->Unit(benchmark::kMillisecond);

void BM_Part_FramesAndLinks(benchmark::State& state) {
    const QString& text = pageOf(kBlocksFor10MB);
    const QString base = scan::baseAddress(kPageAddress);
    for (auto _ : state) {
        scan::PageList pages(kPageAddress);
        scan::collectFrames(text, base, kPageAddress, pages);
        scan::collectLinks(text, base, kPageAddress, pages);
        benchmark::DoNotOptimize(pages.counter());
    }
}
BENCHMARK(BM_Part_FramesAndLinks)->Unit(benchmark::kMillisecond);

void BM_Part_WalkIntoFoundList(benchmark::State& state) {
    const QString& text = pageOf(kBlocksFor10MB);
    const QString base = scan::baseAddress(kPageAddress, true);
    for (auto _ : state) {
        FoundList list;
        scan::walkMedia(text, base, kPageAddress, [&](const QString& a) { list.add(a); }, kPoll);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_Part_WalkIntoFoundList)->Unit(benchmark::kMillisecond);

// The case-blind keyword search of stages 2 and 3 upper-cases the page
// character by character. Measured here on a copy of that loop, beside a
// variant that copies the characters that have no case (CJK symbols, kana,
// kanji: U+3000 to U+9FFF) without asking, to size a possible saving.
QString upperAsScanned(const QString& text) {
    QString up(text.size(), Qt::Uninitialized);
    const QChar* src = text.constData();
    QChar* dst = up.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = src[i].unicode();
        dst[i] = c < 0x80 ? QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c) : src[i].toUpper();
    }
    return up;
}
QString upperSkippingCaseless(const QString& text) {
    QString up(text.size(), Qt::Uninitialized);
    const QChar* src = text.constData();
    QChar* dst = up.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = src[i].unicode();
        if (c < 0x80)
            dst[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
        else if (c >= 0x3000 && c < 0xA000)  // CJK symbols, kana, kanji: no case
            dst[i] = src[i];
        else
            dst[i] = src[i].toUpper();
    }
    return up;
}
void BM_Part_UpperCase(benchmark::State& state) {
    const QString& text = pageOf(kBlocksFor10MB);
    const bool skip = state.range(0) == 1;
    if (upperAsScanned(text) != upperSkippingCaseless(text)) {
        state.SkipWithError("the variants differ");
        return;
    }
    for (auto _ : state) {
        const QString up = skip ? upperSkippingCaseless(text) : upperAsScanned(text);
        benchmark::DoNotOptimize(up.constData());
    }
    state.SetLabel(skip ? "caseless ranges copied" : "as stages 2 and 3 do it");
}
BENCHMARK(BM_Part_UpperCase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A hostile page: 10 MB of keywords and never a closing quote. Each walk
// must still be one pass, not one search to the end per occurrence.
void BM_WalkMediaNoQuotes(benchmark::State& state) {
    QString text;
    const QString unit = QStringLiteral("<img src=a.jpg><td background=b.gif>");
    while (text.size() < 10'000'000) text += unit;
    const QString base = scan::baseAddress(kPageAddress, true);
    for (auto _ : state) {
        int found = 0;
        scan::walkMedia(text, base, kPageAddress, [&](const QString&) { ++found; }, kPoll);
        benchmark::DoNotOptimize(found);
    }
    state.counters["Mchars"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_WalkMediaNoQuotes)->Unit(benchmark::kMillisecond);

const std::vector<QString>& addresses() {
    static const std::vector<QString> list = [] {
        std::vector<QString> v;
        v.reserve(50000);
        for (int i = 0; i < 50000; ++i)
            v.push_back(QStringLiteral("http://127.0.0.1:8080/gallery/photos/p%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        return v;
    }();
    return list;
}

// Addresses reach the found list freshly cut from the page text (the walk
// builds each one); the second argument 1 builds them in the loop, as the
// walk does, 0 hands over ready, shared strings.
inline QString address(int i, bool fresh) {
    const QString& a = addresses()[size_t(i)];
    return fresh ? QString(a.constData(), a.size()) : a;
}

// The baseline: appending N addresses to a plain list, no duplicate test.
void BM_ListAppend(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool fresh = state.range(1) == 1;
    addresses();
    for (auto _ : state) {
        QStringList list;
        for (int i = 0; i < n; ++i) list << address(i, fresh);
        benchmark::DoNotOptimize(list.constData());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ListAppend)->ArgsProduct({{5000, 50000}, {0, 1}})->Unit(benchmark::kMillisecond);

// The found list: N distinct addresses, each tested against everything
// found before it.
void BM_FoundListAdd(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool fresh = state.range(1) == 1;
    addresses();
    for (auto _ : state) {
        FoundList list;
        for (int i = 0; i < n; ++i) list.add(address(i, fresh));
        benchmark::DoNotOptimize(list.size());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_FoundListAdd)->ArgsProduct({{5000, 50000}, {0, 1}})->Unit(benchmark::kMillisecond);

// As a scan meets them: every address twice (thumbnail link and photo
// link), so half the N adds are refused as repeats.
void BM_FoundListAddWithRepeats(benchmark::State& state) {
    addresses();
    const int n = int(state.range(0));
    for (auto _ : state) {
        FoundList list;
        for (int i = 0; i < n; ++i) list.add(address(i / 2, true));
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_FoundListAddWithRepeats)->Arg(50000)->Unit(benchmark::kMillisecond);

// The duplicate test alone: 50,000 repeats offered to a list that already
// holds N addresses (all refused). Constant time means the cost per test
// stays level as N grows a hundredfold.
void BM_FoundListRepeatTest(benchmark::State& state) {
    const int n = int(state.range(0));
    FoundList list;
    for (int i = 0; i < n; ++i) list.add(address(i, false));
    std::vector<QString> repeats;
    for (int i = 0; i < 50000; ++i) repeats.push_back(address(int((i * 7919LL) % n), true));
    for (auto _ : state) {
        int refused = 0;
        for (const QString& a : repeats) refused += list.add(a) ? 0 : 1;
        benchmark::DoNotOptimize(refused);
    }
    // Seconds per test (shown as e.g. "60n").
    state.counters["per_test"] =
        benchmark::Counter(50000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FoundListRepeatTest)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// For contrast only: the duplicate test as a search of the list itself,
// which grows with the square of the count (kept to small counts here).
void BM_ListSearchThenAppend(benchmark::State& state) {
    const auto& all = addresses();
    const int n = int(state.range(0));
    for (auto _ : state) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            if (!list.contains(all[size_t(i)])) list << all[size_t(i)];
        benchmark::DoNotOptimize(list.constData());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ListSearchThenAppend)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

// Keeps each run's CPU time (the median when repeated) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool plain = r.run_type == Run::RT_Iteration;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!plain && !median) continue;
            std::string name = r.run_name.str();
            if (median || !m_cpu.count(name) || !m_fromMedian[name]) {
                m_cpu[name] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
                m_fromMedian[name] = median;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool has(const std::string& name) const { return m_cpu.count(name) != 0; }
    double seconds(const std::string& name) const { return m_cpu.at(name); }

private:
    std::map<std::string, double> m_cpu;
    std::map<std::string, bool> m_fromMedian;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool missed = false;
    std::printf("\nSummary (CPU time per run):\n");
    const std::string walk = "BM_WalkMedia/" + std::to_string(kBlocksFor10MB);
    if (reporter.has(walk)) {
        const double s = reporter.seconds(walk);
        std::printf("  media walk, 10.5 M-character page, 100,000 references: %.3f s (goal < 0.2 s) %s\n", s,
                    s < 0.2 ? "met" : "MISSED");
        missed |= s >= 0.2;
    }
    // Linear in the page length: the cost per character of the largest page
    // may not exceed 1.5 times that of a page eight times smaller.
    for (const char* name : {"BM_WalkMedia", "BM_FullScanPage"}) {
        const std::string big = std::string(name) + "/" + std::to_string(kBlocksFor10MB);
        const std::string small = std::string(name) + "/" + std::to_string(kBlocksFor10MB / 8);
        if (!reporter.has(big) || !reporter.has(small)) continue;
        const double perCharBig = reporter.seconds(big) / (double(kBlocksFor10MB) * kBlockChars);
        const double perCharSmall = reporter.seconds(small) / (double(kBlocksFor10MB / 8) * kBlockChars);
        const double growth = perCharBig / perCharSmall;
        std::printf("  %s: %.3f s for 10.5 M characters, %.3f s for 1.3 M; cost per character x%.2f "
                    "for a page 8 times longer (goal <= 1.5, linear) %s\n",
                    name[3] == 'W' ? "classic media walk" : "full scan page reading", reporter.seconds(big),
                    reporter.seconds(small), growth, growth <= 1.5 ? "met" : "MISSED");
        missed |= growth > 1.5;
    }
    {
        const std::string classic = "BM_WalkMedia/" + std::to_string(kBlocksFor10MB);
        const std::string full = "BM_FullScanPage/" + std::to_string(kBlocksFor10MB);
        if (reporter.has(classic) && reporter.has(full))
            std::printf("  full scan / classic walk on the 10.5 M-character page: %.1f times the CPU time\n",
                        reporter.seconds(full) / reporter.seconds(classic));
    }
    if (reporter.has("BM_ScanPageText")) {
        const double s = reporter.seconds("BM_ScanPageText");
        std::printf("  whole scan of the page text (frames, links, media walk into the found list): %.3f s (goal < 0.2 s) %s\n",
                    s, s < 0.2 ? "met" : "MISSED");
        missed |= s >= 0.2;
    }
    for (const char* enc : {"0", "1"}) {
        const std::string page = std::string("BM_ScanPageBytes/") + enc;
        if (!reporter.has(page)) continue;
        const double s = reporter.seconds(page);
        std::printf("  the same from the page's %s bytes (charset decoding added): %.3f s%s\n",
                    enc[0] == '0' ? "UTF-8" : "Shift_JIS", s, s < 0.2 ? "" : " (over 0.2 s)");
    }
    for (const char* fresh : {"0", "1"}) {
        const std::string add = std::string("BM_FoundListAdd/50000/") + fresh;
        const std::string append = std::string("BM_ListAppend/50000/") + fresh;
        if (!reporter.has(add) || !reporter.has(append)) continue;
        const double a = reporter.seconds(add), p = reporter.seconds(append);
        std::printf("  50,000 addresses (%s): found list %.2f ms, plain appends %.2f ms, ratio %.1f\n",
                    fresh[0] == '1' ? "built one by one, as the walk hands them over" : "ready, shared strings",
                    a * 1e3, p * 1e3, a / p);
        const std::string small = std::string("BM_FoundListAdd/5000/") + fresh;
        if (reporter.has(small))
            std::printf("    per add: %.0f ns with 5,000 listed, %.0f ns with 50,000\n",
                        reporter.seconds(small) / 5000 * 1e9, a / 50000 * 1e9);
    }
    if (reporter.has("BM_FoundListRepeatTest/500") && reporter.has("BM_FoundListRepeatTest/50000"))
        std::printf("  duplicate test alone: %.0f ns per repeat with 500 listed, %.0f ns with 50,000\n",
                    reporter.seconds("BM_FoundListRepeatTest/500") / 50000 * 1e9,
                    reporter.seconds("BM_FoundListRepeatTest/50000") / 50000 * 1e9);
    if (reporter.has("BM_ListSearchThenAppend/10000"))
        std::printf("  for contrast, a list search as duplicate test: %.1f ms for only 10,000 addresses\n",
                    reporter.seconds("BM_ListSearchThenAppend/10000") * 1e3);
    return missed ? 1 : 0;
}
