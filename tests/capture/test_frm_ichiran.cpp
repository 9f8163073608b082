// The found-files window: tiles filled from the loopback server, the filters,
// adding to the save list, and closing in the middle of the work.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

#include "body_cache.h"
#include "capture_env.h"
#include "frm_ichiran.h"
#include "gui.h"
#include "media_fixture.h"
#include "responder.h"
#include "thumbnails.h"
#include "transfer_engine.h"
#include "twips.h"

using media::Entry;
using media::Kind;

namespace {

// True only when the file opens and every byte is written; a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Lists every file, hidden ones included, in all subfolders, so before-and-after snapshots catch
// anything written anywhere below the folder.
QStringList filesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

// A port nothing listens on: taken, then given back.
int closedPort() {
    // Port 0 lets the system pick a free port. Once the probe closes, nothing listens there, so a
    // connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Members are built in the order declared, so the gallery bytes exist before SetUp writes them
// into the site folder.
class FrmIchiran : public ::testing::Test {
protected:
    RequestLog log;
    TestHttpServer server;
    QTemporaryDir site;
    CaptureWorld world;

    // The gallery: pictures of known sizes, a sound, a video, a spacer, a 404
    // and a refused connection, in this list order.
    QByteArray big = mediafixture::noisy(320, 240, "jpg");
    QByteArray small = mediafixture::encoded(40, 30, "png");
    QByteArray wide = mediafixture::encoded(600, 100, "png");
    QByteArray song = mediafixture::wav(8000, 8000);  // 1 s
    QByteArray clip = mediafixture::avi(40000, 50, 160, 120) + QByteArray(4000, 0);  // 2 s
    QByteArray spacer = mediafixture::spacerGif();
    QStringList addresses;

    void SetUp() override {
        // Emptied so bodies kept by an earlier test cannot answer requests and throw off the
        // per-path request counts.
        capture::BodyCache::shared().clear();
        ASSERT_TRUE(writeFile(site.filePath("big.jpg"), big));
        ASSERT_TRUE(writeFile(site.filePath("small.png"), small));
        ASSERT_TRUE(writeFile(site.filePath("wide.png"), wide));
        ASSERT_TRUE(writeFile(site.filePath("song.wav"), song));
        ASSERT_TRUE(writeFile(site.filePath("clip.avi"), clip));
        ASSERT_TRUE(writeFile(site.filePath("spacer.gif"), spacer));
        // The log is attached before any route is added, so every request to every route is
        // counted.
        log.attach(server);
        // Slow answers keep a transfer running while the window closes.
        server.server().Get("/slow/pic.jpg", [](const httplib::Request&, httplib::Response& res) {
            // Sends 1000-byte pieces about 20 ms apart and stops once the offset passes 400,000.
            // That is 401 pieces (offsets 0 to 400,000), about 401 KB, taking at least 8 s, long
            // enough to still be running at any close in these tests.
            res.set_chunked_content_provider("image/jpeg", [](size_t offset, httplib::DataSink& sink) {
                if (offset > 400'000) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                static const std::string piece(1000, 'x');
                sink.write(piece.data(), piece.size());
                return true;
            });
        });
        // Files in the site folder are served under /g; missing.jpg is never written, so its
        // address gets a 404.
        server.serveDir(site.path().toStdString(), "/g");
        server.start();
        // The address order fixes the rows: 0 big, 1 small, 2 wide, 3 song, 4 clip, 5 spacer, 6
        // missing, 7 refused.
        for (const char* name : {"big.jpg", "small.png", "wide.png", "song.wav", "clip.avi", "spacer.gif",
                                 "missing.jpg"})
            addresses << server.qurl(std::string("/g/") + name);
        addresses << QStringLiteral("http://127.0.0.1:%1/refused.jpg").arg(closedPort());
    }

    void TearDown() override { capture::BodyCache::shared().clear(); }

    Frm_Ichiran* grid() { return world.program.formAs<Frm_Ichiran>(QStringLiteral("Frm_Ichiran")); }

    // Returns null if the form cannot be had or the work does not finish within 20 s, so a
    // caller's ASSERT_NE fails instead of checking half-filled tiles.
    Frm_Ichiran* loaded() {
        Frm_Ichiran* g = grid();
        if (!g) return nullptr;
        g->show();
        // One page address for eight files; the checks near the end of the next test show only the
        // first entry takes it.
        g->load(addresses, QStringList{QStringLiteral("http://site/page1.html")});
        if (!waitUntil([g] { return g->pendingCount() == 0 && !g->working(); }, 20000)) return nullptr;
        return g;
    }
};

TEST_F(FrmIchiran, TilesShowSizeDimensionsTypeAndFailures) {
    Frm_Ichiran* g = loaded();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->windowTitle(), "取込ファイルの一覧");
    const struct {
        int row;
        Entry::State state;
        qint64 size;
        Kind kind;
        int width, height;
        qint64 ms;
        bool picture;
        const char* reason;
    } cases[] = {
        {0, Entry::State::Done, big.size(), Kind::Image, 320, 240, -1, true, ""},
        {1, Entry::State::Done, small.size(), Kind::Image, 40, 30, -1, true, ""},
        {2, Entry::State::Done, wide.size(), Kind::Image, 600, 100, -1, true, ""},
        {3, Entry::State::Done, song.size(), Kind::Audio, -1, -1, 1000, false, ""},
        {4, Entry::State::Done, clip.size(), Kind::Video, 160, 120, 2000, false, ""},
        {5, Entry::State::Done, 43, Kind::Image, 1, 1, -1, true, ""},
        {6, Entry::State::Failed, -1, Kind::Image, -1, -1, -1, false, "HTTP 404"},
        {7, Entry::State::Failed, -1, Kind::Image, -1, -1, -1, false, "接続を拒否されました"},
    };
    // The count includes the two failed entries.
    ASSERT_EQ(g->totalCount(), 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const Entry& e = g->entry(c.row);
        EXPECT_EQ(e.address, addresses[c.row]);
        EXPECT_EQ(e.state, c.state);
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.facts.width, c.width);
        EXPECT_EQ(e.facts.height, c.height);
        EXPECT_EQ(e.facts.durationMs, c.ms);
        EXPECT_EQ(e.reason, QString::fromUtf8(c.reason));
        // Only pictures that arrived have a small picture; sound, video and failures have none.
        EXPECT_EQ(!g->thumbnail(c.row).isNull(), c.picture);
        if (c.picture) {
            // Kept at tile size, never at full size.
            const QSize limit = TileDelegate::pictureSize() * g->devicePixelRatioF();
            EXPECT_LE(g->thumbnail(c.row).width(), limit.width());
            EXPECT_LE(g->thumbnail(c.row).height(), limit.height());
        }
    }
    EXPECT_EQ(g->entry(0).page, "http://site/page1.html");
    EXPECT_EQ(g->entry(1).page, "");
    EXPECT_EQ(g->Lbl_Count->text(), "表示 8 / 全 8 件");
}

// Each case starts from the reset state set at the top of the loop, so the cases do not depend on
// each other. Entries with no known width, height or size, such as the sound and the failed ones,
// pass those bounds. Width 100 keeps 320 and 600 but drops 40 and 1. The failed entries count as
// pictures, and ".PNG" matches regardless of case.
TEST_F(FrmIchiran, EachFilterLeavesExactlyTheExpectedEntries) {
    Frm_Ichiran* g = loaded();
    ASSERT_NE(g, nullptr);
    const struct {
        const char* what;
        std::function<void()> set;
        std::vector<int> shown;
    } cases[] = {
        {"nothing set", [] {}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"pictures", [g] { g->Chk_Audio->setChecked(false); g->Chk_Video->setChecked(false); }, {0, 1, 2, 5, 6, 7}},
        {"sound", [g] { g->Chk_Image->setChecked(false); g->Chk_Video->setChecked(false); }, {3}},
        {"video", [g] { g->Chk_Image->setChecked(false); g->Chk_Audio->setChecked(false); }, {4}},
        {"at least 100 wide", [g] { g->Txt_MinWidth->setText("100"); }, {0, 2, 3, 4, 6, 7}},
        {"at least 120 high", [g] { g->Txt_MinHeight->setText("120"); }, {0, 3, 4, 6, 7}},
        {"at least 1 KB", [g] { g->Txt_MinSize->setText("1KB"); }, {0, 3, 4, 6, 7}},
        {"at most 1 KB", [g] { g->Txt_MaxSize->setText("1 kb"); }, {1, 2, 5, 6, 7}},
        {"address text", [g] { g->Txt_Text->setText(".PNG"); }, {1, 2}},
        {"failed hidden", [g] { g->Chk_Failed->setChecked(true); }, {0, 1, 2, 3, 4, 5}},
        {"large pictures that arrived",
         [g] {
             g->Chk_Audio->setChecked(false);
             g->Chk_Video->setChecked(false);
             g->Txt_MinWidth->setText("100");
             g->Chk_Failed->setChecked(true);
         },
         {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets every filter before each case: all kinds shown, failures shown, every bound and
        // the text empty.
        for (QCheckBox* b : {g->Chk_Image, g->Chk_Audio, g->Chk_Video}) b->setChecked(true);
        g->Chk_Failed->setChecked(false);
        for (QLineEdit* t : {g->Txt_MinWidth, g->Txt_MinHeight, g->Txt_MinSize, g->Txt_MaxSize, g->Txt_Text})
            t->clear();
        c.set();
        QStringList expected;
        for (const int i : c.shown) expected << addresses[i];
        // Compared as lists, so the shown entries must also keep list order.
        EXPECT_EQ(g->shownAddresses(), expected);
        EXPECT_EQ(g->Lbl_Count->text(), QStringLiteral("表示 %1 / 全 8 件").arg(c.shown.size()));
    }
}

TEST_F(FrmIchiran, ASizeThatCannotBeReadIsSaidAndSetsNoBound) {
    Frm_Ichiran* g = loaded();
    ASSERT_NE(g, nullptr);
    // "12 KiB" is not an accepted form, so the error label appears and no bound is applied: all 8
    // stay shown.
    g->Txt_MinSize->setText("12 KiB");
    EXPECT_FALSE(g->Lbl_Error->isHidden());
    EXPECT_EQ(g->Lbl_Error->text(), "サイズは 500、12KB、1.5MB のように入力してください");
    EXPECT_EQ(g->shownCount(), 8);
    // An accepted size hides the error label again and does filter.
    g->Txt_MinSize->setText("12KB");
    EXPECT_TRUE(g->Lbl_Error->isHidden());
    EXPECT_LT(g->shownCount(), 8);
}

TEST_F(FrmIchiran, ChosenEntriesArriveInTheSaveListInListOrder) {
    Frm_Save* save = world.save();
    ASSERT_NE(save, nullptr);
    // Fills the capture window's list with all eight addresses; Cmd_Ichiran below opens the
    // found-files window on them.
    for (const QString& a : addresses) save->Sub_リスト追加(a);
    save->Txt_Suu->setText("0");
    save->Cmd_Ichiran->click();
    Frm_Ichiran* g = grid();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isVisible());
    ASSERT_TRUE(waitUntil([g] { return g->pendingCount() == 0 && !g->working(); }, 20000));
    EXPECT_EQ(g->totalCount(), addresses.size());

    // Chosen last-first; they go down in list order, each once.
    g->selectAddresses({addresses[5], addresses[0], addresses[3]});
    g->Cmd_Add->click();
    QStringList list2;
    for (int i = 0; i < save->List2->count(); ++i) list2 << save->List2->item(i)->text();
    EXPECT_EQ(list2, (QStringList{addresses[0], addresses[3], addresses[5]}));
    EXPECT_EQ(save->Txt_Suu->text(), "3");

    // Ctrl+A chooses every shown tile; the hidden ones stay out.
    g->Chk_Failed->setChecked(true);
    // With failures hidden, select-all covers only rows 0 to 5. The save list is cleared first, so
    // the result is exactly those six in order.
    g->Lst_Tiles->setFocus();
    g->Lst_Tiles->selectAll();
    save->Cmd_Clear->click();
    g->Cmd_Add->click();
    list2.clear();
    for (int i = 0; i < save->List2->count(); ++i) list2 << save->List2->item(i)->text();
    EXPECT_EQ(list2, addresses.mid(0, 6));
    EXPECT_EQ(save->Txt_Suu->text(), "6");
}

// Each saved file must equal the served bytes, and each path must be asked for only once, by the
// tile fetch. This shows the save reuses the fetched bytes.
TEST_F(FrmIchiran, SavingChosenTilesWritesTheBytesFetchedForThemWithOneRequestEach) {
    Frm_Save* save = world.save();
    ASSERT_NE(save, nullptr);
    Frm_Ichiran* g = loaded();
    ASSERT_NE(g, nullptr);
    // Pictures, the sound and the video; the failed ones stay out.
    const QStringList names{"big.jpg", "small.png", "wide.png", "song.wav", "clip.avi", "spacer.gif"};
    const QList<QByteArray> bytes{big, small, wide, song, clip, spacer};
    g->selectAddresses(addresses.mid(0, 6));
    g->Cmd_Add->click();
    ASSERT_EQ(save->List2->count(), 6);
    QTemporaryDir target;
    save->Txt_Dir->setText(target.path() + "/");
    ScriptedResponder responder;  // the message at the end
    save->Cmd_Save->click();
    // Waits until all six files exist, since the save finishes after click() returns.
    ASSERT_TRUE(waitUntil([&] { return QDir(target.path()).entryList(QDir::Files).size() == 6; }, 10000));
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        QFile saved(target.filePath(names[i]));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll() == bytes[i]);
        EXPECT_EQ(log.count("/g/" + names[i].toStdString()), 1);
    }
    // A second save of the same list writes numbered copies, still without a request.
    save->Cmd_Save->click();
    ASSERT_TRUE(waitUntil([&] { return QDir(target.path()).entryList(QDir::Files).size() == 12; }, 10000));
    QFile copy(target.filePath("big(1).jpg"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll() == big);
    for (const QString& name : names) EXPECT_EQ(log.count("/g/" + name.toStdString()), 1) << name.toStdString();
}

// The files kept for the tiles go when the capture window closes; the
// found-files window goes with it, and its next opening fetches them again,
// so the save still takes each from what the tiles fetched.
TEST_F(FrmIchiran, ClosingTheCaptureWindowLetsTheKeptFilesGo) {
    Frm_Save* save = world.save();
    ASSERT_NE(save, nullptr);
    save->show();
    for (const QString& a : addresses) save->Sub_リスト追加(a);
    save->Cmd_Ichiran->click();
    Frm_Ichiran* g = grid();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(waitUntil([g] { return g->pendingCount() == 0 && !g->working(); }, 20000));
    capture::BodyCache& cache = capture::BodyCache::shared();
    // Only the three pictures are checked as kept.
    for (const QString& a : addresses.mid(0, 3)) EXPECT_TRUE(cache.contains(a)) << a.toStdString();

    QPointer<Frm_Save> closed(save);
    save->close();
    // Waits for the deletion; the QPointer goes null only when the window is gone.
    ASSERT_TRUE(waitUntil([&] { return !closed; }, 5000)) << "the capture window stayed loaded";
    EXPECT_FALSE(g->isVisible()) << "the found-files window stayed open without its capture window";
    EXPECT_FALSE(g->working());
    // Closing empties the shared store in both memory and disk, and leaves the found-files window
    // with no entries.
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.memoryBytes() + cache.diskBytes(), 0);
    EXPECT_EQ(g->totalCount(), 0);

