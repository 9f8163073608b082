// torimo-capture: the page media scanner and the capture download without a
// window, for scripts and machines without a display.
//
//   torimo-capture scan [--details] URL
//   torimo-capture save DIR [--address-names] [filters] [URL...]
//
// Found addresses and saved files go to standard output; progress and
// reasons go to standard error.
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "download.h"
#include "inet.h"
#include "media_facts.h"
#include "media_fetcher.h"
#include "numbered_run.h"
#include "page_scanner.h"
#include "scan_rules.h"
#include "textcodec.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void onSignal(int) { g_interrupted = 1; }

const char* const kUsage =
    "使い方:\n"
    "  torimo-capture scan [--details] URL\n"
    "      URL（またはページのファイル）とそのフレーム、リンク先のページ（1 段まで）から\n"
    "      画像・音楽・動画のアドレスを集め、見つけた順に 1 行ずつ出力します。\n"
    "      --details  各ファイルを取得して、アドレス・バイト数・幅・高さ・種類・見つけたページを\n"
    "                 タブ区切りで出力します（分からない値は空）\n"
    "  torimo-capture save DIR [--address-names] [条件] [URL...]\n"
    "      各 URL（指定がなければ標準入力の各行）をフォルダ DIR に保存します。\n"
    "      同じ名前のファイルがあるときは a(1).jpg … a(100).jpg の空いた名前にします。\n"
    "      --address-names  アドレスをファイル名に考慮する\n"
    "      条件（合わないファイルは保存せず、失敗ではなく「対象外」に数えます）:\n"
    "        --min-width N  --min-height N   幅・高さ（ピクセル）の最小\n"
    "        --min-size S   --max-size S     サイズの最小・最大（500、12KB、1.5MB）\n"
    "        --type image|audio|video        種類（カンマ区切りで複数可）\n"
    "  torimo-capture run FIRST LAST\n"
    "      連番の開始画像 FIRST から終了画像 LAST までのアドレスを、\n"
    "      連番取込の画面と同じ順に 1 行ずつ出力します。\n"
    "終了コード: 0 すべて成功、1 失敗あり、2 使い方の誤り\n";

int usage(const char* problem = nullptr) {
    if (problem) std::fprintf(stderr, "torimo-capture: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// `flush` = false leaves the line in the buffer: the scan flushes once per
// page, not once per address.
void out(const QString& line, bool flush = true) {
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    if (flush) std::fflush(stdout);
}

// Progress on standard error: a bar that redraws itself on a terminal, a
// line per step otherwise.
class Progress {
public:
    Progress() : m_tty(::isatty(STDERR_FILENO) != 0) {}

    void step(const QString& line) {
        if (m_tty) {
            m_label = line;
            redraw();
        } else {
            const QByteArray b = line.toLocal8Bit();
            std::fprintf(stderr, "%s\n", b.constData());
        }
    }
    void percent(int p) {
        m_percent = p;
        if (m_tty) redraw();
    }
    void note(const QString& line) {
        clear();
        const QByteArray b = line.toLocal8Bit();
        std::fprintf(stderr, "%s\n", b.constData());
        if (m_tty && !m_label.isEmpty()) redraw();
    }
    void done() {
        clear();
        m_label.clear();
    }

private:
    void redraw() {
        constexpr int kWidth = 30;
        const int filled = qBound(0, m_percent * kWidth / 100, kWidth);
        QString label = m_label;
        if (label.size() > 60) label = QStringLiteral("…") + label.right(59);
        const QByteArray b = label.toLocal8Bit();
        std::fprintf(stderr, "\r\033[K[%s%s] %3d%% %s", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kWidth - filled), ' ').c_str(), m_percent, b.constData());
        std::fflush(stderr);
        m_drawn = true;
    }
    void clear() {
        if (m_tty && m_drawn) {
            std::fputs("\r\033[K", stderr);
            m_drawn = false;
        }
    }

    bool m_tty;
    bool m_drawn = false;
    int m_percent = 0;
    QString m_label;
};

// One line of `scan --details`: address, size, width, height, type, page.
QString detailsLine(const media::Entry& e) {
    const auto known = [](qint64 v) { return v >= 0 ? QString::number(v) : QString(); };
    return QStringList{e.address, known(e.size), known(e.facts.width), known(e.facts.height),
                       media::kindWord(e.kind()), e.page}
        .join(QLatin1Char('\t'));
}

