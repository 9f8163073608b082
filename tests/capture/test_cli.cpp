// torimo-capture run as a real process: usage errors, save with its exit
// statuses, names and no overwrite. (scan is compared with the window in
// test_scanner_e2e.cpp.)
#include <gtest/gtest.h>

#include "numbered_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "capture_env.h"
#include "gui.h"
#include "print_qt.h"

namespace {

// The "<missing>" marker makes an absent file compare unequal to any expected body, even an empty
// one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden files are listed too, so the tool's ".torimo-" temporary files show up; sorting by name
// keeps list comparisons stable.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Each case has a missing, unknown or misplaced argument; all must exit with 2, print the usage
// text to standard error and nothing to standard output.
TEST(CaptureCli, UsageErrorsExitWith2) {
    const QList<QStringList> cases = {
        {},
        {"fetch", "http://h/"},
        {"scan"},
        {"scan", "http://a/", "--bogus"},
        {"scan", "-i"},
        {"save"},
        {"save", "--address-names"},
        {"save", "/tmp", "--bogus", "http://h/a.gif"},
        {"run"},
        {"run", "http://h/a001.jpg"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, 2);
        // runCli sets LC_ALL to ja_JP.UTF-8 by default, so the usage text is matched in Japanese.
        EXPECT_TRUE(r.err.contains("使い方")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(CaptureCli, ScanTakesAPageFileByItsPath) {
    const CliRun r = runCli({"scan", captureFixture("worked/photo/index.html")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QString folder = "file://" + captureFixture("worked/photo/");
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{folder + "pic/a.JPG", folder + "bg.gif", folder + "b.gif"}));
}

TEST(CaptureCli, RunPrintsTheNumberedRun) {
    // Two ends of a numbered run expand to every address between them, keeping the three-digit
    // zero padding: the tenth line is a010.
    const CliRun r = runCli({"run", "http://h/aaa/a001.jpg", "http://h/aaa/a050.jpg"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 50);
    EXPECT_EQ(lines.first(), "http://h/aaa/a001.jpg");
    EXPECT_EQ(lines.at(9), "http://h/aaa/a010.jpg");
    EXPECT_EQ(lines.last(), "http://h/aaa/a050.jpg");
    // The command line and numberedRunForCommandLine must give the same list.
    EXPECT_EQ(lines, numberedRunForCommandLine("http://h/aaa/a001.jpg", "http://h/aaa/a050.jpg").addresses);
}

TEST(CaptureCli, SavesTheHomeSitePicturesWithoutANetwork) {
    QTemporaryDir target;
    const CliRun r = runCli({"save", target.path(), "torimo://home/images/umi.gif", "torimo://home/images/none.gif"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();  // the second one does not exist
    EXPECT_EQ(filesIn(target.path()), QStringList{"umi.gif"});
    QFile f(target.filePath("umi.gif"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("GIF89a"));
}

// Serves five 70000-byte files from a temporary folder under /site, keeping each one's bytes in
// served for comparison with what the tool writes.
class CaptureCliSave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.isValid() && target.isValid());
        for (const char* path : {"x/a.jpg", "y/a.jpg", "img/photo/a.jpg", "ab/cd/e.jpg", "写真/夏 1.jpg"}) {
            QByteArray bytes(70000, Qt::Uninitialized);
            for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + int(strlen(path))) & 0xff);
            const QString file = site.path() + "/" + QString::fromUtf8(path);
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            served.insert(QString::fromUtf8(path), bytes);
        }
        server.serveDir(site.path().toStdString(), "/site");
        server.start();
    }
    QString url(const char* path) { return server.qurl(std::string("/site/") + path); }

    QTemporaryDir site;
    QTemporaryDir target;
    QHash<QString, QByteArray> served;
    // Declared last, the server is destroyed first, before the folders it serves from are removed.
    TestHttpServer server;
};

TEST_F(CaptureCliSave, AllWrittenExitsWith0) {
    const QString dir = target.path() + "/out";  // made by the tool
    // The same address given twice and a second a.jpg from another folder take the names a(1).jpg
    // and a(2).jpg instead of overwriting a.jpg; the output folder does not exist beforehand.
    const CliRun r = runCli({"save", dir, url("x/a.jpg"), url("y/a.jpg"), url("x/a.jpg")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(filesIn(dir), (QStringList{"a(1).jpg", "a(2).jpg", "a.jpg"}));
    EXPECT_EQ(readAll(dir + "/a.jpg"), served["x/a.jpg"]);
    EXPECT_EQ(readAll(dir + "/a(1).jpg"), served["y/a.jpg"]);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Each result line is the status, the address and the written path, separated by tabs.
    EXPECT_EQ(lines.at(1), "OK\t" + url("y/a.jpg") + "\t" + dir + "/a(1).jpg");
}

TEST_F(CaptureCliSave, RawJapaneseAndBlanksInTheAddress) {
    // With --address-names, "/site/写真/夏 1.jpg" becomes "site_写真_夏 1.jpg": slashes turn into
    // underscores while the Japanese and the blank stay as they are.
    const CliRun r = runCli({"save", target.path(), url("写真/夏 1.jpg"), "--address-names"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(filesIn(target.path()), QStringList{"site_写真_夏 1.jpg"});
    EXPECT_EQ(readAll(target.path() + "/site_写真_夏 1.jpg"), served["写真/夏 1.jpg"]);
}

TEST_F(CaptureCliSave, AnyFailureExitsWith1AndNothingIsOverwritten) {
    QFile old(target.path() + "/a.jpg");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("precious");
    old.close();
    // Failures of four kinds: an HTTP 404, a broken answer, a missing local file and a scheme that
    // is not fetched.
    const CliRun r = runCli({"save", target.path(), url("x/a.jpg"), server.qurl("/status/404"),
                             server.qurl("/broken"), "file:///no/such/file.gif", "mailto:someone"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(filesIn(target.path()), (QStringList{"a(1).jpg", "a.jpg"}));
    // The file already there keeps its contents; the downloaded one takes a(1).jpg.
    EXPECT_EQ(readAll(target.path() + "/a.jpg"), "precious");
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines.at(0).startsWith("OK\t"));
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(lines.at(i).startsWith("NG\t")) << lines.at(i).toStdString();
    EXPECT_TRUE(lines.at(1).contains("404"));
    EXPECT_TRUE(r.err.contains("取り込めなかったファイルが 4 件あります。"));
}

TEST_F(CaptureCliSave, AddressesFromStandardInputWithAddressNames) {
    // A blank line and a CRLF line end on standard input must not yield extra or damaged
    // addresses.
    const QByteArray input = (url("img/photo/a.jpg") + "\n\n" + url("ab/cd/e.jpg") + "\r\n").toUtf8();
    const CliRun r = runCli({"save", target.path(), "--address-names"}, input);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(filesIn(target.path()), (QStringList{"ab_cd_e.jpg", "photo_a.jpg"}));
    EXPECT_EQ(readAll(target.path() + "/photo_a.jpg"), served["img/photo/a.jpg"]);
}

TEST_F(CaptureCliSave, FolderThatCannotBeMadeFails) {
    // Neither level of the folder exists; the tool fails and creates neither of them.
    const CliRun r = runCli({"save", target.path() + "/no/such", url("x/a.jpg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(QFileInfo::exists(target.path() + "/no"));
}

TEST_F(CaptureCliSave, InterruptedDownloadLeavesNoPartialFile) {
    QProcess p;
    p.start(QStringLiteral(TORIMO_CAPTURE_EXE),
            {"save", target.path(), server.qurl("/slow?bytes=100000&ms=10"), url("x/a.jpg")});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Wait until the download has begun into its hidden temporary file.
    ASSERT_TRUE(waitUntil([&] { return !filesIn(target.path()).isEmpty(); }, 20000));
    EXPECT_TRUE(filesIn(target.path()).first().startsWith(".torimo-"));
    // On Unix terminate sends SIGTERM; the tool must then remove its temporary file, report NG and
    // exit with 1.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(filesIn(target.path()).isEmpty());
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith("NG\t")) << out.toStdString();
    // The next entry runs beside it, but after the interrupt it is not saved.
    EXPECT_FALSE(out.contains("OK\t")) << out.toStdString();
}

}  // namespace
