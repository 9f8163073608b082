// torimo-capture's details and save conditions, against a small site, and
// the same site in the found-files window: the same entries either way.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>

#include "capture_env.h"
#include "frm_ichiran.h"
#include "gui.h"
#include "media_fixture.h"

namespace {

// Unlike a helper that creates folders first, this one creates none: every fixture file here lies
// directly in the site folder.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file gives "<missing>" instead of empty bytes, so a comparison against expected
// contents fails and shows the marker.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The site is served under /s, with index.html linking the six names. world provides the
// found-files window, and out is an empty folder that must stay empty in the usage-error test.
class CliDetails : public ::testing::Test {
protected:
    TestHttpServer server;
    QTemporaryDir site;
    QTemporaryDir out;
    CaptureWorld world;

    // What the scanner finds on the page, in its order: the src= walk, then href=.
    const QStringList names{"big.jpg", "spacer.gif", "wide.jpg", "missing.jpg", "song.mp3", "clip.mpg"};
    // The bytes written for each name. missing.jpg has no entry, so no file exists for it and
    // fetching it fails (the details test expects "HTTP 404").
    QHash<QString, QByteArray> files;

    void SetUp() override {
        // A constant-rate MP3 of 1 s: 128 kbit/s is 16000 bytes a second.
        QByteArray mp3 = mediafixture::mp3Frame(false);
        mp3 += QByteArray(16000 - mp3.size(), 0);
        files = {{"big.jpg", mediafixture::noisy(320, 240, "jpg")},
                 {"spacer.gif", mediafixture::spacerGif()},
                 {"wide.jpg", mediafixture::encoded(600, 80, "jpg")},
                 {"song.mp3", mp3},
                 {"clip.mpg", mediafixture::be32(0x000001BA) + QByteArray(3000, 0)}};
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            ASSERT_TRUE(writeFile(site.filePath(it.key()), it.value()));
        // Pictures become <img src> elements and everything else becomes <a href>, matching the
        // order described in the comment on names.
        QByteArray page = "<html><body>\n";
        for (const QString& n : names) {
            const bool picture = n.endsWith(".jpg") || n.endsWith(".gif");
            page += (picture ? "<img src=\"" : "<a href=\"") + n.toUtf8() + "\">" + (picture ? "" : "x</a>") + "\n";
        }
        page += "</body></html>\n";
        ASSERT_TRUE(writeFile(site.filePath("index.html"), page));
        server.serveDir(site.path().toStdString(), "/s");
        server.start();
    }
    QString url(const QString& name) const { return server.qurl("/s/" + name.toStdString()); }
    QStringList allUrls() const {
        QStringList out;
        for (const QString& n : names) out << url(n);
        return out;
    }
};

// The columns are address, size, width, height, type and the page it was found on, separated by
// tabs. missing.jpg has all number columns empty but is still typed image. Audio and video have a
// size but no dimensions.
TEST_F(CliDetails, ScanDetailsPrintsSizeDimensionsTypeAndPage) {
    const CliRun r = runCli({"scan", "--details", url("index.html")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QString page = url("index.html");
    const auto size = [this](const char* n) { return QString::number(files.value(n).size()); };
    const QStringList expected = {
        url("big.jpg") + "\t" + size("big.jpg") + "\t320\t240\timage\t" + page,
        url("spacer.gif") + "\t43\t1\t1\timage\t" + page,
        url("wide.jpg") + "\t" + size("wide.jpg") + "\t600\t80\timage\t" + page,
        url("missing.jpg") + "\t\t\t\timage\t" + page,
        url("song.mp3") + "\t16000\t\t\taudio\t" + page,
        url("clip.mpg") + "\t3004\t\t\tvideo\t" + page,
    };
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), expected);
    EXPECT_TRUE(r.err.contains("HTTP 404")) << r.err.toStdString();

    // Without --details only the addresses, as before.
    const CliRun plain = runCli({"scan", url("index.html")});
    // allUrls follows names, so plain output must keep the same order as the details output.
    EXPECT_EQ(plain.out.split('\n', Qt::SkipEmptyParts), allUrls());
}

// The window loads every address, and the test waits until nothing is pending. Each case resets
// all filters, sets one condition in the window and the matching option on the command line, and
// requires the saved set to equal what the window shows.
TEST_F(CliDetails, SaveConditionsSkipWhatTheWindowHides) {
    Frm_Ichiran* g = world.program.formAs<Frm_Ichiran>(QStringLiteral("Frm_Ichiran"));
    ASSERT_NE(g, nullptr);
    g->load(allUrls());
    ASSERT_TRUE(waitUntil([g] { return g->pendingCount() == 0 && !g->working(); }, 20000));

    const struct {
        const char* what;
        QStringList args;
        std::function<void()> set;
    } cases[] = {
        {"pictures", {"--type", "image"}, [g] { g->Chk_Audio->setChecked(false); g->Chk_Video->setChecked(false); }},
        {"sound and video", {"--type", "audio,video"}, [g] { g->Chk_Image->setChecked(false); }},
        {"at least 100 wide", {"--min-width", "100"}, [g] { g->Txt_MinWidth->setText("100"); }},
        {"at least 100 high", {"--min-height", "100"}, [g] { g->Txt_MinHeight->setText("100"); }},
        {"at least 10 KB", {"--min-size", "10KB"}, [g] { g->Txt_MinSize->setText("10KB"); }},
        {"at most 3 KB", {"--max-size", "3KB"}, [g] { g->Txt_MaxSize->setText("3KB"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (QCheckBox* b : {g->Chk_Image, g->Chk_Audio, g->Chk_Video}) b->setChecked(true);
        for (QLineEdit* t : {g->Txt_MinWidth, g->Txt_MinHeight, g->Txt_MinSize, g->Txt_MaxSize}) t->clear();
        g->Chk_Failed->setChecked(true);  // the command line reports failures apart
        c.set();
        const QStringList shown = g->shownAddresses();
        // Five files can be fetched. Fewer than five shown proves that the condition hides at
        // least one of them.
        ASSERT_FALSE(shown.isEmpty());
        ASSERT_LT(shown.size(), 5) << "the condition leaves out nothing";

        QTemporaryDir folder;
        const CliRun r = runCli(QStringList{"save", folder.path()} + c.args + allUrls());
        EXPECT_EQ(r.status, 1) << "the 404 is a failure";
        QStringList saved, skipped, failed;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split('\t');
            (f[0] == "OK" ? saved : f[0] == "SKIP" ? skipped : failed) << f.value(1);
        }
        EXPECT_EQ(saved, shown);
        EXPECT_EQ(failed, QStringList{url("missing.jpg")});
        // Each of the five existing files is either saved or skipped. Only missing.jpg fails.
        EXPECT_EQ(saved.size() + skipped.size(), 5);
        // The summary on standard error must give the skipped count, for example 3 when three
        // lines said SKIP.
        EXPECT_TRUE(r.err.contains(QStringLiteral("条件に合わないファイルが %1 件").arg(skipped.size())))
            << r.err.toStdString();
        for (const QString& a : saved) {
            const QString name = a.section('/', -1);
            EXPECT_EQ(readAll(folder.filePath(name)), files.value(name)) << name.toStdString();
        }
        // Hidden files are included in the count, so the folder holds exactly the saved files and
        // nothing else.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), saved.size());
    }
}

// Malformed values, negative numbers, a size written with a space, an empty value and a missing
// value all stop the run with status 2 before anything is saved.
TEST_F(CliDetails, BadConditionsAreUsageErrors) {
    const QList<QStringList> cases = {
        {"--type", "picture"}, {"--min-width", "-3"}, {"--min-width", "wide"},
        {"--min-size", "12 KiB"}, {"--max-size", ""},  {"--type"},
    };
    for (const QStringList& c : cases) {
        SCOPED_TRACE(c.join(' ').toStdString());
        const CliRun r = runCli(QStringList{"save", out.path()} + c + QStringList{url("big.jpg")});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains("使い方")) << r.err.toStdString();
        EXPECT_TRUE(QDir(out.path()).isEmpty());
    }
}

}  // namespace
