// Speed of the image windows on a folder of large photos.
//
//   torimo_viewer_bench --photos DIR [--count 300] [--size 3000x2000]
//                       [--window WxH] [--generate-only] [--skip-gv]
//                       [--exif] [--empty-thumbnail-cache]
//
// DIR is made (or reused) with COUNT JPEG photos of the given size. Then:
//   1. Frm_Image, opened through Program, is pointed at DIR with its drive
//      and folder controls; measured: folder change -> last picture placed in
//      six columns, and the longest gap between two ticks of a 1 ms QTimer
//      while the layout runs (how long the window cannot answer).
//   2. Frm_GV in picture mode ("画像") on DIR: folder change -> all rows in
//      the grid, and -> last picture placed.
//   3. For reference, decoding the same files at the sheet's cell size with
//      QImageReader alone, without any window, on one and on two threads.
// With --exif the photos carry a 160x120 EXIF thumbnail, as cameras write
// them. --empty-thumbnail-cache removes the desktop's thumbnail cache
// ($XDG_CACHE_HOME/thumbnails) before measuring: a first run.
// Lines of the form "key=value" at the end are read by run.sh.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRadioButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <time.h>

#include "filelists.h"
#include "forms.h"
#include "frm_gv.h"
#include "frm_image.h"
#include "pageview.h"
#include "program.h"
#include "spread.h"
#include "exif_fixture.h"
#include "thumbnails.h"

namespace {

constexpr int kJpegQuality = 90;
// Bumped when the generated pictures change, so an old cache is made anew.
constexpr int kGeneratorVersion = 1;
constexpr const char* kStampName = "torimo-bench-photos.txt";

struct Options {
    QString photos;
    int count = 300;
    QSize photoSize{3000, 2000};
    QSize window;  // empty: the windows' own size
    bool generateOnly = false;
    bool skipGv = false;
    bool exif = false;
    bool emptyCache = false;
};

void out(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& message) {
    std::fputs(qPrintable(QStringLiteral("torimo_viewer_bench: ") + message + QLatin1Char('\n')), stderr);
    std::exit(1);
}

QSize parseSize(const QString& text, const char* what) {
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    bool okW = false, okH = false;
    const int w = parts.size() == 2 ? parts[0].toInt(&okW) : 0;
    const int h = parts.size() == 2 ? parts[1].toInt(&okH) : 0;
    if (!okW || !okH || w < 1 || h < 1 || w > 20000 || h > 20000)
        fail(QStringLiteral("%1 must be WIDTHxHEIGHT, got \"%2\"").arg(QLatin1String(what), text));
    return {w, h};
}

Options parseOptions(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) fail(a + QStringLiteral(" needs a value"));
            return args[++i];
        };
        if (a == QLatin1String("--photos")) {
            o.photos = value();
        } else if (a == QLatin1String("--count")) {
            bool ok = false;
            o.count = value().toInt(&ok);
            if (!ok || o.count < 1 || o.count > 100000) fail(QStringLiteral("--count must be 1..100000"));
        } else if (a == QLatin1String("--size")) {
            o.photoSize = parseSize(value(), "--size");
        } else if (a == QLatin1String("--window")) {
            o.window = parseSize(value(), "--window");
        } else if (a == QLatin1String("--generate-only")) {
            o.generateOnly = true;
        } else if (a == QLatin1String("--skip-gv")) {
            o.skipGv = true;
        } else if (a == QLatin1String("--exif")) {
            o.exif = true;
        } else if (a == QLatin1String("--empty-thumbnail-cache")) {
            o.emptyCache = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            out(QStringLiteral("usage: torimo_viewer_bench --photos DIR [--count N] [--size WxH] [--window WxH] "
                               "[--generate-only] [--skip-gv]"));
            std::exit(0);
        } else {
            fail(QStringLiteral("unknown argument \"%1\" (see --help)").arg(a));
        }
    }
    if (o.photos.isEmpty()) fail(QStringLiteral("--photos DIR is required"));
    return o;
}

// ------------------------------------------------------------ the photos