    // A new capture window with the same finds: every picture is fetched
    // once more and kept, and saving them asks the server for nothing further.
    save = world.save();
    ASSERT_NE(save, nullptr);
    save->show();
    for (const QString& a : addresses) save->Sub_リスト追加(a);
    save->Cmd_Ichiran->click();
    ASSERT_TRUE(waitUntil([g] { return g->pendingCount() == 0 && !g->working(); }, 20000));
    const QStringList names{"big.jpg", "small.png", "wide.png"};
    // Two requests each: one per opening, since the store was emptied between them.
    for (const QString& name : names) EXPECT_EQ(log.count("/g/" + name.toStdString()), 2) << name.toStdString();
    g->selectAddresses(addresses.mid(0, 3));
    g->Cmd_Add->click();
    QTemporaryDir target;
    save->Txt_Dir->setText(target.path() + "/");
    ScriptedResponder responder;  // the message at the end
    save->Cmd_Save->click();
    ASSERT_TRUE(waitUntil([&] { return QDir(target.path()).entryList(QDir::Files).size() == 3; }, 10000));
    const QList<QByteArray> bytes{big, small, wide};
    for (int i = 0; i < names.size(); ++i) {
        QFile saved(target.filePath(names[i]));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll() == bytes[i]) << names[i].toStdString();
        // Still two after saving, so the save took the bytes from the second fetch.
        EXPECT_EQ(log.count("/g/" + names[i].toStdString()), 2) << names[i].toStdString();
    }
}