// The entry of an address as the found-files window learns it.
media::Entry probe(const QString& address, const QString& page, bool wholeBody, MediaReply* replyOut = nullptr) {
    media::Entry e;
    e.address = address;
    e.page = page;
    MediaRequest request;
    request.address = address;
    request.referer = page;
    request.headOnly = !wholeBody;
    const MediaReply reply = fetchMedia(request, TransferLimits{}, [] { return g_interrupted != 0; });
    takeReply(e, reply);
    if (replyOut) *replyOut = reply;
    return e;
}

int runScan(const QString& start, bool details) {
    Progress progress;
    FoundList found;
    QStringList foundOn;  // beside found: the page of each address
    QString currentPage;
    bool startFetched = false;
    const QString startFetch = scan::fetchAddress(start);

    ScanHooks hooks;
    hooks.fetchText = [&](const QString& address) {
        const FetchResult r = fetchUrl(address, TransferLimits{}, [] { return g_interrupted != 0; });
        if (!r.ok) {
            progress.note(QStringLiteral("取得できません: %1（%2）").arg(address, r.reason));
            return QString();
        }
        if (address == startFetch) startFetched = true;
        return decodePage(r.body, r.contentType);
    };
    hooks.progress = [&](int p, const QString&) { progress.percent(p); };
    hooks.add = [&](const QString& address) {
        if (!found.add(address)) return;
        foundOn << currentPage;
        if (!details) out(address, false);
    };
    hooks.stopRequested = [] { return g_interrupted != 0; };
    hooks.beginPage = [&](const QString& address) {
        std::fflush(stdout);
        progress.step(QStringLiteral("ページ処理中: %1").arg(address));
        currentPage = address;
        return address;
    };

    PageScanner scanner(hooks);
    const PageScanner::Outcome outcome = scanner.run(start);
    std::fflush(stdout);
    progress.done();
    if (outcome == PageScanner::Outcome::Stopped || g_interrupted) {
        progress.note(QStringLiteral("中断しました（%1 件）").arg(found.size()));
        return 1;
    }
    progress.note(QStringLiteral("%1 ページから %2 件見つかりました").arg(scanner.pages().size()).arg(found.size()));
    if (details) {
        for (int i = 0; i < found.size() && !g_interrupted; ++i) {
            progress.percent(i * 100 / found.size());
            progress.step(QStringLiteral("調べています (%1/%2): %3").arg(i + 1).arg(found.size()).arg(found.items()[i]));
            const media::Entry e = probe(found.items()[i], foundOn.value(i), false);
            if (e.state == media::Entry::State::Failed)
                progress.note(QStringLiteral("取得できません: %1（%2）").arg(e.address, e.reason));
            out(detailsLine(e));
        }
        progress.done();
        if (g_interrupted) {
            progress.note(QStringLiteral("中断しました"));
            return 1;
        }
    }
    return startFetched ? 0 : 1;
}