QString photoName(int i) { return QStringLiteral("photo_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')); }

QString stampText(const Options& o) {
    return QStringLiteral("version=%1 count=%2 size=%3x%4 quality=%5%6\n")
        .arg(kGeneratorVersion)
        .arg(o.count)
        .arg(o.photoSize.width())
        .arg(o.photoSize.height())
        .arg(kJpegQuality)
        .arg(o.exif ? QStringLiteral(" exif-thumbnail=160x120") : QString());
}

// Something a JPEG coder treats like a photo: smooth light, many soft-edged
// shapes at all scales, and fine grain everywhere (no flat areas that would
// code to nothing, no pure noise that would code to a worst case).
QImage makePhoto(int index, QSize size) {
    std::mt19937 rng(static_cast<unsigned>(index) * 2654435761u + 17u);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto colour = [&](int lo, int hi) {
        return QColor(int(uni(lo, hi)), int(uni(lo, hi)), int(uni(lo, hi)));
    };
    const int w = size.width(), h = size.height();
    QImage img(size, QImage::Format_RGB32);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, h);
        sky.setColorAt(0, colour(90, 200));
        sky.setColorAt(uni(0.3, 0.7), colour(120, 255));
        sky.setColorAt(1, colour(20, 140));
        p.fillRect(img.rect(), sky);
        const int shapes = 90;
        for (int s = 0; s < shapes; ++s) {
            // Large shapes first, small ones on top, as in a scene.
            const double scale = std::max(w, h) * (0.45 * (1.0 - double(s) / shapes) + 0.02);
            const QPointF c(uni(-0.1, 1.1) * w, uni(-0.1, 1.1) * h);
            const double rx = scale * uni(0.2, 1.0), ry = scale * uni(0.2, 1.0);
            QRadialGradient g(c, std::max(rx, ry));
            QColor inner = colour(0, 255), outer = colour(0, 255);
            inner.setAlpha(int(uni(140, 255)));
            outer.setAlpha(int(uni(60, 200)));
            g.setColorAt(0, inner);
            g.setColorAt(1, outer);
            p.setBrush(g);
            p.setPen(QPen(colour(0, 255), uni(1, 12)));
            switch (s % 3) {
                case 0: p.drawEllipse(c, rx, ry); break;
                case 1: {
                    p.save();
                    p.translate(c);
                    p.rotate(uni(0, 90));
                    p.drawRect(QRectF(-rx / 2, -ry / 2, rx, ry));
                    p.restore();
                    break;
                }
                default: {
                    QPainterPath path(c);
                    for (int k = 0; k < 6; ++k)
                        path.quadTo(c + QPointF(uni(-rx, rx), uni(-ry, ry)), c + QPointF(uni(-rx, rx), uni(-ry, ry)));
                    path.closeSubpath();
                    p.drawPath(path);
                }
            }
        }
    }
    // Grain: a cheap xorshift, a few levels up or down on every channel.
    uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(index * 7919 + 1);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Two 4-bit draws summed: -15..15, most of it near 0, like sensor grain.
            const int n0 = int(state & 15) + int((state >> 4) & 15) - 15;
            const int n1 = int((state >> 8) & 15) + int((state >> 12) & 15) - 15;
            const int n2 = int((state >> 16) & 15) + int((state >> 20) & 15) - 15;
            const QRgb px = line[x];
            line[x] = qRgb(std::clamp(qRed(px) + n0, 0, 255), std::clamp(qGreen(px) + n1, 0, 255),
                           std::clamp(qBlue(px) + n2, 0, 255));
        }
    }
    return img;
}

// True when DIR already holds exactly the photos asked for.
bool photosReady(const Options& o) {
    const QDir dir(o.photos);
    QFile stamp(dir.filePath(QLatin1String(kStampName)));
    if (!stamp.open(QIODevice::ReadOnly) || QString::fromUtf8(stamp.readAll()) != stampText(o)) return false;
    for (int i = 0; i < o.count; ++i) {
        QImageReader r(dir.filePath(photoName(i)));
        if (r.size() != o.photoSize) return false;
    }
    return true;
}

