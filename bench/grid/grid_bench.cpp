// The found-files window on a gallery of pictures served from loopback with
// a fixed delay on every answer (as a server across a network answers),
// against curl fetching the same files 8 at a time.
//
//   torimo_grid_bench [--count 2000] [--delay-ms 20] [--rounds 3] [--per-host N]
//
// --per-host N: the window's connections to the one server (as the setting
// of the settings window; default 4).
// Each round, taking turns:
//   * Frm_Ichiran loads the addresses: opening -> first screenful of tiles
//     filled, -> every tile filled; the longest gap between two ticks of a
//     1 ms timer meanwhile (how long the window could not answer);
//   * curl --parallel --parallel-max 8 fetching the same addresses.
// Then the peak memory of the process (VmHWM) with every tile filled, and a
// save of every address after the last round, counting its requests.
// Lines "key=value" at the end give the medians and the paired ratio.
#include <httplib.h>
#include <sys/socket.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "body_cache.h"
#include "download.h"
#include "forms.h"
#include "frm_ichiran.h"
#include "program.h"
#include "transfer_engine.h"
#include "transfer_limits.h"

namespace {

void out(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& message) {
    std::fputs(qPrintable(QStringLiteral("torimo_grid_bench: ") + message + QLatin1Char('\n')), stderr);
    std::exit(1);
}

// A gallery picture: 640x480, a few shapes and grain, about 40 KB as JPEG.
QByteArray picture(int i) {
    QImage image(640, 480, QImage::Format_RGB32);
    QRandomGenerator random(quint32(i) * 7919u + 1u);
    image.fill(QColor::fromHsv(int(random.bounded(360)), 120, 200));
    {
        QPainter p(&image);
        for (int s = 0; s < 12; ++s) {
            p.setBrush(QColor::fromHsv(int(random.bounded(360)), 200, 220));
            p.drawEllipse(int(random.bounded(640)), int(random.bounded(480)), 40 + int(random.bounded(200)),
                          40 + int(random.bounded(200)));
        }
    }
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2) {
            const QRgb c = image.pixel(x, y);
            const int n = int(random.bounded(24)) - 12;
            image.setPixel(x, y, qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                                      std::clamp(qBlue(c) + n, 0, 255)));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

qint64 peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

struct GridRun {
    double screenfulMs = -1, allMs = -1, maxGapMs = 0;
};

// The tiles in view are filled when none of them waits for its data.
bool screenfulFilled(Frm_Ichiran* grid) {
    QListView* view = grid->Lst_Tiles;
    const QRect area = view->viewport()->rect();
    int seen = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex at = view->model()->index(row, 0);
        const QRect r = view->visualRect(at);
        if (!r.intersects(area)) {
            if (seen > 0) break;
            continue;
        }
        ++seen;
        if (grid->entry(row).state == media::Entry::State::Pending) return false;
    }
    return seen > 0;
}

