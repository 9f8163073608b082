// torimo-capture as scripts use it: help and version, usage errors, several
// start pages, address lists (-i FILE, -i -), -q and -v, and its messages in
// English and Japanese.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "capture_env.h"
#include "cli_options.h"
#include "torimo_version.h"

namespace {

// Locale names handed to runCli and, in the process tests below, put into LC_ALL. The expectations
// show English messages under C.UTF-8 and Japanese messages under ja_JP.UTF-8.
const char* const kEnglish = "C.UTF-8";
const char* const kJapanese = "ja_JP.UTF-8";

// Creates the parent folders first, so a fixture path such as "x/a.jpg" inside a fresh temporary
// folder can be written. Returns false if the file cannot be opened or if fewer bytes than given
// were written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Splits on '\n' and drops empty parts, so a trailing newline or a blank line adds no entry. For
// example "a\n\nb\n" gives {"a", "b"}. A '\r' is not removed.
QStringList lines(const QString& text) { return text.split('\n', Qt::SkipEmptyParts); }

// Every help form must exit with 0, put the whole help on standard output, and leave standard
// error empty. The "-h" after a URL operand shows that help is still honoured once operands have
// begun.
TEST(CaptureCliConventions, HelpOfEveryCommandGoesToStandardOutput) {
    const QList<std::pair<QStringList, QString>> cases = {
        {{"--help"}, "Usage: torimo-capture COMMAND"},
        {{"-h"}, "Usage: torimo-capture COMMAND"},
        {{"scan", "--help"}, "Usage: torimo-capture scan [OPTION]... [URL]..."},
        {{"scan", "http://h/", "-h"}, "Usage: torimo-capture scan [OPTION]... [URL]..."},
        {{"save", "--help"}, "Usage: torimo-capture save [OPTION]... DIR [URL]..."},
        {{"run", "-h"}, "Usage: torimo-capture run [OPTION]... FIRST LAST"},
    };
    for (const auto& [args, first] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // The empty second argument is the standard input given to the program. Each case names
        // its own locale for the message language.
        const CliRun r = runCli(args, {}, 60000, kEnglish);
        EXPECT_EQ(r.status, 0);
        // startsWith fixes the exact first line of the help. The "Exit status:" check below only
        // needs that section to appear somewhere.
        EXPECT_TRUE(r.out.startsWith(first)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Exit status:"));
        EXPECT_EQ(r.err, "");
    }
}

// TORIMO_VERSION is joined to the literal at compile time, so the test and the program read the
// version from the same build definition. The whole output, trailing newline included, must match.
TEST(CaptureCliConventions, VersionComesFromTheBuild) {
    for (const char* flag : {"--version", "-V"}) {
        const CliRun r = runCli({flag}, {}, 60000, kEnglish);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, QStringLiteral("torimo-capture (Torimo) " TORIMO_VERSION "\n"));
        EXPECT_EQ(r.err, "");
    }
}

// Usage errors: status 2, nothing on standard output, the problem named on
// standard error in the locale's language, and a pointer to --help.
TEST(CaptureCliConventions, UsageErrorsInBothLanguages) {
    // problem must be the entire first line of standard error. hint only has to appear somewhere
    // in standard error.
    struct Case {
        QStringList args;
        const char* locale;
        QString problem;
        QString hint;
    };
    // The same mistakes are checked in both languages. The English -Z message uses the "invalid
    // option -- 'Z'" form, while the Japanese one names the option as "-Z". The last case checks a
    // missing value for -i only under Japanese.
    const QList<Case> cases = {
        {{"scan", "http://h/", "--bogus"}, kEnglish, "torimo-capture: unrecognized option '--bogus'",
         "Try 'torimo-capture scan --help' for more information."},
        {{"scan", "http://h/", "--bogus"}, kJapanese, "torimo-capture: 知らないオプションです: --bogus",
         "詳しくは 'torimo-capture scan --help' を見てください。"},
        {{"save", "-Z", "DIR"}, kEnglish, "torimo-capture: invalid option -- 'Z'", "Try 'torimo-capture save --help'"},
        {{"save", "-Z", "DIR"}, kJapanese, "torimo-capture: 知らないオプションです: -Z", "使い方: torimo-capture コマンド"},
        {{"fetch"}, kEnglish, "torimo-capture: unknown command 'fetch'", "Try 'torimo-capture --help'"},
        {{"fetch"}, kJapanese, "torimo-capture: 知らないコマンドです: fetch", "詳しくは 'torimo-capture --help'"},
        {{"save"}, kEnglish, "torimo-capture: save needs the folder DIR", "Usage: torimo-capture COMMAND"},
        {{"save"}, kJapanese, "torimo-capture: save には保存先フォルダ DIR を指定してください", "使い方:"},
        {{"scan", "-i"}, kJapanese, "torimo-capture: オプション -i には値が必要です", "使い方:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.args.join(' ') + " in " + c.locale).toStdString());
        const CliRun r = runCli(c.args, {}, 60000, c.locale);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Appending "\n" makes the problem the whole first line, so a longer message that merely
        // starts with it does not pass.
        EXPECT_TRUE(r.err.startsWith(c.problem + "\n")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.hint)) << r.err.toStdString();
    }
}

// Under the Japanese locale the help text is translated, but option names such as --address-names
// stay as they are.
TEST(CaptureCliConventions, HelpInJapaneseUnderAJapaneseLocale) {
    const CliRun r = runCli({"save", "--help"}, {}, 60000, kJapanese);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("使い方: torimo-capture save [オプション]... DIR [URL]...")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("--address-names"));
    EXPECT_TRUE(r.out.contains("終了コード:"));
}