// Pictures or pages that are not ours would change what is measured (the
// windows' patterns ignore case, so neither does this check).
void refuseForeignFiles(const Options& o) {
    static const char* const kSuffixes[] = {".jpg", ".gif", ".bmp", ".ico", ".htm", ".html"};
    for (const QString& name : QDir(o.photos).entryList(QDir::Files)) {
        const QString lower = name.toLower();
        const bool listed = std::any_of(std::begin(kSuffixes), std::end(kSuffixes),
                                        [&](const char* s) { return lower.endsWith(QLatin1String(s)); });
        if (listed && !(name.startsWith(QLatin1String("photo_")) && name.endsWith(QLatin1String(".jpg"))))
            fail(QStringLiteral("%1 holds other pictures or pages (%2); give a folder of its own").arg(o.photos, name));
    }
}

void preparePhotos(const Options& o) {
    if (!QDir().mkpath(o.photos)) fail(QStringLiteral("cannot make the folder %1").arg(o.photos));
    refuseForeignFiles(o);
    if (photosReady(o)) {
        out(QStringLiteral("photos: reusing %1 photos of %2x%3 in %4")
                .arg(o.count)
                .arg(o.photoSize.width())
                .arg(o.photoSize.height())
                .arg(o.photos));
        return;
    }
    if (!QImageWriter::supportedImageFormats().contains("jpeg")) fail(QStringLiteral("Qt has no JPEG writer"));
    const QDir dir(o.photos);
    QFile::remove(dir.filePath(QLatin1String(kStampName)));
    // Photos of an older or larger set go, so the folder holds exactly this set.
    for (const QString& name : dir.entryList({QStringLiteral("photo_*.jpg")}, QDir::Files)) QFile::remove(dir.filePath(name));
    out(QStringLiteral("photos: making %1 photos of %2x%3 in %4 (once; they are reused)")
            .arg(o.count)
            .arg(o.photoSize.width())
            .arg(o.photoSize.height())
            .arg(o.photos));
    QElapsedTimer clock;
    clock.start();
    qint64 bytes = 0;
    for (int i = 0; i < o.count; ++i) {
        QSaveFile file(dir.filePath(photoName(i)));
        if (!file.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot write %1").arg(file.fileName()));
        const QImage photo = makePhoto(i, o.photoSize);
        if (o.exif) {
            const QByteArray bytes = exiffixture::cameraJpeg(photo, exiffixture::cameraThumbnail(photo), 1, false,
                                                             kJpegQuality);
            if (file.write(bytes) != bytes.size() || !file.commit())
                fail(QStringLiteral("cannot write %1").arg(file.fileName()));
        } else {
            QImageWriter writer(&file, "jpeg");
            writer.setQuality(kJpegQuality);
            if (!writer.write(photo) || !file.commit())
                fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), writer.errorString()));
        }
        bytes += QFileInfo(dir.filePath(photoName(i))).size();
        if ((i + 1) % 25 == 0 || i + 1 == o.count)
            out(QStringLiteral("  %1/%2 (%3 s)").arg(i + 1).arg(o.count).arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    }
    QSaveFile stamp(dir.filePath(QLatin1String(kStampName)));
    if (!stamp.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot write %1").arg(stamp.fileName()));
    stamp.write(stampText(o).toUtf8());
    if (!stamp.commit()) fail(QStringLiteral("cannot write %1").arg(stamp.fileName()));
    out(QStringLiteral("photos: %1 MB in all, %2 MB a photo on average")
            .arg(bytes / 1e6, 0, 'f', 0)
            .arg(bytes / 1e6 / o.count, 0, 'f', 2));
}

// ------------------------------------------------------------ measuring

// Ticks of a 1 ms timer: the longest time between two of them is the longest
// time the window's event loop did not run.
class Ticker {
public:
    explicit Ticker(const QElapsedTimer& clock) : m_clock(clock) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    void start() {
        m_last = m_clock.nsecsElapsed();
        m_maxGap = 0;
        m_ticks = 0;
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
    }
    double maxGapMs() const { return m_maxGap / 1e6; }
    int ticks() const { return m_ticks; }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_maxGap = std::max(m_maxGap, now - m_last);
        m_last = now;
        ++m_ticks;
    }
    const QElapsedTimer& m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
    int m_ticks = 0;
};