// A file that arrived before the window closed stays kept for the save;
// a picture whose tile the close left without its small picture gets it on
// the next opening.
TEST_F(FrmIchiran, WhatArrivedBeforeACloseIsKeptAndFinishedNextTime) {
    Frm_Ichiran* g = grid();
    ASSERT_NE(g, nullptr);
    g->show();
    // The slow address comes first, so big, small and wide sit in rows 1 to 3 here but in rows 0
    // to 2 after the second load.
    QStringList list{server.qurl("/slow/pic.jpg")};
    list << addresses;
    g->load(list);
    const QStringList pictures = addresses.mid(0, 3);  // big.jpg, small.png, wide.png
    const auto arrived = [&] {
        for (int row = 1; row <= 3; ++row)
            if (g->entry(row).state != media::Entry::State::Done) return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(arrived, 10000));
    // Closed while the slow picture is still arriving.
    g->Cmd_Close->click();
    capture::BodyCache& cache = capture::BodyCache::shared();
    // The three pictures that arrived must still be kept after the close.
    EXPECT_TRUE(waitUntil([&] { return cache.contains(pictures[0]) && cache.contains(pictures[1]) && cache.contains(pictures[2]); }, 5000));

    g->show();
    g->load(addresses);
    ASSERT_TRUE(waitUntil([g] { return g->pendingCount() == 0 && !g->working(); }, 20000));
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(pictures[row].toStdString());
        EXPECT_FALSE(g->thumbnail(row).isNull());
        // At most two requests per picture: the first load and possibly one on the second opening.
        EXPECT_LE(log.count("/g/" + pictures[row].section('/', -1).toStdString()), 2);
    }
}