// Results that cannot be written (a full disk here) are a failure, not
// a success with the output lost.
TEST(CaptureCliConventions, UnwritableStandardOutputFails) {
    QTemporaryDir dir;
    // A page with one picture, so that scan has at least one result line to write.
    ASSERT_TRUE(writeFile(dir.filePath("page.html"), "<html><body><img src=\"a.jpg\"></body></html>"));
    // One case for each command, plus --version and help. Together they exercise every path that
    // writes to standard output.
    const QList<QStringList> cases = {
        {"run", "http://h/a001.jpg", "http://h/a050.jpg"},
        {"scan", dir.filePath("page.html")},
        {"save", dir.filePath("out"), "torimo://home/images/umi.gif", "torimo://home/images/fuji.jpg"},
        {"--version"},
        {"save", "--help"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // QProcess is used directly instead of runCli because standard output has to be redirected
        // to /dev/full. That device accepts the open but fails every write with "No space left on
        // device".
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", kEnglish);
        p.setProcessEnvironment(env);
        p.setStandardOutputFile("/dev/full");
        p.start(QStringLiteral(TORIMO_CAPTURE_EXE), args);
        // ASSERT inside the loop: a run that does not finish in time ends the whole test instead
        // of moving on to the next case.
        ASSERT_TRUE(p.waitForFinished(60000));
        // NormalExit means the program ended by itself with status 1, not by a crash or a signal.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains("torimo-capture: cannot write to standard output: No space left on device"))
            << err.toStdString();
        // The failure must be reported only as a write error, with no "interrupted" message added.
        EXPECT_FALSE(err.contains("interrupted")) << err.toStdString();
    }
    // The save stopped after the first file: its result line could not be given.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList{"umi.gif"});
}

// Two small pages in one folder that share a picture.
class CaptureCliScanPages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(writeFile(dir.filePath("one.html"), "<html><body><img src=\"a.jpg\"><img src=\"shared.gif\"></body></html>"));
        ASSERT_TRUE(writeFile(dir.filePath("two.html"), "<html><body><img src=\"shared.gif\"><img src=\"b.jpg\"></body></html>"));
        base = "file://" + dir.path() + "/";
    }
    QTemporaryDir dir;
    QString base;
};

TEST_F(CaptureCliScanPages, SeveralStartPagesPrintEachAddressOnce) {
    const CliRun r = runCli({"scan", dir.filePath("one.html"), dir.filePath("two.html")}, {}, 60000, kEnglish);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out), (QStringList{base + "a.jpg", base + "shared.gif", base + "b.jpg"}));
    // Not a terminal: no progress, only the summary.
    EXPECT_EQ(lines(r.err), QStringList{"2 page(s) scanned, 3 address(es) found"});
}