double msBetween(qint64 startNs, qint64 endNs) { return (endNs - startNs) / 1e6; }

// CPU time of the whole process (every thread), in ms: on a shared machine
// it tells how much of the wall time was this process's own work.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs the event loop until pred holds or ms pass; false on time-out.
bool runUntil(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

template <class T>
T* control(QWidget* form, const char* name) {
    T* c = form->findChild<T*>(QString::fromLatin1(name));
    if (!c) fail(QStringLiteral("%1 has no control %2").arg(form->objectName(), QLatin1String(name)));
    return c;
}

// As a user would: the folder's volume in the drive list, then the folder.
// Changes the folder from inside the running event loop (as a click would)
// and returns when the window's handler returns.
void changeFolder(QWidget* form, const QString& folder, const std::function<void()>& atChange) {
    auto* drive = control<DriveListBox>(form, "Drive1");
    auto* dir = control<DirListBox>(form, "Dir1");
    drive->setDrive(DriveListBox::driveOf(folder));
    QCoreApplication::processEvents();
    QEventLoop loop;
    QTimer::singleShot(0, form, [&] {
        atChange();
        if (!dir->setPath(folder)) fail(QStringLiteral("Dir1 refused the folder %1").arg(folder));
        loop.quit();
    });
    loop.exec();
}

// Pictures in the cells of a grid (read through the grid's own current cell,
// which is put back afterwards).
int picturesIn(Spread* grid, int col = 0) {
    const int oldCol = grid->Col(), oldRow = grid->Row();
    int n = 0;
    for (int r = 1; r <= grid->MaxRows(); ++r)
        for (int c = 1; c <= grid->MaxCols(); ++c) {
            if (col && c != col) continue;
            grid->setCol(c);
            grid->setRow(r);
            if (!grid->TypePictPicture().isNull()) ++n;
        }
    grid->setCol(oldCol);
    grid->setRow(oldRow);
    return n;
}

bool hasPicture(Spread* grid, int col, int row) {
    const int oldCol = grid->Col(), oldRow = grid->Row();
    grid->setCol(col);
    grid->setRow(row);
    const bool has = !grid->TypePictPicture().isNull();
    grid->setCol(oldCol);
    grid->setRow(oldRow);
    return has;
}

struct ImageResult {
    double lastPlacedMs = 0, firstPlacedMs = 0, doneMs = 0, maxGapMs = 0, cpuMs = 0;
    int ticks = 0, placed = 0, rows = 0, cols = 0, cellPictures = 0;
    QSize cellPicture;
    QSize window;
};

ImageResult benchFrmImage(Program& program, const Options& o, const QElapsedTimer& clock) {
    ImageResult res;
    auto* form = program.formAs<Frm_Image>(QStringLiteral("Frm_Image"));
    if (!form) fail(QStringLiteral("Frm_Image is not registered"));
    program.showForm(QStringLiteral("Frm_Image"));
    if (o.window.isValid()) form->resize(o.window);
    // The window lays out its start folder (an empty one) when it opens.
    if (!runUntil([&] { return form->layoutsEnded() >= 1; }, 30000))
        fail(QStringLiteral("Frm_Image did not lay out its start folder"));
    runUntil([] { return false; }, 200);  // let the window settle (first paint)
    res.window = form->size();

    auto* grid = control<Spread>(form, "SS_IMGList");
    const int endedBefore = form->layoutsEnded();
    qint64 t0 = 0, tFirst = -1, tLast = -1;
    // A picture is placed when its cell changes; the change that follows
    // the n-th decoded picture is the last one placed.
    const QMetaObject::Connection watch =
        QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, form, [&] {
            if (tFirst < 0 && form->placedCount() >= 1) tFirst = clock.nsecsElapsed();
            if (tLast < 0 && form->placedCount() >= o.count) tLast = clock.nsecsElapsed();
        });
    Ticker ticker(clock);
    ticker.start();
    double cpu0 = 0;
    changeFolder(form, o.photos, [&] {
        cpu0 = cpuMs();
        t0 = clock.nsecsElapsed();
    });
    const qint64 tDone = clock.nsecsElapsed();
    res.cpuMs = cpuMs() - cpu0;
    ticker.stop();
    QObject::disconnect(watch);

    if (form->layoutsEnded() != endedBefore + 1) fail(QStringLiteral("Frm_Image: the layout did not end once"));
    if (tLast < 0) fail(QStringLiteral("Frm_Image placed %1 of %2 pictures").arg(form->placedCount()).arg(o.count));
    res.firstPlacedMs = msBetween(t0, tFirst);
    res.lastPlacedMs = msBetween(t0, tLast);
    res.doneMs = msBetween(t0, tDone);
    res.maxGapMs = ticker.maxGapMs();
    res.ticks = ticker.ticks();
    res.placed = form->placedCount();
    res.rows = grid->MaxRows();
    res.cols = grid->MaxCols();
    res.cellPictures = picturesIn(grid);
    {
        const int oldCol = grid->Col(), oldRow = grid->Row();
        grid->setCol(1);
        grid->setRow(1);
        res.cellPicture = grid->TypePictPicture().size();
        grid->setCol(oldCol);
        grid->setRow(oldRow);
    }
    form->close();
    QCoreApplication::processEvents();
    return res;
}

