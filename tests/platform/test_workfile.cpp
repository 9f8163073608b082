// Working files: cp932 text with CR LF lines, byte-compatible with the files
// the Windows program wrote, and never left half-written.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <functional>

#include "gui.h"
#include "workfile.h"

// Readable failure output for Qt strings.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Google Test uses these PrintTo overloads to show Qt values in failure messages instead of raw
// bytes.
static void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{";
    for (const QString& s : l) *os << " \"" << s.toStdString() << "\"";
    *os << " }";
}
// Only the first 200 bytes are printed as spaced hex, so a failure on a large file stays short.
static void PrintTo(const QByteArray& b, std::ostream* os) { *os << b.left(200).toHex(' ').toStdString(); }

namespace {

// "<missing>" stands in for a file that cannot be opened, so such a file compares unequal to the
// bytes a test expects.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// True only when the file opens and every byte is written.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Runs body in a child process and returns its wait status. The child leaves
// with _exit so it never runs the parent's exit handlers.
int runInChild(const std::function<int()>& body) {
    // In the child, fork returns 0 and the body's return value becomes the exit code. The parent
    // waits and returns the raw wait status, which callers decode with WIFEXITED and WEXITSTATUS.
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace

// ---------------------------------------------------------------- cp932 text

struct Cp932Case {
    const char* text;   // UTF-8
    const char* bytes;  // expected cp932 bytes
};

// Prints the expected bytes as hex, or "empty" for the empty case, so each parameter has a
// readable name.
static void PrintTo(const Cp932Case& c, std::ostream* os) {
    *os << (*c.bytes ? QByteArray(c.bytes).toHex().toStdString() : std::string("empty"));
}

class Cp932RoundTrip : public ::testing::TestWithParam<Cp932Case> {};

// Checks both directions. The comparison uses spaced hex strings so that a mismatch shows which
// byte differs.
TEST_P(Cp932RoundTrip, EncodesAndDecodesBack) {
    const QString text = QString::fromUtf8(GetParam().text);
    const QByteArray expected(GetParam().bytes);
    EXPECT_EQ(toCp932(text).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(fromCp932(expected), text);
}

// The "ソフト" case matters because its second byte is 0x5C. A conversion that treats that byte on
// its own as a backslash would change the text. Each half-width katakana character here is a
// single byte, so four characters give four bytes.
INSTANTIATE_TEST_SUITE_P(
    Japanese, Cp932RoundTrip,
    ::testing::Values(Cp932Case{"abc", "abc"},
                      Cp932Case{"ニュース速報", "\x83\x6a\x83\x85\x81\x5b\x83\x58\x91\xac\x95\xf1"},
                      // trail byte 0x5C, the backslash
                      Cp932Case{"ソフト", "\x83\x5c\x83\x74\x83\x67"},
                      Cp932Case{"写真館　第１集", "\x8e\xca\x90\x5e\x8a\xd9\x81\x40\x91\xe6\x82\x50\x8f\x57"},
                      Cp932Case{"ｶﾀｶﾅ", "\xb6\xc0\xb6\xc5"},
                      Cp932Case{"①～", "\x87\x40\x81\x60"},
                      Cp932Case{"", ""}));

struct UnmappableCase {
    const char* text;
    const char* bytes;
};

static void PrintTo(const UnmappableCase& c, std::ostream* os) { *os << QByteArray(c.bytes).toHex().toStdString(); }

class Cp932Unmappable : public ::testing::TestWithParam<UnmappableCase> {};

// Each character with no cp932 form becomes one '?'. A surrogate pair counts as one character, so
// "猫\U0001F431と犬" gives 2 + 1 + 2 + 2 = 7 bytes.
TEST_P(Cp932Unmappable, BecomesQuestionMark) {
    EXPECT_EQ(toCp932(QString::fromUtf8(GetParam().text)), QByteArray(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    OutsideCp932, Cp932Unmappable,
    ::testing::Values(UnmappableCase{"café", "caf?"},
                      UnmappableCase{"€5", "?5"},
                      UnmappableCase{"한국", "??"},
                      // a character outside the BMP is one "?", not two
                      UnmappableCase{"a\U0001F600b", "a?b"},
                      UnmappableCase{"猫\U0001F431と犬", "\x94\x4c?\x82\xc6\x8c\xa2"}));

// ---------------------------------------------------------------- lines

struct SplitCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

// A lone CR, a lone LF and CR LF each end a line. A break at the very end adds no extra empty
// line, but "\r\n" on its own is one empty line. "a\r\r\nb" holds two breaks (CR, then CR LF), so
// an empty line lies between a and b, and LF followed by CR is two breaks as well. Blanks and tabs
// are kept, and the 0x5C trail byte is not mistaken for a break.
TEST(WorkingLines, SplitAtCrLfCrAndLf) {
    const SplitCase cases[] = {
        {"empty file", "", {}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"cr only", "a\rb\r", {"a", "b"}},
        {"lf only", "a\nb\n", {"a", "b"}},
        {"last line without break", "a\r\nb", {"a", "b"}},
        {"empty lines kept", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
        {"only a break", "\r\n", {""}},
        {"cr then crlf", "a\r\r\nb", {"a", "", "b"}},
        {"lf cr is two breaks", "a\n\rb", {"a", "", "b"}},
        {"trailing blanks kept", "a  \r\n  b\t\r\n", {"a  ", "  b\t"}},
        {"cp932 with 0x5C trail", "\x83\x5c\r\n", {QString::fromUtf8("ソ")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitWorkingLines(c.bytes), c.lines) << c.name;
    }
}

// Every line, the last included, gets CR LF. An empty list gives no bytes and one empty line gives
// exactly "\r\n", so splitting and then joining a CR LF file gives back the same bytes.
TEST(WorkingLines, JoinEndsEveryLineWithCrLf) {
    EXPECT_EQ(joinWorkingLines({}), QByteArray());
    EXPECT_EQ(joinWorkingLines({""}), QByteArray("\r\n"));
    EXPECT_EQ(joinWorkingLines({"a ", "", QString::fromUtf8("ソ")}),
              QByteArray("a \r\n\r\n\x83\x5c\r\n"));
}

// ---------------------------------------------------------------- files

TEST(WorkingFiles, WinDirIsInsideTheDataFolderAndHasTemp) {
    // After GetWinDir the temp subfolder must already exist, and working files are placed inside
    // temp.
    const QString expected = testHome() + "/.local/share/torimo";
    EXPECT_EQ(GetWinDir(), expected);
    EXPECT_TRUE(QFileInfo(expected + "/temp").isDir());
    EXPECT_EQ(workingFilePath("Torimo22.tmp"), expected + "/temp/Torimo22.tmp");
}

// Our folder and the files in it are the user's alone.
TEST(WorkingFiles, FolderAndFilesArePrivate) {
    // Both the data folder and its temp folder must have mode 0700; only the permission bits are
    // compared.
    const QString dir = GetWinDir();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(dir + "/temp").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* name : {"Torimo22.tmp", "Torimo23o1.tmp"}) {
        const QString path = workingFilePath(name);
        ASSERT_TRUE(writeWorkingFile(path, {"http://a.example/"}));
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        // Rewriting keeps it private.
        ASSERT_TRUE(writeWorkingFile(path, {"http://b.example/"}));
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

// A huge, binary or foreign file is read only as far as it can matter: the
// lines asked for, never more than the cap, an over-long line as an empty
// one (the lines after it keep their places), and quickly.
TEST(WorkingFiles, ReadingStopsWhereItStopsMattering) {
    const QString folder = testHome() + "/corrupt";
    ASSERT_TRUE(QDir().mkpath(folder));
    // resize on an empty file extends it with zero bytes, so a 100 MB file with no line break is
    // made without writing 100 MB by hand.
    const auto sparse = [&](const char* name, qint64 size) {
        const QString path = folder + "/" + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.resize(size);  // zeros, no line break
        return path;
    };
    const auto written = [&](const char* name, const QByteArray& bytes) {
        const QString path = folder + "/" + name;
        writeBytes(path, bytes);
        return path;
    };
    QByteArray manyLines;
    // Each line is about 15 bytes, so 400000 lines come to about 6 MB. Only the first 100 or 3
    // lines should be read.
    for (int i = 0; i < 400000; ++i) manyLines += "http://h/" + QByteArray::number(i) + "\r\n";  // ~6 MB
    // One byte over the cap: this line must come back as an empty line that keeps the third line
    // in third place.
    const QByteArray longLine(kWorkingLineCap + 1, 'x');
    const struct {
        const char* name;
        QString path;
        int maxLines;
        QStringList expected;  // checked when not empty
        qsizetype count;
    } cases[] = {
        {"100 MB of zeros", sparse("zeros.tmp", qint64(100) << 20), 100, {QString()}, 1},
        {"many lines, history", written("many.tmp", manyLines), 100, {}, 100},
        {"many lines, three wanted", written("many3.tmp", manyLines), 3,
         {"http://h/0", "http://h/1", "http://h/2"}, 3},
        {"long line keeps the next in place", written("long.tmp", "first\r\n" + longLine + "\r\nthird\r\n"),
         100, {"first", QString(), "third"}, 3},
        {"line at the cap is kept", written("cap.tmp", QByteArray(kWorkingLineCap, 'y') + "\n"), 100,
         {QString(kWorkingLineCap, QLatin1Char('y'))}, 1},
    };
    for (const auto& c : cases) {
        QElapsedTimer t;
        t.start();
        QStringList lines;
        ASSERT_TRUE(readWorkingFile(c.path, &lines, c.maxLines)) << c.name;
        // Each read, the 100 MB file included, must finish in under a second, which a read that
        // goes through the whole file would not manage.
        EXPECT_LT(t.elapsed(), 1000) << c.name;
        EXPECT_EQ(lines.size(), c.count) << c.name;
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(lines, c.expected) << c.name;
        }
        if (c.count == 100) {
            EXPECT_EQ(lines.last(), "http://h/99") << c.name;
        }
    }
}

TEST(WorkingFiles, MissingFileReadsAsNothing) {
    // Starts with a stale entry to show that a failed read also empties the output list.
    QStringList lines{"stale"};
    EXPECT_FALSE(readWorkingFile(workingFilePath("no-such-file.tmp"), &lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(WorkingFiles, WindowsHistoryFileReadsAsExpected) {
    QStringList lines;
    // The fixture keeps a blank line and three trailing spaces on one line, and both must come
    // through unchanged.
    ASSERT_TRUE(readWorkingFile(fixturePath("windows-working-files/Torimo22.tmp"), &lines));
    const QStringList expected = {
        QString::fromUtf8("http://www.example.co.jp/news/index.html (ニュース速報 (号外))"),
        QString::fromUtf8("http://www.example.co.jp/ (トップページ)"),
        QString::fromUtf8("http://photo.example.ne.jp/album/a001.html (写真館　第１集)"),
        QString(),
        QString::fromUtf8("ftp://ftp.example.jp/pub/"),
        QString::fromUtf8("http://www.example.co.jp/search?q=%E7%8C%AB (検索結果: 猫)   "),
        QString::fromUtf8("http://torimo.example.jp/"),
    };
    EXPECT_EQ(lines, expected);
}

// Every Windows working file read and written again gives the same bytes.
TEST(WorkingFiles, WindowsFilesRewriteByteForByte) {
    // Each fixture is read, written to the working folder and compared byte for byte, so any
    // change in encoding, line ending or trailing blanks shows up as a hex difference.
    for (const char* name : {"Torimo21.tmp", "Torimo22.tmp", "Torimo23o1.tmp", "Torimo23o2.tmp"}) {
        const QString source = fixturePath(QStringLiteral("windows-working-files/") + name);
        const QByteArray original = readBytes(source);
        ASSERT_NE(original, QByteArray("<missing>")) << name;
        QStringList lines;
        ASSERT_TRUE(readWorkingFile(source, &lines)) << name;
        const QString copy = workingFilePath(name);
        QString error;
        ASSERT_TRUE(writeWorkingFile(copy, lines, &error)) << name << ": " << error.toStdString();
        EXPECT_EQ(readBytes(copy).toHex(' '), original.toHex(' ')) << name;
    }
}

// Three old lines are replaced by three new ones. The emoji has no cp932 form and comes back as
// '?', while the trailing spaces and the empty line survive.
TEST(WorkingFiles, WriteReplacesAndReadsBack) {
    const QString path = workingFilePath("Torimo22.tmp");
    ASSERT_TRUE(writeWorkingFile(path, {"old 1", "old 2", "old 3"}));
    const QStringList lines = {QString::fromUtf8("http://a.example/ (題名 (副題))  "), "",
                               QString::fromUtf8("絵文字\U0001F600")};
    ASSERT_TRUE(writeWorkingFile(path, lines));
    QStringList back;
    ASSERT_TRUE(readWorkingFile(path, &back));
    EXPECT_EQ(back, (QStringList{lines[0], "", QString::fromUtf8("絵文字?")}));
}

// A write that cannot finish returns false and leaves the previous file whole.
struct FailedWriteCase {
    const char* name;
    // Runs in a child process just before the write.
    std::function<bool(const QString& folder)> prepare;
};

// Each failure is set up in a child process, so the chmod, user switch or file-size limit never
// affects the test process. Exit codes: 0 means a proper failure with a reason, 1 reported
// success, 2 gave no reason, 3 could not set up, and 4 gave "Unknown error".
TEST(WorkingFiles, FailedWriteKeepsThePreviousFile) {
    const FailedWriteCase cases[] = {
        {"folder that cannot be written",
         [](const QString& folder) {
             // With the folder at 0555, no new file can be created inside it.
             if (chmod(QFile::encodeName(folder).constData(), 0555) != 0) return false;
             // root writes anywhere: drop to an ordinary user for the attempt
             if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) return false;
             return true;
         }},
        {"disk full",
         [](const QString&) {
             // SIGXFSZ is ignored so that going over the size limit makes the write fail with an
             // error rather than kill the child. The 2000 lines come to far more than the
             // 4096-byte limit.
             signal(SIGXFSZ, SIG_IGN);
             struct rlimit lim {4096, 4096};
             return setrlimit(RLIMIT_FSIZE, &lim) == 0;
         }},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir(testHome() + "/fail-XXXXXX");
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.path() + "/Torimo22.tmp";
        const QByteArray old = "http://old.example/ (old)\r\n\r\nsecond line  \r\n";
        ASSERT_TRUE(writeBytes(path, old));
        // The old file stays writable, so a failure can only come from the folder or the size
        // limit.
        chmod(QFile::encodeName(path).constData(), 0644);

        const int status = runInChild([&] {
            if (!c.prepare(dir.path())) return 3;
            QStringList big;
            for (int i = 0; i < 2000; ++i) big << QString::fromUtf8("新しい行 %1").arg(i);
            QString error;
            const bool ok = writeWorkingFile(path, big, &error);
            if (ok) return 1;
            if (error.isEmpty()) return 2;
            // The system's own reason, not a placeholder.
            return error.contains(QLatin1String("Unknown error")) ? 4 : 0;
        });
        // Restores the folder mode so the temporary folder can be removed; the child changed it
        // only in its own process.
        chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_NE(WEXITSTATUS(status), 3) << c.name << ": could not set up";
        EXPECT_NE(WEXITSTATUS(status), 1) << c.name << ": write reported success";
        EXPECT_NE(WEXITSTATUS(status), 2) << c.name << ": no reason given";
        EXPECT_NE(WEXITSTATUS(status), 4) << c.name << ": \"Unknown error\" given as the reason";
        // Whatever went wrong, the old bytes must still be there unchanged.
        EXPECT_EQ(readBytes(path), old) << c.name;
    }
}

// A child process that is about to write `count` long lines to path; returns
// once it has built them, so the write itself starts right after.
static pid_t startWriter(const QString& path, int count) {
    // The pipe lets the parent wait until the child has built its lines. A kill timed from the
    // return then lands in the write itself, not in the setup.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        QStringList lines;
        const QString line = QString::fromUtf8("http://new.example/%1 (とても長い題名の新しい履歴の行です)");
        for (int i = 0; i < count; ++i) lines << line.arg(i);
        const char go = 'x';
        (void)!write(ready[1], &go, 1);
        close(ready[1]);
        _exit(writeWorkingFile(path, lines) ? 0 : 1);
    }
    close(ready[1]);
    char go = 0;
    // If the child dies before sending its byte, read sees end of file and returns 0, so
    // startWriter returns -1.
    const bool started = read(ready[0], &go, 1) == 1;
    close(ready[0]);
    return started ? pid : -1;
}

// Killing the program in the middle of a write leaves the previous file whole.
TEST(WorkingFiles, KilledWriterLeavesThePreviousFile) {
    const QString path = workingFilePath("Torimo22.tmp");
    const QStringList old = {"http://old.example/ (old)", "", QString::fromUtf8("前の履歴")};
    const int count = 100000;

    // How long one whole write takes here, so the kills land all along it.
    QStringList lines;
    const QString line = QString::fromUtf8("http://new.example/%1 (とても長い題名の新しい履歴の行です)");
    for (int i = 0; i < count; ++i) lines << line.arg(i);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(writeWorkingFile(workingFilePath("measure.tmp"), lines));
    const qint64 wholeMs = clock.elapsed();
    const QByteArray newBytes = readBytes(workingFilePath("measure.tmp"));
    lines.clear();

    int killed = 0;
    // Kills land from the start of the write to 90% through it. A writer that finished first must
    // have left the whole new file.
    for (double part : {0.0, 0.25, 0.5, 0.75, 0.9}) {
        // Resets the old content before each round, because a finished writer replaces it.
        ASSERT_TRUE(writeWorkingFile(path, old));
        const QByteArray oldBytes = readBytes(path);
        const pid_t pid = startWriter(path, count);
        ASSERT_GT(pid, 0);
        usleep(static_cast<useconds_t>(part * static_cast<double>(wholeMs) * 1000.0));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const QByteArray now = readBytes(path);
        if (WIFSIGNALED(status)) {
            ++killed;
            EXPECT_EQ(now, oldBytes) << "killed at " << part * 100 << "% of " << wholeMs << " ms";
            QStringList back;
            ASSERT_TRUE(readWorkingFile(path, &back));
            EXPECT_EQ(back, old);
        } else {
            // Finished before the kill: then it is the whole new file.
            EXPECT_TRUE(now == newBytes) << "finished at " << part * 100 << "%, " << now.size() << " bytes";
        }
    }
    // At least two of the five rounds must really interrupt the write, or the test would prove
    // nothing on a fast disk.
    EXPECT_GE(killed, 2) << "whole write " << wholeMs << " ms";
}

// While another process writes, a reader only ever sees the whole old file
// or the whole new one, never an empty or partly written file.
TEST(WorkingFiles, ReaderNeverSeesAPartialFile) {
    const QString path = workingFilePath("Torimo22.tmp");
    ASSERT_TRUE(writeWorkingFile(path, {"old"}));
    const QByteArray oldBytes = readBytes(path);
    const int count = 20000;
    QStringList expectedLines;
    const QString line = QString::fromUtf8("http://new.example/%1 (とても長い題名の新しい履歴の行です)");
    for (int i = 0; i < count; ++i) expectedLines << line.arg(i);
    const QByteArray newBytes = joinWorkingLines(expectedLines);

    const pid_t pid = startWriter(path, count);
    ASSERT_GT(pid, 0);
    int status = 0;
    int reads = 0;
    bool done = false;
    while (!done) {
        // The exit check comes before the read, so one more read always happens after the writer
        // has finished.
        done = waitpid(pid, &status, WNOHANG) == pid;
        const QByteArray seen = readBytes(path);
        ++reads;
        // Any read matching neither the whole old file nor the whole new one stops the writer and
        // fails at once.
        if (seen != oldBytes && seen != newBytes) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "a reader saw " << seen.size() << " bytes, neither the old nor the new file";
        }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readBytes(path), newBytes);
    // More than two reads shows that the polling overlapped the write.
    EXPECT_GT(reads, 2);
}
