// torimo-capture against hostile servers: a page that links to a
// compression bomb and to a page that never ends. The scan gives up on each
// at its limit with a reason line, goes on with the other pages, and its
// memory stays bounded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "scan_rules.h"

#include "capture_env.h"
#include "peak_memory.h"
#include "print_qt.h"

namespace {

// The largest peak resident size (KiB) of any child process waited for so
// far; each test runs in its own process, so these are this test's children.
long childrenPeakKib() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}

TEST(CaptureCliHostile, ScanSkipsPagesPastTheirLimitsInBoundedMemory) {
    TestHttpServer server;
    server.server().Get("/start.html", [&server](const httplib::Request&, httplib::Response& res) {
        const std::string at = server.url("");
        res.set_content(
            "<html><body><img src=\"top.jpg\">\n"
            "<a href=\"" + at + "/bomb?enc=gzip&as=page.html\">bomb</a>\n"
            "<a href=\"" + at + "/bomb?enc=br&as=page.html\">brotli bomb</a>\n"
            "<a href=\"" + at + "/endless?as=page.html\">endless</a>\n"
            "<a href=\"" + at + "/fine.html\">fine</a>\n"
            "</body></html>\n",
            "text/html");
    });
    server.server().Get("/fine.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><img src=\"after.jpg\"></body></html>", "text/html");
    });
    server.start();

    const CliRun r = runCli({"scan", server.qurl("/start.html")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{server.qurl("/top.jpg"), server.qurl("/after.jpg")}));
    // One reason line per page given up.
    const QString tooLarge = QString::fromUtf8("ページが大きすぎます（32 MB を超えました）");
    EXPECT_EQ(r.err.count(tooLarge), 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(server.qurl("/endless?as=page.html"))) << r.err.toStdString();
    const long peak = childrenPeakKib();
    EXPECT_GT(peak, 0);
    if (kPeakMemoryMeaningful) {
        EXPECT_LT(peak, 160 * 1024) << "peak " << peak << " KiB";
    }
}

TEST(CaptureCliHostile, ScanOfABombStartPageFailsWithAReason) {
    TestHttpServer server;
    server.start();
    for (const char* path : {"/bomb?enc=deflate", "/endless"}) {
        const CliRun r = runCli({"scan", server.qurl(path)});
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_TRUE(r.out.isEmpty()) << path;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8("取得できません: %1（ページが大きすぎます（32 MB を超えました））")
                                       .arg(server.qurl(path))))
            << r.err.toStdString();
    }
    if (kPeakMemoryMeaningful) {
        EXPECT_LT(childrenPeakKib(), 160 * 1024);
    }
}

// A page hides a local address behind a line feed, and escape sequences in
// its names; a list fed to save names a local file. The scan prints no line
// with a control character, and save copies no local file unless told to.
TEST(CaptureCliHostile, NoControlCharactersOutAndNoLocalFileCopied) {
    TestHttpServer server;
    server.start();
    const CliRun scan = runCli({"scan", server.qurl("/controls.html")});
    EXPECT_EQ(scan.status, 0) << scan.err.toStdString();
    EXPECT_EQ(scan.out.split('\n', Qt::SkipEmptyParts), QStringList{server.qurl("/plain.jpg")});
    EXPECT_FALSE(scan::hasControlCharacter(QString(scan.out).remove('\n')));
    EXPECT_FALSE(scan::hasControlCharacter(QString(scan.err).remove('\n')));

    QTemporaryDir home, target;
    const QString secret = home.filePath("private.jpg");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("secret bytes");
    }
    const QByteArray remote = QByteArray::fromStdString(server.url("/x"));
    const QByteArray list = "file://" + secret.toUtf8() + "\n" +
                            "FILE://" + secret.mid(1).toUtf8() + "\n" +
                            remote + "\x1b[2J" + "\n" +
                            remote + QByteArray("\0", 1) + "file://" + secret.toUtf8() + "\n";
    const struct {
        QStringList flags;
        int saved;
    } cases[] = {{{}, 0}, {{"--allow-file"}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags.join(' ').toStdString());
        QDir(target.path()).removeRecursively();
        QDir().mkpath(target.path());
        const CliRun save = runCli(QStringList{"save", target.path()} + c.flags, list);
        EXPECT_EQ(save.status, 1);
        const QStringList lines = save.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4) << save.out.toStdString();
        EXPECT_EQ(lines.filter(QRegularExpression("^OK\t")).size(), c.saved);
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), c.saved);
        // Tabs only between the three fields of a line.
        for (const QString& line : lines) {
            EXPECT_EQ(line.split('\t').size(), 3) << line.toStdString();
            EXPECT_FALSE(scan::hasControlCharacter(QString(line).remove('\t'))) << line.toStdString();
        }
        EXPECT_FALSE(scan::hasControlCharacter(QString(save.err).remove('\n')));
        EXPECT_EQ(lines.filter(QString::fromUtf8("制御文字を含むアドレスは保存しません")).size(), 2);
    }
}

}  // namespace