struct GvResult {
    double allRowsMs = -1, firstPictureMs = -1, lastPictureMs = -1, doneMs = 0, maxGapMs = 0, cpuMs = 0;
    int rowsAtFirstPicture = 0, rowInserts = 0, rows = 0, pictures = 0, ticks = 0;
    QSize listPicture;
};

GvResult benchFrmGV(Program& program, const Options& o, const QElapsedTimer& clock) {
    GvResult res;
    auto* form = program.formAs<Frm_GV>(QStringLiteral("Frm_GV"));
    if (!form) fail(QStringLiteral("Frm_GV is not registered"));
    program.showForm(QStringLiteral("Frm_GV"));
    if (o.window.isValid()) form->resize(o.window);
    runUntil([] { return false; }, 200);
    // Picture mode ("画像") while still at the (empty) start folder.
    control<QRadioButton>(form, "Opt_file_1")->click();
    if (!runUntil([&] { return form->Flg_Listing().isEmpty(); }, 30000))
        fail(QStringLiteral("Frm_GV did not list its start folder"));
    runUntil([] { return false; }, 200);

    auto* grid = control<Spread>(form, "SS_IMGList");
    qint64 t0 = 0, tRows = -1, tFirst = -1, tLast = -1;
    bool started = false;
    const QMetaObject::Connection rowsWatch =
        QObject::connect(grid->model(), &QAbstractItemModel::rowsInserted, form, [&] {
            if (!started) return;
            ++res.rowInserts;
            if (tRows < 0 && grid->rowCount() >= o.count) tRows = clock.nsecsElapsed();
        });
    const QMetaObject::Connection cellWatch = QObject::connect(
        grid->model(), &QAbstractItemModel::dataChanged, form, [&](const QModelIndex& tl, const QModelIndex& br) {
            if (!started || tl.column() > 0) return;
            for (int r = tl.row(); r <= br.row(); ++r) {
                if (!hasPicture(grid, 1, r + 1)) continue;
                if (tFirst < 0) {
                    tFirst = clock.nsecsElapsed();
                    res.rowsAtFirstPicture = grid->rowCount();
                }
                if (tLast < 0 && r == o.count - 1) tLast = clock.nsecsElapsed();
            }
        });
    Ticker ticker(clock);
    ticker.start();
    double cpu0 = 0;
    changeFolder(form, o.photos, [&] {
        started = true;
        cpu0 = cpuMs();
        t0 = clock.nsecsElapsed();
    });
    const qint64 tDone = clock.nsecsElapsed();
    res.cpuMs = cpuMs() - cpu0;
    ticker.stop();
    QObject::disconnect(rowsWatch);
    QObject::disconnect(cellWatch);

    if (!form->Flg_Listing().isEmpty()) fail(QStringLiteral("Frm_GV: the listing did not end"));
    if (tRows < 0) fail(QStringLiteral("Frm_GV: the grid never had %1 rows").arg(o.count));
    if (tLast < 0) fail(QStringLiteral("Frm_GV: the last row got no picture"));
    res.allRowsMs = msBetween(t0, tRows);
    res.firstPictureMs = msBetween(t0, tFirst);
    res.lastPictureMs = msBetween(t0, tLast);
    res.doneMs = msBetween(t0, tDone);
    res.maxGapMs = ticker.maxGapMs();
    res.ticks = ticker.ticks();
    res.rows = grid->MaxRows();
    res.pictures = picturesIn(grid, 1);
    {
        const int oldCol = grid->Col(), oldRow = grid->Row();
        grid->setCol(1);
        grid->setRow(1);
        res.listPicture = grid->TypePictPicture().size();
        grid->setCol(oldCol);
        grid->setRow(oldRow);
    }
    form->close();
    QCoreApplication::processEvents();
    return res;
}