// The list holds, in order: a comment, an empty line, two.html ending in CRLF, a line of spaces,
// and one.html behind an indented "#". Only two.html is scanned, so the CR is trimmed and an
// indented "#" still starts a comment.
TEST_F(CaptureCliScanPages, AddressListFromStandardInputSkipsBlanksAndComments) {
    const QByteArray list = "# pages to scan\n\n" + dir.filePath("two.html").toUtf8() + "\r\n   \n  # " +
                            dir.filePath("one.html").toUtf8() + "\n";
    // "-i -" reads the list from the standard input given as the second argument.
    const CliRun r = runCli({"scan", "-i", "-"}, list, 60000, kEnglish);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out), (QStringList{base + "shared.gif", base + "b.jpg"}));
}

// --input-file stands before the one.html operand, yet one.html's addresses come first. This shows
// that order is fixed by kind, not by position on the command line.
TEST_F(CaptureCliScanPages, CommandLineUrlsComeBeforeTheListFile) {
    ASSERT_TRUE(writeFile(dir.filePath("list.txt"), dir.filePath("two.html").toUtf8() + "\n"));
    const CliRun r = runCli({"scan", "--input-file=" + dir.filePath("list.txt"), dir.filePath("one.html")}, {}, 60000, kEnglish);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out), (QStringList{base + "a.jpg", base + "shared.gif", base + "b.jpg"}));
}

// A missing page fails the run with status 1, but addresses already found on one.html are still
// printed. A missing list prints nothing and names the path. A list holding only a comment leaves
// nothing to scan, which is also status 1.
TEST_F(CaptureCliScanPages, AMissingPageOrListFails) {
    const CliRun missingPage = runCli({"scan", dir.filePath("one.html"), base + "none.html"}, {}, 60000, kEnglish);
    EXPECT_EQ(missingPage.status, 1);
    EXPECT_EQ(lines(missingPage.out), (QStringList{base + "a.jpg", base + "shared.gif"}));

    const CliRun missingList = runCli({"scan", "-i", dir.filePath("none.txt")}, {}, 60000, kEnglish);
    EXPECT_EQ(missingList.status, 1);
    EXPECT_EQ(missingList.out, "");
    EXPECT_TRUE(missingList.err.startsWith("torimo-capture: cannot read " + dir.filePath("none.txt")))
        << missingList.err.toStdString();

    ASSERT_TRUE(writeFile(dir.filePath("empty.txt"), "# nothing yet\n"));
    const CliRun emptyList = runCli({"scan", "-i", dir.filePath("empty.txt")}, {}, 60000, kEnglish);
    EXPECT_EQ(emptyList.status, 1);
    EXPECT_EQ(emptyList.err, "torimo-capture: no address to scan\n");
}

// The server shares the site folder under /site. The two pictures sit in different subfolders but
// are saved under their last path part into the flat target folder.
class CaptureCliSaveList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.isValid() && target.isValid());
        ASSERT_TRUE(writeFile(site.filePath("x/a.jpg"), QByteArray(3000, 'a')));
        ASSERT_TRUE(writeFile(site.filePath("y/b.jpg"), QByteArray(4000, 'b')));
        server.serveDir(site.path().toStdString(), "/site");
        server.start();
    }
    // Server address for a path below /site/. For example, "x/a.jpg" maps to the file
    // site/x/a.jpg.
    QString url(const char* path) { return server.qurl(std::string("/site/") + path); }
    // Only regular files directly in target, sorted by name, so the comparisons do not depend on
    // save order.
    QStringList saved() { return QDir(target.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir site;
    QTemporaryDir target;
    TestHttpServer server;
};

// Each result line is "OK", source address and saved path, separated by tabs. The command-line
// address a.jpg comes before b.jpg from the list, even though -i was given first.
TEST_F(CaptureCliSaveList, ListFileAfterTheCommandLineUrls) {
    ASSERT_TRUE(writeFile(site.filePath("list.txt"), "# two pictures\n" + url("y/b.jpg").toUtf8() + "\n\n"));
    const CliRun r = runCli({"save", "-i", site.filePath("list.txt"), target.path(), url("x/a.jpg")}, {}, 60000, kEnglish);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList out = lines(r.out);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out.at(0), "OK\t" + url("x/a.jpg") + "\t" + target.path() + "/a.jpg");
    EXPECT_EQ(out.at(1), "OK\t" + url("y/b.jpg") + "\t" + target.path() + "/b.jpg");
    EXPECT_EQ(saved(), (QStringList{"a.jpg", "b.jpg"}));
}