int runSave(const QString& folderArg, bool addressNames, const QStringList& urls, bool fromStdin,
            const media::Filter& filter) {
    Progress progress;
    const QString folder = naming::withSlash(folderArg);
    QString why;
    if (!capture::ensureFolder(folder, &why)) {
        progress.note(QStringLiteral("%1: %2").arg(folder, why));
        return 1;
    }

    capture::StreamDownloader downloader;
    int index = 0;
    int failed = 0;
    int skipped = 0;
    const int total = fromStdin ? 0 : int(urls.size());
    auto saveOne = [&](const QString& address) {
        ++index;
        const QString counter =
            total > 0 ? QStringLiteral("%1/%2").arg(index).arg(total) : QString::number(index);
        progress.percent(total > 0 ? (index - 1) * 100 / total : 0);
        progress.step(QStringLiteral("取込中 (%1): %2").arg(counter, address));
        if (filter.active()) {
            // With conditions the file is fetched once, judged by what the
            // found-files window would show for it, and written from memory.
            MediaReply reply;
            const media::Entry e = probe(address, QString(), true, &reply);
            if (e.state == media::Entry::State::Failed) {
                ++failed;
                out(QStringLiteral("NG\t%1\t%2").arg(address, e.reason));
                return;
            }
            if (!media::passes(e, filter)) {
                ++skipped;
                out(QStringLiteral("SKIP\t%1").arg(address));
                return;
            }
            const capture::SaveOutcome r = capture::saveOne(reply.body, folder, address, addressNames);
            if (r.ok) {
                out(QStringLiteral("OK\t%1\t%2").arg(address, r.path));
            } else {
                ++failed;
                out(QStringLiteral("NG\t%1\t%2").arg(address, r.error));
            }
            return;
        }
        const capture::SaveOutcome r = downloader.save(
            address, folder, addressNames,
            [&](qint64 got, qint64 size) {
                if (size > 0) progress.percent(int(got * 100 / size));
            },
            [] { return g_interrupted != 0; });
        if (r.ok) {
            out(QStringLiteral("OK\t%1\t%2").arg(address, r.path));
        } else {
            ++failed;
            out(QStringLiteral("NG\t%1\t%2").arg(address, r.error));
        }
    };

    if (fromStdin) {
        std::string line;
        while (!g_interrupted && std::getline(std::cin, line)) {
            QString address = QString::fromLocal8Bit(line.c_str()).trimmed();
            if (address.isEmpty()) continue;
            saveOne(address);
        }
    } else {
        for (const QString& address : urls) {
            if (g_interrupted) break;
            saveOne(address);
        }
    }
    progress.done();
    if (g_interrupted) {
        progress.note(QStringLiteral("中断しました"));
        return 1;
    }
    if (skipped > 0) progress.note(QStringLiteral("条件に合わないファイルが %1 件あり、保存しませんでした。").arg(skipped));
    if (failed > 0) progress.note(QStringLiteral("取り込めなかったファイルが %1 件あります。").arg(failed));
    return failed > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty()) return usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("-h") || command == QLatin1String("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    if (command == QLatin1String("scan")) {
        const bool details = args.removeAll(QStringLiteral("--details")) > 0;
        if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
            return usage("scan には URL を 1 つ指定してください");
        QString start = args.first();
        // A page on disk may be named by its path; it is scanned as a file: address.
        if (!start.contains(QLatin1String(":")) && QFileInfo(start).isFile())
            start = QUrl::fromLocalFile(QFileInfo(start).absoluteFilePath()).toString();
        return runScan(start, details);
    }

    if (command == QLatin1String("run")) {
        if (args.size() != 2) return usage("run には開始画像と終了画像のアドレスを指定してください");
        const NumberedRunOutcome run = numberedRunForCommandLine(args.at(0), args.at(1));
        if (!run.error.isEmpty()) {
            std::fprintf(stderr, "torimo-capture: %s\n", run.error.toLocal8Bit().constData());
            return 1;
        }
        for (const QString& address : run.addresses) out(address);
        return 0;
    }

    if (command == QLatin1String("save")) {
        bool addressNames = false;
        QString folder;
        QStringList urls;
        media::Filter filter;
        for (int i = 0; i < args.size(); ++i) {
            const QString& a = args.at(i);
            static const QStringList kValued{"--min-width", "--min-height", "--min-size", "--max-size", "--type"};
            if (kValued.contains(a)) {
                if (i + 1 >= args.size())
                    return usage(QStringLiteral("%1 には値を指定してください").arg(a).toLocal8Bit().constData());
                const QString value = args.at(++i);
                const QString bad = QStringLiteral("%1 の値が正しくありません: %2").arg(a, value);
                if (a == QLatin1String("--min-width") || a == QLatin1String("--min-height")) {
                    bool ok = false;
                    const int n = value.toInt(&ok);
                    if (!ok || n < 0) return usage(bad.toLocal8Bit().constData());
                    (a == QLatin1String("--min-width") ? filter.minWidth : filter.minHeight) = n;
                } else if (a == QLatin1String("--type")) {
                    filter.images = filter.audio = filter.video = false;
                    for (const QString& word : value.split(QLatin1Char(','))) {
                        const media::Kind k = media::kindFromWord(word.trimmed());
                        if (k == media::Kind::Unknown) return usage(bad.toLocal8Bit().constData());
                        (k == media::Kind::Image ? filter.images : k == media::Kind::Audio ? filter.audio : filter.video) = true;
                    }
                } else {
                    const qint64 n = media::parseSize(value);
                    if (n < 0 || value.trimmed().isEmpty()) return usage(bad.toLocal8Bit().constData());
                    (a == QLatin1String("--min-size") ? filter.minSize : filter.maxSize) = n;
                }
            } else if (a == QLatin1String("--address-names")) {
                addressNames = true;
            } else if (a.startsWith(QLatin1String("--"))) {
                return usage(QStringLiteral("知らないオプションです: %1").arg(a).toLocal8Bit().constData());
            } else if (folder.isNull()) {
                folder = a;
            } else {
                urls << a;
            }
        }
        if (folder.isEmpty()) return usage("save には保存先フォルダ DIR を指定してください");
        return runSave(folder, addressNames, urls, urls.isEmpty(), filter);
    }

    return usage(QStringLiteral("知らないコマンドです: %1").arg(command).toLocal8Bit().constData());
}