GridRun runGrid(Program& program, const QStringList& addresses) {
    // A fresh window each round: nothing known from the round before.
    if (QWidget* old = program.loadedForm(QStringLiteral("Frm_Ichiran"))) delete old;
    auto* grid = program.formAs<Frm_Ichiran>(QStringLiteral("Frm_Ichiran"));
    if (!grid) fail(QStringLiteral("Frm_Ichiran is not registered"));
    grid->show();
    QCoreApplication::processEvents();

    GridRun run;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 maxGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxGap = std::max(maxGap, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    grid->load(addresses);
    while (run.allMs < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (run.screenfulMs < 0 && screenfulFilled(grid)) run.screenfulMs = clock.nsecsElapsed() / 1e6;
        if (grid->pendingCount() == 0 && !grid->working()) run.allMs = clock.nsecsElapsed() / 1e6;
        if (clock.elapsed() > 600000) fail(QStringLiteral("the tiles did not fill within 10 minutes"));
    }
    ticker.stop();
    run.maxGapMs = maxGap / 1e6;
    // Closed before curl's turn: its idle connections would otherwise hold
    // threads of the server (httplib has 8) while curl runs.
    delete grid;
    QCoreApplication::processEvents();
    return run;
}

double runCurl(const QStringList& addresses, const QString& folder) {
    QFile config(folder + QStringLiteral("/curl.cfg"));
    if (!config.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot write the curl list"));
    for (int i = 0; i < addresses.size(); ++i)
        config.write(QStringLiteral("url = \"%1\"\noutput = \"%2/c%3.jpg\"\n").arg(addresses[i], folder).arg(i).toUtf8());
    config.close();
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--parallel"),
                                        QStringLiteral("--parallel-max"), QStringLiteral("8"), QStringLiteral("-K"),
                                        config.fileName()});
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) fail(QStringLiteral("curl failed"));
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    keepLargeBlocksMapped();  // as the program does at its start, so the memory measured is the program's
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    int count = 2000, delayMs = 20, rounds = 3;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--count")) count = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--delay-ms")) delayMs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds")) rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--per-host")) transfer::ConnectionLimits::setPerHost(args[i + 1].toInt());
        else fail(QStringLiteral("unknown argument %1").arg(args[i]));
    }
    if (count < 1 || delayMs < 0 || rounds < 1) fail(QStringLiteral("bad arguments"));

    // Forty different pictures, each served under many names.
    std::vector<std::string> pictures;
    for (int i = 0; i < 40; ++i) {
        const QByteArray b = picture(i);
        pictures.emplace_back(b.constData(), size_t(b.size()));
    }
    httplib::Server server;
    // Headers and body go out in two writes: without this every answer on a
    // kept connection waits for the client's delayed acknowledgement, which
    // no real server (nginx: tcp_nodelay on) lets happen.
    server.set_tcp_nodelay(true);
    std::atomic<int> answers{0};
    server.Get(R"(/g/p(\d+)\.jpg)", [&](const httplib::Request& req, httplib::Response& res) {
        ++answers;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        res.set_content(pictures[size_t(std::stoi(req.matches[1])) % pictures.size()], "image/jpeg");
    });
    // Debian's httplib is a built library listening with a backlog of 5:
    // of eight connections opened at once (curl's, or the window's with
    // eight to the host) some then lose their SYN and wait a second for its
    // retry, as no real server makes them. Listening again raises it.
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    server.set_socket_options(httplib::default_socket_options);  // the callback above was for this socket
    if (port <= 0 || listening < 0 || ::listen(listening, 64) != 0) fail(QStringLiteral("cannot listen on loopback"));
    std::thread serving([&] { server.listen_after_bind(); });
    QStringList addresses;
    for (int i = 0; i < count; ++i) addresses << QStringLiteral("http://127.0.0.1:%1/g/p%2.jpg").arg(port).arg(i);
    out(QStringLiteral("%1 pictures of about %2 KB, %3 ms delay per answer, %4 connections to the server")
            .arg(count)
            .arg(pictures[0].size() / 1024)
            .arg(delayMs)
            .arg(transfer::ConnectionLimits::perHost()));

    Program program;
    registerCaptureForms(program);
    QTemporaryDir work;
    std::vector<double> screenful, all, curl, ratios, gaps;
    for (int r = 1; r <= rounds; ++r) {
        const GridRun g = runGrid(program, addresses);
        const double c = runCurl(addresses, work.path());
        out(QStringLiteral("round %1: Torimo first screenful %2 ms, all tiles %3 ms, longest gap %4 ms; curl %5 ms; "
                           "ratio %6")
                .arg(r)
                .arg(g.screenfulMs, 0, 'f', 0)
                .arg(g.allMs, 0, 'f', 0)
                .arg(g.maxGapMs, 0, 'f', 1)
                .arg(c, 0, 'f', 0)
                .arg(g.allMs / c, 0, 'f', 2));
        screenful.push_back(g.screenfulMs);
        all.push_back(g.allMs);
        curl.push_back(c);
        ratios.push_back(g.allMs / c);
        gaps.push_back(g.maxGapMs);
    }
    out(QStringLiteral("grid_first_screenful_ms=%1").arg(median(screenful), 0, 'f', 0));
    out(QStringLiteral("grid_all_ms=%1").arg(median(all), 0, 'f', 0));
    out(QStringLiteral("curl_parallel8_ms=%1").arg(median(curl), 0, 'f', 0));
    out(QStringLiteral("ratio_all_to_curl=%1").arg(median(ratios), 0, 'f', 2));
    out(QStringLiteral("longest_gap_ms=%1").arg(*std::max_element(gaps.begin(), gaps.end()), 0, 'f', 1));
    out(QStringLiteral("peak_memory_mb=%1").arg(peakKb() / 1024.0, 0, 'f', 0));

    // Saving every tile of the last round, as the capture window saves its
    // list: the pictures fetched for the tiles are written without a request.
    QTemporaryDir saved;
    QList<capture::SaveEntry> entries;
    for (const QString& a : addresses) entries.push_back({a, QString()});
    capture::SaveHooks hooks;
    hooks.cached = [](const QString& address, QIODevice& to) {
        return capture::BodyCache::shared().writeTo(address, to);
    };
    const int answersBefore = answers.load();
    QElapsedTimer saveClock;
    saveClock.start();
    const capture::SaveSummary summary = capture::saveAll(entries, saved.path(), {}, hooks);
    const double saveMs = saveClock.nsecsElapsed() / 1e6;
    int exact = 0;
    for (int i = 0; i < count; ++i) {
        QFile f(saved.filePath(QStringLiteral("p%1.jpg").arg(i)));
        const std::string& served = pictures[size_t(i) % pictures.size()];
        if (f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray(served.data(), qsizetype(served.size()))) ++exact;
    }
    out(QStringLiteral("save_after_grid: %1 saved (%7 byte-exact), %2 failed, %3 requests, %4 ms (kept bodies: %5 MB in "
                       "memory, %6 MB on disk)")
            .arg(summary.saved)
            .arg(summary.failed)
            .arg(answers.load() - answersBefore)
            .arg(saveMs, 0, 'f', 0)
            .arg(capture::BodyCache::shared().memoryBytes() / 1048576.0, 0, 'f', 0)
            .arg(capture::BodyCache::shared().diskBytes() / 1048576.0, 0, 'f', 0)
            .arg(exact));
    server.stop();
    serving.join();
    return 0;
}
