// torimo-capture: the page media scanner and the capture download without a
// window, for scripts and machines without a display.
//
//   torimo-capture scan [URL]... [-i FILE] [--details] [--all]
//   torimo-capture save DIR [URL]... [-i FILE] [--address-names] [--skip-same]
//                       [--referer URL|auto] [--allow-file] [conditions]
//   (scan and save: [--cookies FILE] [--user-agent TEXT] [--per-host N])
//   torimo-capture run FIRST LAST
//
// Found addresses and saved files go to standard output; progress (on a
// terminal only) and reasons go to standard error, so `scan | save` works.
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <deque>
#include <poll.h>
#include <unistd.h>
#include <utility>

#include "cli_options.h"
#include "download.h"
#include "inet.h"
#include "media_facts.h"
#include "media_fetcher.h"
#include "messages.h"
#include "numbered_run.h"
#include "page_scanner.h"
#include "scan_rules.h"
#include "textcodec.h"
#include "transfer_engine.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void onSignal(int) { g_interrupted = 1; }

// Set when standard output cannot be written (a closed pipe, a full disk):
// the results would be lost, so the work stops and the status says failure.
int g_outputError = 0;

void flushOut() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (!g_outputError) g_outputError = errno ? errno : EIO;
        g_interrupted = 1;
    }
}

enum class Verbosity { Quiet, Normal, Verbose };