TEST_F(FrmIchiran, DoubleClickOpensAPictureInTheFullSizeViewer) {
    // A stand-in viewer with the file box the capture windows fill.
    QComboBox* files = nullptr;
    world.program.registerForm(QStringLiteral("Frm_IShow"), [&files](Program&) {
        auto* viewer = new QWidget;
        files = new QComboBox(viewer);
        files->setObjectName(QStringLiteral("Cbo_File"));
        return viewer;
    });
    Frm_Ichiran* g = loaded();
    ASSERT_NE(g, nullptr);
    const auto tileOf = [g](int row) { return g->Lst_Tiles->model()->index(row, 0); };

    // Sound, video and failed tiles open nothing.
    for (const int row : {3, 4, 6}) g->Lst_Tiles_DblClick(tileOf(row));
    EXPECT_EQ(world.program.loadedForm(QStringLiteral("Frm_IShow")), nullptr);

    g->Lst_Tiles_DblClick(tileOf(2));
    QWidget* viewer = world.program.loadedForm(QStringLiteral("Frm_IShow"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    ASSERT_NE(files, nullptr);
    // The viewer's file box gets every address, failed ones included, with the double-clicked one
    // current.
    EXPECT_EQ(files->count(), addresses.size());
    EXPECT_EQ(files->currentText(), addresses[2]);
}

TEST_F(FrmIchiran, ButtonBesideTheFullSizeButtonWithoutMovingIt) {
    Frm_Save* save = world.save();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->Cmd_Ichiran->text(), "一覧で選ぶ");
    // The full-size button keeps its fixed place, given in twips; the new button sits on the same
    // row to its right, inside the browser's right edge.
    EXPECT_EQ(save->Cmd_Maximg->geometry(), QRect(twips(6480), twips(4530), twips(2400), twips(420)));
    EXPECT_EQ(save->Cmd_Ichiran->y(), save->Cmd_Maximg->y());
    EXPECT_GT(save->Cmd_Ichiran->x(), save->Cmd_Maximg->geometry().right());
    EXPECT_LE(save->Cmd_Ichiran->geometry().right(), save->brwWebBrowser->geometry().right());
}

// Nine addresses are loaded with the slow one first. The window is closed once the slow request is
// logged; after that nothing may start, be taken in or be written, and no thumbnail store may be
// made.
TEST_F(FrmIchiran, ClosingStopsEveryTransferAndWritesNothing) {
    Frm_Ichiran* g = grid();
    ASSERT_NE(g, nullptr);
    g->show();
    // Snapshot of files under the current folder, compared at the end to show the close wrote
    // nothing.
    const QString here = QDir::currentPath();
    const QStringList before = filesUnder(here);
    QStringList list{server.qurl("/slow/pic.jpg")};
    list << addresses;
    g->load(list);
    // The slow picture is on its way (others may be done or running beside it).
    ASSERT_TRUE(waitUntil([this] { return log.count("/slow/pic.jpg") == 1; }, 5000));
    auto requests = [this] {
        int n = log.count("/slow/pic.jpg");
        for (const char* name : {"big.jpg", "small.png", "wide.png", "song.wav", "clip.avi", "spacer.gif",
                                 "missing.jpg"})
            n += log.count(std::string("/g/") + name);
        return n;
    };
    g->Cmd_Close->click();
    const int countedAtClose = requests();
    const int waitingAtClose = g->pendingCount();
    EXPECT_FALSE(g->isVisible());
    EXPECT_FALSE(g->working());
    EXPECT_GE(waitingAtClose, 1) << "the slow picture cannot have arrived";
    EXPECT_EQ(g->fetcher()->running(), 0) << "a transfer went on";
    // Requests already written when the window closed may still be on their
    // way into a busy server: at most one a connection to it.
    int askedBeforeClose = countedAtClose;
    // Polls until the request count holds still three times in a row, for at most 40 turns. For
    // example, counts 5 at close, then 6, 6, 6, 6 give settled 0, 1, 2, 3, which stops with one
    // late request.
    for (int settled = 0, turns = 0; settled < 3 && turns < 40; ++turns) {
        // A predicate that never holds makes waitUntil spend its full 50 ms.
        waitUntil([] { return false; }, 50);
        const int now = requests();
        settled = now == askedBeforeClose ? settled + 1 : 0;
        askedBeforeClose = now;
    }
    // Late arrivals are bounded by the per-host connection limit.
    EXPECT_LE(askedBeforeClose - countedAtClose, int(transfer::ConnectionLimits::kPerHost));
    waitUntil([] { return false; }, 300);  // time for anything still queued to start
    EXPECT_EQ(g->fetcher()->running(), 0);
    EXPECT_EQ(requests(), askedBeforeClose) << "a transfer started after the close";
    // Fewer than all nine requests were made, so the close really cut work short.
    EXPECT_LT(askedBeforeClose, int(list.size())) << "nothing was left to stop";
    EXPECT_EQ(g->pendingCount(), waitingAtClose) << "an answer was taken after the close";
    EXPECT_EQ(filesUnder(here), before) << "something was written";
    EXPECT_FALSE(QFileInfo::exists(thumbs::cacheRoot())) << "a thumbnail of a download was stored";
}

}  // namespace