// b.jpg sits behind a "#" with no space, so only a.jpg is active. Both forms, the explicit "-i -"
// and save with only DIR, must read standard input as the list and save exactly that one file.
TEST_F(CaptureCliSaveList, StandardInputListSkipsComments) {
    const QByteArray input = "# from a scan\n" + url("x/a.jpg").toUtf8() + "\n#" + url("y/b.jpg").toUtf8() + "\n";
    for (const QStringList& args : QList<QStringList>{{"save", target.path(), "-i", "-"}, {"save", target.path()}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // This removes the target folder itself. A saved a.jpg afterwards shows that save created
        // the folder again.
        QDir(target.path()).removeRecursively();
        const CliRun r = runCli(args, input, 60000, kEnglish);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(lines(r.out).size(), 1);
        EXPECT_EQ(saved(), QStringList{"a.jpg"});
    }
}

// What reaches standard error (not a terminal here) at each verbosity;
// standard output is the same in all three.
TEST_F(CaptureCliSaveList, QuietAndVerbose) {
    // The server address used as the failing download. The NG line checked below confirms that it
    // fails.
    const QString missing = server.qurl("/status/404");
    struct Case {
        QStringList flags;
        QStringList err;
    };
    // By default only the summary is written. -q and --quiet write nothing. -v writes a "saving
    // (n/total)" line per address before the summary. Status 1 and the two result lines stay the
    // same in every case.
    const QList<Case> cases = {
        {{}, {"1 file(s) could not be saved."}},
        {{"-q"}, {}},
        {{"--quiet"}, {}},
        {{"-v"}, {"saving (1/2): " + url("x/a.jpg"), "saving (2/2): " + missing, "1 file(s) could not be saved."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.join(' ').toStdString());
        QDir(target.path()).removeRecursively();
        // The flags go after the URLs, relying on options being accepted anywhere after the
        // command.
        const CliRun r = runCli(QStringList{"save", target.path(), url("x/a.jpg"), missing} + c.flags, {}, 60000, kEnglish);
        EXPECT_EQ(r.status, 1);
        const QStringList out = lines(r.out);
        ASSERT_EQ(out.size(), 2);
        EXPECT_TRUE(out.at(0).startsWith("OK\t"));
        EXPECT_TRUE(out.at(1).startsWith("NG\t" + missing + "\t"));
        EXPECT_EQ(lines(r.err), c.err);
    }
}

TEST_F(CaptureCliSaveList, SummaryInJapanese) {
    const CliRun r = runCli({"save", target.path(), server.qurl("/status/404")}, {}, 60000, kJapanese);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), QStringList{"取り込めなかったファイルが 1 件あります。"});
}

// On a terminal the progress bar is drawn on standard error; standard
// output, here a file, still holds only the result lines.
TEST_F(CaptureCliSaveList, ProgressOnlyOnATerminalNeverInStandardOutput) {
    const QString outFile = site.filePath("out.txt");
    // The shell redirect sends the program's standard output to outFile, while standard error
    // stays on the terminal that script provides. The paths are single-quoted for the shell.
    const QString command = QStringLiteral("'%1' save '%2' '%3' > '%4'")
                                .arg(QStringLiteral(TORIMO_CAPTURE_EXE), target.path(), url("x/a.jpg"), outFile);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", kEnglish);
    p.setProcessEnvironment(env);
    // script(1) gives the command a terminal and copies what it shows.
    p.start("script", {"-qec", command, "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    // script is run with -e, so this is the exit status of torimo-capture itself.
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray terminal = p.readAllStandardOutput();
    // "\r\033[K" returns to the start of the line and erases it before the bar's "[" is drawn, so
    // the bar is redrawn in place.
    EXPECT_TRUE(terminal.contains("\r\033[K[")) << terminal.toStdString();
    EXPECT_TRUE(terminal.contains("saving (1/1): ")) << terminal.toStdString();
    QFile out(outFile);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The redirected file holds exactly one result line and none of the progress output.
    EXPECT_EQ(out.readAll(), ("OK\t" + url("x/a.jpg") + "\t" + target.path() + "/a.jpg\n").toUtf8());
}

}  // namespace