// The same files decoded at the size the sheet showed them, by QImageReader
// alone on `threads` threads: what the decoding costs without any window
// around it, and what decoding on more than one core would give.
double benchDecodeOnly(const Options& o, QSize fit, int threads) {
    const QDir dir(o.photos);
    std::atomic<int> next{0};
    std::atomic<bool> broken{false};
    auto work = [&] {
        for (int i = next++; i < o.count; i = next++) {
            QImageReader reader(dir.filePath(photoName(i)));
            const QSize size = reader.size();
            if (size.isValid() && (size.width() > fit.width() || size.height() > fit.height()))
                reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio));
            if (reader.read().isNull()) broken = true;
        }
    };
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; ++k) pool.emplace_back(work);
    work();
    for (auto& th : pool) th.join();
    if (broken) fail(QStringLiteral("cannot decode the photos in %1").arg(o.photos));
    return t.nsecsElapsed() / 1e6;
}

QString ms(double v) { return QString::number(v, 'f', 0); }

}  // namespace

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform wants a runtime folder; one of our own when none is set.
    std::optional<QTemporaryDir> runtime;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        runtime.emplace(QDir::tempPath() + QStringLiteral("/torimo-bench-XXXXXX"));
        if (runtime->isValid()) setenv("XDG_RUNTIME_DIR", qPrintable(runtime->path()), 1);
    }
    prepareWebEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    installHomeSiteHandler();

    Options o = parseOptions(QCoreApplication::arguments());
    o.photos = QFileInfo(o.photos).absoluteFilePath();
    preparePhotos(o);
    if (o.generateOnly) return 0;

    // The windows start at the process's current folder: an empty one, so
    // that what is measured is only the change to the photo folder.
    QTemporaryDir start(QDir::tempPath() + QStringLiteral("/torimo-bench-start-XXXXXX"));
    if (!start.isValid() || !QDir::setCurrent(start.path())) fail(QStringLiteral("cannot make an empty start folder"));

    if (o.emptyCache) {
        QDir cache(thumbs::cacheRoot());
        if (cache.exists() && !cache.removeRecursively()) fail(QStringLiteral("cannot empty %1").arg(cache.path()));
    }
    out(QStringLiteral("thumbnail cache: %1 (%2)")
            .arg(thumbs::cacheRoot(), QDir(thumbs::cacheRoot() + QStringLiteral("/normal")).exists()
                                          ? QStringLiteral("filled by an earlier run")
                                          : QStringLiteral("empty")));

    Program program;
    registerViewerForms(program);
    QElapsedTimer clock;
    clock.start();

    out(QStringLiteral("platform: %1, Qt %2").arg(QGuiApplication::platformName(), QLatin1String(qVersion())));
    const ImageResult img = benchFrmImage(program, o, clock);
    out(QStringLiteral("Frm_Image (%1x%2 px window): %3 pictures in %4 rows x %5 columns, %6 cells with a picture, "
                       "decoded at %7x%8")
            .arg(img.window.width())
            .arg(img.window.height())
            .arg(img.placed)
            .arg(img.rows)
            .arg(img.cols)
            .arg(img.cellPictures)
            .arg(img.cellPicture.width())
            .arg(img.cellPicture.height()));
    out(QStringLiteral("  folder change -> first picture placed: %1 ms").arg(ms(img.firstPlacedMs)));
    out(QStringLiteral("  folder change -> last picture placed:  %1 ms").arg(ms(img.lastPlacedMs)));
    out(QStringLiteral("  folder change -> layout ended:         %1 ms").arg(ms(img.doneMs)));
    out(QStringLiteral("  longest event-loop gap: %1 ms (%2 ticks of a 1 ms timer)")
            .arg(img.maxGapMs, 0, 'f', 1)
            .arg(img.ticks));
    out(QStringLiteral("  CPU time of the process meanwhile:     %1 ms").arg(ms(img.cpuMs)));
    if (img.placed != o.count || img.cellPictures != o.count || img.cols != 6)
        fail(QStringLiteral("Frm_Image did not place every picture in six columns"));

    GvResult gv;
    if (!o.skipGv) {
        gv = benchFrmGV(program, o, clock);
        out(QStringLiteral("Frm_GV picture mode: %1 rows, %2 pictures in column 1, decoded at %3x%4")
                .arg(gv.rows)
                .arg(gv.pictures)
                .arg(gv.listPicture.width())
                .arg(gv.listPicture.height()));
        out(QStringLiteral("  folder change -> all %1 rows:   %2 ms (%3 row insertion(s); %4 rows when the first "
                           "picture came)")
                .arg(o.count)
                .arg(ms(gv.allRowsMs))
                .arg(gv.rowInserts)
                .arg(gv.rowsAtFirstPicture));
        out(QStringLiteral("  folder change -> first picture: %1 ms").arg(ms(gv.firstPictureMs)));
        out(QStringLiteral("  folder change -> last picture:  %1 ms").arg(ms(gv.lastPictureMs)));
        out(QStringLiteral("  folder change -> listing ended: %1 ms").arg(ms(gv.doneMs)));
        out(QStringLiteral("  longest event-loop gap: %1 ms (%2 ticks)").arg(gv.maxGapMs, 0, 'f', 1).arg(gv.ticks));
        out(QStringLiteral("  CPU time of the process meanwhile: %1 ms").arg(ms(gv.cpuMs)));
        if (gv.pictures != o.count || gv.rowsAtFirstPicture != o.count)
            fail(QStringLiteral("Frm_GV did not fill all rows in place"));
    }

    const QSize fit = img.cellPicture.isValid() ? img.cellPicture : QSize(72, 58);
    const double decodeCpu0 = cpuMs();
    const double decode = benchDecodeOnly(o, fit, 1);
    const double decodeCpu = cpuMs() - decodeCpu0;
    out(QStringLiteral("Reference: QImageReader alone, same files at the same size, 1 thread:  %1 ms (CPU %2 ms)")
            .arg(ms(decode), ms(decodeCpu)));
    const int threads = 2;
    const double decode2 = benchDecodeOnly(o, fit, threads);
    out(QStringLiteral("Reference: QImageReader alone, same files at the same size, %1 threads: %2 ms")
            .arg(threads)
            .arg(ms(decode2)));

    out(QStringLiteral("frm_image_last_placed_ms=%1").arg(ms(img.lastPlacedMs)));
    out(QStringLiteral("frm_image_max_gap_ms=%1").arg(img.maxGapMs, 0, 'f', 1));
    out(QStringLiteral("frm_image_cpu_ms=%1").arg(ms(img.cpuMs)));
    out(QStringLiteral("frm_image_picture_px=%1x%2").arg(img.cellPicture.width()).arg(img.cellPicture.height()));
    if (!o.skipGv) {
        out(QStringLiteral("frm_gv_all_rows_ms=%1").arg(ms(gv.allRowsMs)));
        out(QStringLiteral("frm_gv_last_picture_ms=%1").arg(ms(gv.lastPictureMs)));
        out(QStringLiteral("frm_gv_max_gap_ms=%1").arg(gv.maxGapMs, 0, 'f', 1));
    }
    out(QStringLiteral("decode_only_ms=%1").arg(ms(decode)));
    out(QStringLiteral("decode_only_cpu_ms=%1").arg(ms(decodeCpu)));
    out(QStringLiteral("decode_only_2threads_ms=%1").arg(ms(decode2)));
    return 0;
}