void err(const QString& text) {
    const QByteArray b = text.toLocal8Bit();  // callers pass printable() text
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

// What a page or a list puts into a line must not act on the terminal:
// control characters (C0, DEL, C1) show as "?". `keepLayout` spares tabs
// and line feeds: the fields of a result line and the lines of our own
// texts (the fields are made printable first).
QString printable(const QString& text, bool keepLayout = false) {
    if (!scan::hasControlCharacter(text)) return text;
    QString safe = text;
    for (QChar& c : safe)
        if (scan::hasControlCharacter(QStringView(&c, 1)) &&
            !(keepLayout && (c == QLatin1Char('\t') || c == QLatin1Char('\n'))))
            c = QLatin1Char('?');
    return safe;
}

// `flush` = false leaves the line in the buffer: the scan flushes once per
// page, not once per address.
void out(const QString& line, bool flush = true) {
    // Qt's local 8-bit encoding is UTF-8 on every Unix; toUtf8 says so
    // without the general converter (a scan prints tens of thousands of lines).
    const QByteArray bytes = printable(line, true).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    if (flush) flushOut();
}

// Progress on standard error: a bar that redraws itself, on a terminal
// only; with -v a line per step instead (also into a file); with -q nothing
// but the errors that end the run.
class Progress {
public:
    explicit Progress(Verbosity v)
        : m_verbosity(v), m_tty(v == Verbosity::Normal && ::isatty(STDERR_FILENO) != 0) {}

    void step(const QString& text) {
        const QString line = printable(text);
        if (m_tty) {
            m_label = line;
            redraw();
        } else if (m_verbosity == Verbosity::Verbose) {
            const QByteArray b = line.toLocal8Bit();
            std::fprintf(stderr, "%s\n", b.constData());
        }
    }
    void percent(int p) {
        m_percent = p;
        if (m_tty) redraw();
    }
    // A reason or a summary: shown unless quiet.
    void note(const QString& line) {
        if (m_verbosity == Verbosity::Quiet) return;
        fatal(line);
    }
    // An error that ends the run: shown even when quiet.
    void fatal(const QString& line) {
        clear();
        const QByteArray b = printable(line, true).toLocal8Bit();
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

    Verbosity m_verbosity;
    bool m_tty;
    bool m_drawn = false;
    int m_percent = 0;
    QString m_label;
};

// A page on disk may be named by its path; it is scanned as a file: address.
QString startAddress(const QString& given) {
    if (!given.contains(QLatin1String(":")) && QFileInfo(given).isFile())
        return QUrl::fromLocalFile(QFileInfo(given).absoluteFilePath()).toString();
    return given;
}

// One line of `scan --details`: address, size, width, height, type, page.
QString detailsLine(const media::Entry& e) {
    const auto known = [](qint64 v) { return v >= 0 ? QString::number(v) : QString(); };
    return QStringList{printable(e.address), known(e.size), known(e.facts.width), known(e.facts.height),
                       media::kindWord(e.kind()), printable(e.page)}
        .join(QLatin1Char('\t'));
}

// The request for an address as the found-files window makes it: only the
// first bytes, or the whole file when it is to be saved.
MediaRequest mediaRequest(const QString& address, const QString& referer, bool wholeBody) {
    MediaRequest request;
    request.address = address;
    request.referer = referer;
    request.headOnly = !wholeBody;
    return request;
}

// The entry of an address as the found-files window learns it.
media::Entry entryOf(const QString& address, const QString& page, const MediaReply& reply) {
    media::Entry e;
    e.address = address;
    e.page = page;
    takeReply(e, reply);
    return e;
}

// Scans each start page in turn into one found list, so an address that two
// pages share is printed once. 0 when every start page could be fetched.
int runScan(const QStringList& starts, bool details, ScanKind kind, Verbosity verbosity) {
    Progress progress(verbosity);
    FoundList found;
    QStringList foundOn;  // beside found: the page of each address
    QString currentPage;
    int pages = 0;
    bool allFetched = true;

    for (const QString& given : starts) {
        if (g_interrupted) break;
        const QString start = startAddress(given);
        bool startFetched = false;
        const QString startFetch = scan::fetchAddress(start);
        QHash<QString, QString> finalAddresses;  // where each fetch ended after redirects

        // Pages come several at a time; an interrupt ends the downloads under way.
        std::unique_ptr<PageFetcher> fetcher;
        fetcher = std::make_unique<PageFetcher>([&fetcher] {
            if (g_interrupted && fetcher) fetcher->cancel();
        });
        ScanHooks hooks;
        hooks.prefetch = [&](const QStringList& addresses, const QString& referer) {
            fetcher->prefetch(addresses, referer);
        };
        // The download here; its decoding wherever the text is wanted.
        const auto download = [&](const QString& address) -> std::function<QString()> {
            const FetchResult r = fetcher->take(address);
            if (!r.ok) {
                progress.note(cli::tr("cannot fetch %1 (%2)").arg(address, r.reason));
                return [] { return QString(); };
            }
            if (address == startFetch) startFetched = true;
            finalAddresses.insert(address, r.effectiveUrl);
            return [body = r.body, type = r.contentType] { return decodePage(body, type); };
        };
        hooks.fetchText = [&](const QString& address) { return download(address)(); };
        hooks.fetchTextLater = download;
        hooks.finalAddress = [&](const QString& address) { return finalAddresses.value(address); };
        hooks.progress = [&](int p, const QString&) { progress.percent(p); };
        hooks.add = [&](const QString& address) {
            if (!found.add(address)) return;
            foundOn << currentPage;
            if (!details) out(printable(address), false);
        };
        hooks.stopRequested = [] { return g_interrupted != 0; };
        hooks.walkAside = true;  // nothing here waits for events during a walk
        hooks.beginPage = [&](const QString& address) {
            flushOut();
            progress.step(cli::tr("page: %1").arg(address));
            currentPage = address;
            return address;
        };

        PageScanner scanner(hooks, kind);
        const PageScanner::Outcome outcome = scanner.run(start);
        flushOut();
        pages += int(scanner.pages().size());
        if (outcome == PageScanner::Outcome::Stopped) g_interrupted = 1;
        if (!startFetched) allFetched = false;
    }
    progress.done();
    if (g_interrupted) {
        if (!g_outputError) progress.note(cli::tr("interrupted (%1 found)").arg(found.size()));
        return 1;
    }
    progress.note(cli::tr("%1 page(s) scanned, %2 address(es) found").arg(pages).arg(found.size()));
    if (details) {
        // Several checks at once; the lines come in found-list order.
        const int total = int(found.size());
        int asked = 0;
        int shown = 0;
        MediaRun run;
        run.next = [&](MediaRequest& request, bool) {
            if (asked >= total) return MediaRun::Next::End;
            request = mediaRequest(found.items()[asked], foundOn.value(asked), false);
            ++asked;
            return MediaRun::Next::Ready;
        };
        run.take = [&](const MediaReply& reply) {
            const media::Entry e = entryOf(found.items()[shown], foundOn.value(shown), reply);
            ++shown;
            progress.percent(shown * 100 / total);
            progress.step(cli::tr("checking (%1/%2): %3").arg(shown).arg(total).arg(e.address));
            if (e.state == media::Entry::State::Failed)
                progress.note(cli::tr("cannot fetch %1 (%2)").arg(e.address, e.reason));
            out(detailsLine(e));
        };
        run.cancelled = [] { return g_interrupted != 0; };
        runMedia(run);
        progress.done();
        if (g_interrupted) {
            if (!g_outputError) progress.note(cli::tr("interrupted"));
            return 1;
        }
    }
    return allFetched ? 0 : 1;
}

// Where save takes its addresses from, in the order given: the command
// line's URLs, then each -i list; standard input is read line by line as it
// comes, so a save behind a scan starts with the first address found.
struct AddressSource {
    QStringList addresses;
    bool standardInput = false;
};

// What --referer asks for: a fixed page, or "auto" (each address's own
// folder, the page a hot-link check expects it to come from).
QString refererFor(const QString& referer, const QString& address) {
    if (referer != QLatin1String("auto")) return referer;
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
    return slash > address.indexOf(QLatin1String("//")) + 1 ? address.left(slash + 1) : QString();
}

// Why an address is not downloaded at all, or "" when it may be. A list
// can come from any page (scan | save), so by default it must not make us
// copy a local file, and an address with a control character is no address.
QString refusal(const QString& address, bool allowFile) {
    if (scan::hasControlCharacter(address)) return cli::tr("address with a control character, not saved");
    if (!allowFile && address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return cli::tr("file: address, saved only with --allow-file");
    return {};
}

// The lines of standard input as they come, read from its descriptor so
// that whether a line is there can be asked without waiting for one.
class InputLines {
public:
    // The next line (the last may lack its line feed) into `line`: Ready,
    // Later when none is there yet and `mayWait` is false, or End.
    MediaRun::Next next(QByteArray& line, bool mayWait) {
        for (;;) {
            const qsizetype feed = m_buffer.indexOf('\n');
            if (feed >= 0) {
                line = m_buffer.left(feed);
                m_buffer.remove(0, feed + 1);
                return MediaRun::Next::Ready;
            }
            if (m_ended || g_interrupted) {
                if (m_buffer.isEmpty() || g_interrupted) return MediaRun::Next::End;
                line = std::exchange(m_buffer, QByteArray());
                return MediaRun::Next::Ready;
            }
            pollfd p{STDIN_FILENO, POLLIN, 0};
            // Waiting, the interrupt is looked at every little while.
            const int ready = ::poll(&p, 1, mayWait ? 200 : 0);
            if (ready == 0) {
                if (mayWait) continue;
                return MediaRun::Next::Later;
            }
            if (ready < 0) {
                if (errno != EINTR) m_ended = true;
                continue;
            }
            char chunk[65536];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n > 0)
                m_buffer.append(chunk, qsizetype(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                m_ended = true;
        }
    }

private:
    QByteArray m_buffer;
    bool m_ended = false;
};

int runSave(const QString& folderArg, const capture::SaveOptions& options, const QString& referer, bool allowFile,
            const media::Filter& filter, const QList<AddressSource>& sources, Verbosity verbosity) {
    Progress progress(verbosity);
    const QString folder = naming::withSlash(folderArg);
    QString why;
    if (!capture::ensureFolder(folder, &why)) {
        progress.fatal(QStringLiteral("%1: %2").arg(folder, why));
        return 1;
    }

    if (filter.active()) {
        // With conditions each file is fetched once, judged by what the
        // found-files window would show for it, and written from memory.
        // Several are fetched at once; the lines and the files come in list
        // order. A refused address is never fetched: its line follows the
        // entry before it.
        struct Item {
            QString address;
            QStringList linesAfter;
        };
        std::deque<Item> items;  // asked for, not yet done
        int index = 0;
        int failed = 0;
        int skipped = 0;
        int source = 0;
        int listed = 0;  // within sources[source]
        InputLines input;
        const auto nextAddress = [&](QString& address, bool mayWait) {
            while (source < sources.size()) {
                const AddressSource& s = sources.at(source);
                if (!s.standardInput) {
                    if (listed < s.addresses.size()) {
                        address = s.addresses.at(listed++);
                        return MediaRun::Next::Ready;
                    }
                } else {
                    QByteArray line;
                    const MediaRun::Next n = input.next(line, mayWait);
                    if (n == MediaRun::Next::Later) return n;
                    if (n == MediaRun::Next::Ready) {
                        address = cli::addressFromLine(line);
                        if (!address.isEmpty()) return n;
                        continue;
                    }
                }
                ++source;
                listed = 0;
            }
            return MediaRun::Next::End;
        };
        MediaRun run;
        run.next = [&](MediaRequest& request, bool mayWait) {
            QString address;
            for (;;) {
                const MediaRun::Next n = nextAddress(address, mayWait && items.empty());
                if (n != MediaRun::Next::Ready) return n;
                const QString refused = refusal(address, allowFile);
                if (refused.isEmpty()) break;
                ++failed;
                const QString line = QStringLiteral("NG\t%1\t%2").arg(printable(address), refused);
                if (items.empty())
                    out(line);
                else
                    items.back().linesAfter << line;
            }
            items.push_back({address, {}});
            request = mediaRequest(address, refererFor(referer, address), true);
            return MediaRun::Next::Ready;
        };
        run.take = [&](const MediaReply& reply) {
            const Item item = std::move(items.front());
            items.pop_front();
            const QString& address = item.address;
            progress.step(cli::tr("saving (%1): %2").arg(QString::number(++index), address));
            const media::Entry e = entryOf(address, QString(), reply);
            if (e.state == media::Entry::State::Failed) {
                ++failed;
                out(QStringLiteral("NG\t%1\t%2").arg(printable(address), printable(e.reason)));
            } else if (!media::passes(e, filter)) {
                ++skipped;
                out(QStringLiteral("SKIP\t%1").arg(printable(address)));
            } else {
                const capture::SaveOutcome r = capture::saveOne(reply.body, folder, address, options.addressNames);
                if (r.ok) {
                    out(QStringLiteral("OK\t%1\t%2").arg(printable(address), printable(r.path)));
                } else {
                    ++failed;
                    out(QStringLiteral("NG\t%1\t%2").arg(printable(address), printable(r.error)));
                }
            }
            for (const QString& line : item.linesAfter) out(line);
        };
        run.cancelled = [] { return g_interrupted != 0; };
        runMedia(run);
        progress.done();
        if (g_interrupted) {
            if (!g_outputError) progress.note(cli::tr("interrupted"));
            return 1;
        }
        if (skipped > 0)
            progress.note(cli::tr("%1 file(s) did not meet the conditions and were not saved.").arg(skipped));
        if (failed > 0) progress.note(cli::tr("%1 file(s) could not be saved.").arg(failed));
        return failed > 0 ? 1 : 0;
    }

    // Without conditions the whole list goes to the transfer engine, several
    // files at a time (standard input is read to its end first).
    // Refused addresses never reach the engine; their lines still come in
    // list order, before the line of the first entry that follows them.
    QList<capture::SaveEntry> entries;
    QStringList refusedLines;
    QList<int> refusedBefore;  // per entry: refused lines that come before it
    const auto take = [&](const QString& address) {
        const QString refused = refusal(address, allowFile);
        if (!refused.isEmpty()) {
            refusedLines << QStringLiteral("NG\t%1\t%2").arg(printable(address), refused);
            return;
        }
        entries.push_back({address, refererFor(referer, address)});
        refusedBefore.push_back(int(refusedLines.size()));
    };
    int refusedShown = 0;
    const auto showRefused = [&](int upTo) {
        for (; refusedShown < upTo; ++refusedShown) out(refusedLines.at(refusedShown));
    };
    for (const AddressSource& s : sources) {
        if (s.standardInput) {
            std::string line;
            while (!g_interrupted && std::getline(std::cin, line)) {
                const QString address = cli::addressFromLine(QByteArray::fromStdString(line));
                if (!address.isEmpty()) take(address);
            }
        } else {
            for (const QString& address : s.addresses) take(address);
        }
    }
    capture::SaveHooks hooks;
    hooks.stopRequested = [] { return g_interrupted != 0; };
    const int total = int(entries.size());
    hooks.entryDone = [&](int index, const capture::EntryOutcome& r) {
        const QString& address = entries.at(index).address;
        showRefused(refusedBefore.at(index));
        // A line per file (or the bar's label), in list order as they end.
        progress.step(cli::tr("saving (%1): %2").arg(QStringLiteral("%1/%2").arg(index + 1).arg(total), address));
        switch (r.state) {
            case capture::EntryState::Saved: out(QStringLiteral("OK\t%1\t%2").arg(printable(address), printable(r.path))); break;
            case capture::EntryState::AlreadyThere:
                out(QStringLiteral("SAME\t%1\t%2").arg(printable(address), printable(r.path)));
                break;
            case capture::EntryState::Failed:
            case capture::EntryState::Cancelled: out(QStringLiteral("NG\t%1\t%2").arg(printable(address), printable(r.reason))); break;
        }
    };
    hooks.progress = [&](const capture::SaveProgress& p) {
        progress.percent(p.total > 0 ? p.done * 100 / p.total : 0);
    };
    const capture::SaveSummary summary = capture::saveAll(entries, folder, options, hooks);
    if (!summary.stopped && !g_interrupted) showRefused(int(refusedLines.size()));
    progress.done();
    if (summary.stopped || g_interrupted) {
        if (!g_outputError) progress.note(cli::tr("interrupted"));
        return 1;
    }
    const int failed = summary.failed + int(refusedLines.size());
    if (failed > 0) progress.note(cli::tr("%1 file(s) could not be saved.").arg(failed));
    if (summary.alreadyThere > 0)
        progress.note(cli::tr("%1 file(s) with the same content already there, not saved again.").arg(summary.alreadyThere));
    return failed > 0 ? 1 : 0;
}

// Says so when standard output could not be written; true then.
bool reportOutputError() {
    if (!g_outputError) return false;
    err(QStringLiteral("%1: %2\n").arg(QLatin1String(cli::kProgram),
                                       cli::tr("cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(g_outputError)))));
    return true;
}

// The conditions of save (--min-width ... --type); false with the problem
// when a value is not understood.
bool readFilter(const cli::ParsedLine& line, media::Filter* filter, QString* problem) {
    const auto bad = [&](const char* option, const QString& value) {
        *problem = cli::tr("invalid value for %1: '%2'").arg(QStringLiteral("--") + QLatin1String(option), value);
        return false;
    };
    for (const char* option : {"min-width", "min-height"}) {
        if (!line.has(option)) continue;
        bool ok = false;
        const int n = line.value(option).toInt(&ok);
        if (!ok || n < 0) return bad(option, line.value(option));
        (QByteArray(option) == "min-width" ? filter->minWidth : filter->minHeight) = n;
    }
    for (const char* option : {"min-size", "max-size"}) {
        if (!line.has(option)) continue;
        const QString value = line.value(option);
        const qint64 n = media::parseSize(value);
        if (n < 0 || value.trimmed().isEmpty()) return bad(option, value);
        (QByteArray(option) == "min-size" ? filter->minSize : filter->maxSize) = n;
    }
    if (line.has("type")) {
        filter->images = filter->audio = filter->video = false;
        for (const QString& word : line.value("type").split(QLatin1Char(','))) {
            const media::Kind k = media::kindFromWord(word.trimmed());
            if (k == media::Kind::Unknown) return bad("type", line.value("type"));
            (k == media::Kind::Image ? filter->images : k == media::Kind::Audio ? filter->audio : filter->video) = true;
        }
    }
    return true;
}

// The addresses of -i FILE; false (with the reason) when it cannot be read.
bool readList(const QString& name, QStringList* addresses, QString* why) {
    if (name == QLatin1String("-")) {
        std::string all((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        *addresses = cli::addressesFromText(QByteArray::fromStdString(all));
        return true;
    }
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = cli::tr("cannot read %1: %2").arg(name, f.errorString());
        return false;
    }
    *addresses = cli::addressesFromText(f.readAll());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    keepLargeBlocksMapped();
    messages::load();

    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const cli::ParsedLine line = cli::parse(args);
    if (!line.error.isEmpty()) {
        err(cli::usageErrorText(line.error, line.command));
        return 2;
    }
    if (line.wantsHelp()) {
        out(cli::helpText(line.command).chopped(1));
        return reportOutputError() ? 1 : 0;
    }
    if (line.wantsVersion()) {
        out(cli::versionText().chopped(1));
        return reportOutputError() ? 1 : 0;
    }
    if (line.has("per-host")) {
        bool ok = false;
        const int n = line.value("per-host").toInt(&ok);
        if (!ok || n < 1 || n > int(transfer::ConnectionLimits::kTotal)) {
            err(cli::usageErrorText(cli::tr("invalid value for %1: '%2'").arg(QStringLiteral("--per-host"),
                                                                             line.value("per-host")),
                                    line.command));
            return 2;
        }
        transfer::ConnectionLimits::setPerHost(n);
    }
    // The session of scan and save: cookies and User-Agent.
    if (line.has("user-agent")) transfer::Session::shared().setUserAgent(line.value("user-agent"));
    for (const QString& file : line.values("cookies")) {
        QString why;
        if (!transfer::Session::shared().loadCookieFile(file, &why)) {
            err(QStringLiteral("%1: %2: %3\n").arg(QLatin1String(cli::kProgram), file, why));
            return 1;
        }
    }
    const Verbosity verbosity = line.has("quiet")     ? Verbosity::Quiet
                                : line.has("verbose") ? Verbosity::Verbose
                                                      : Verbosity::Normal;

    if (line.command == cli::Run) {
        const NumberedRunOutcome run = numberedRunForCommandLine(line.operands.at(0), line.operands.at(1));
        if (!run.error.isEmpty()) {
            err(QStringLiteral("%1: %2\n").arg(QLatin1String(cli::kProgram), run.error));
            return 1;
        }
        for (const QString& address : run.addresses) {
            out(printable(address));
            if (g_outputError) break;
        }
        return reportOutputError() ? 1 : 0;
    }

    // Standard input can be read once: a second "-i -" would find it empty.
    if (line.values("input-file").count(QStringLiteral("-")) > 1) {
        err(cli::usageErrorText(cli::tr("standard input (-i -) can be read only once"), line.command));
        return 2;
    }

    if (line.command == cli::Scan) {
        QStringList starts = line.operands;
        for (const QString& name : line.values("input-file")) {
            QStringList listed;
            QString why;
            if (!readList(name, &listed, &why)) {
                err(QStringLiteral("%1: %2\n").arg(QLatin1String(cli::kProgram), why));
                return 1;
            }
            starts << listed;
        }
        if (starts.isEmpty()) {
            if (verbosity != Verbosity::Quiet) err(QStringLiteral("%1: %2\n").arg(QLatin1String(cli::kProgram), cli::tr("no address to scan")));
            return 1;
        }
        const int status =
            runScan(starts, line.has("details"), line.has("all") ? ScanKind::Full : ScanKind::Classic, verbosity);
        return reportOutputError() ? 1 : status;
    }

    // save DIR [URL]...
    media::Filter filter;
    QString problem;
    if (!readFilter(line, &filter, &problem)) {
        err(cli::usageErrorText(problem, line.command));
        return 2;
    }
    QList<AddressSource> sources;
    if (line.operands.size() > 1) sources << AddressSource{line.operands.mid(1), false};
    for (const QString& name : line.values("input-file")) {
        if (name == QLatin1String("-")) {
            sources << AddressSource{{}, true};
            continue;
        }
        AddressSource listed;
        QString why;
        if (!readList(name, &listed.addresses, &why)) {
            err(QStringLiteral("%1: %2\n").arg(QLatin1String(cli::kProgram), why));
            return 1;
        }
        sources << listed;
    }
    // Without URLs and lists, the addresses come from standard input.
    if (sources.isEmpty() && !line.has("input-file")) sources << AddressSource{{}, true};
    capture::SaveOptions options;
    options.addressNames = line.has("address-names");
    options.skipSame = line.has("skip-same");
    const int status =
        runSave(line.operands.first(), options, line.value("referer"), line.has("allow-file"), filter, sources, verbosity);
    return reportOutputError() ? 1 : status;
}
