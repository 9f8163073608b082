// File naming and the exclusive writer shared by the capture windows and
// torimo-capture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "download.h"
#include "naming.h"
#include "print_qt.h"

namespace {

// One address with its expected plain name, path tail, and flattened name. Empty strings mean no
// such name can be made.
struct NameCase {
    const char* address;
    const char* plain;
    const char* tail;
    const char* addressName;  // with "アドレスをファイル名に考慮する"
};

const NameCase kNames[] = {
    {"http://host/img/photo/a.jpg", "a.jpg", "photo/a.jpg", "photo_a.jpg"},
    {"http://host/ab/cd/e.jpg", "e.jpg", "ab/cd/e.jpg", "ab_cd_e.jpg"},
    // The first cut leaves "/ho/x.gif" (9 characters, with a "/"): the tail
    // is the whole address.
    {"http://ho/x.gif", "x.gif", "http://ho/x.gif", "http:__ho_x.gif"},
    {"http://h/a.cgi?id=3", "a.cgi?id=3", "h/a.cgi?id=3", "h_a.cgi?id=3"},
    {"http://host/dir/", "", "http://host/dir/", "http:__host_dir_"},
    {"noslash.jpg", "noslash.jpg", "", ""},
    {"http://www.example.com/gallery/2004/summer/beach.gif", "beach.gif", "summer/beach.gif",
     "summer_beach.gif"},
};

// With the option on, fileNameFor returns the tail with each "/" turned into "_". With it off, it
// returns the plain name. SCOPED_TRACE names the address in any failure.
TEST(Naming, PlainTailAndAddressNames) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.address);
        const QString a = QString::fromUtf8(c.address);
        EXPECT_EQ(naming::plainName(a), QString::fromUtf8(c.plain));
        EXPECT_EQ(naming::tailName(a), QString::fromUtf8(c.tail));
        EXPECT_EQ(naming::fileNameFor(a, true), QString::fromUtf8(c.addressName));
        EXPECT_EQ(naming::fileNameFor(a, false), QString::fromUtf8(c.plain));
    }
}

// The 50 characters before the slash stay, and the 150 after it are cut to 100. The slash itself
// becomes "_".
TEST(Naming, FlattenKeepsAtMost100CharactersAfterEachSlash) {
    const QString tail = QString(50, QLatin1Char('a')) + "/" + QString(150, QLatin1Char('b'));
    EXPECT_EQ(naming::flattenTail(tail), QString(50, QLatin1Char('a')) + "_" + QString(100, QLatin1Char('b')));
}

// The last four characters count as the extension whatever they are, so "a.jpeg" becomes
// "a.(1)jpeg". A name of four characters or fewer, such as "ab", gets the number at its end.
TEST(Naming, NumberedNamesTakeTheLastFourCharactersAsExtension) {
    const struct {
        const char* name;
        int k;
        const char* expected;
    } cases[] = {
        {"a.jpg", 1, "a(1).jpg"},
        {"a.jpg", 100, "a(100).jpg"},
        {"a.jpeg", 1, "a.(1)jpeg"},
        {"x.gif", 12, "x(12).gif"},
        {"ab", 1, "ab(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(naming::numberedName(QString::fromUtf8(c.name), c.k), QString::fromUtf8(c.expected));
    }
    // The candidates are the name itself followed by numbers 1 to 100, 101 names in all.
    const QStringList all = naming::nameCandidates("a.jpg");
    ASSERT_EQ(all.size(), 101);
    EXPECT_EQ(all.first(), "a.jpg");
    EXPECT_EQ(all.last(), "a(100).jpg");
}

// A name at the file system's limit still gets its numbered names: the stem
// gives up whole characters (three bytes for 写, a surrogate pair for 😀).
TEST(Naming, NumberedNamesNeverPassTheNameLimit) {
    const QString x251 = QString(251, QLatin1Char('x'));
    const QString sha83 = QString(83, QChar(0x5199));  // 写, 249 bytes
    QString smile62;
    for (int i = 0; i < 62; ++i) smile62 += QString::fromUtf8("😀");  // 248 bytes
    const struct {
        QString name;
        int k;
        QString expected;
    } cases[] = {
        {x251 + ".jpg", 1, QString(248, QLatin1Char('x')) + "(1).jpg"},
        {x251 + ".jpg", 100, QString(246, QLatin1Char('x')) + "(100).jpg"},
        {QString(246, QLatin1Char('x')) + ".jpg", 9, QString(246, QLatin1Char('x')) + "(9).jpg"},
        {QString(255, QLatin1Char('y')), 1, QString(248, QLatin1Char('y')) + "(1)yyyy"},
        {sha83 + ".jpg", 1, sha83.left(82) + "(1).jpg"},
        {sha83 + ".jpg", 10, sha83.left(82) + "(10).jpg"},
        {smile62 + "a.jpg", 1, smile62 + "(1).jpg"},
        {smile62 + "a.jpg", 10, smile62.left(122) + "(10).jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " k=" + std::to_string(c.k));
        ASSERT_TRUE(naming::isUsableFileName(c.name));
        const QString got = naming::numberedName(c.name, c.k);
        EXPECT_EQ(got, c.expected);
        EXPECT_LE(got.toUtf8().size(), naming::kNameMax);
        EXPECT_TRUE(naming::isUsableFileName(got));
        EXPECT_EQ(QString::fromUtf8(got.toUtf8()), got);  // no half surrogate pair
    }
}

// Names that are empty, ".", "..", contain "/" or NUL, or exceed 255 bytes are rejected. Exactly
// 255 bytes, a leading "..", and non-ASCII names are allowed.
TEST(Naming, UnusableNames) {
    const struct {
        QString name;
        bool usable;
    } cases[] = {
        {"", false}, {".", false}, {"..", false}, {"a/b", false},
        {QString(256, QLatin1Char('x')), false}, {QString(255, QLatin1Char('x')), true},
        {"a.jpg", true}, {"..a.gif", true}, {"画像.jpg", true},
        {QStringLiteral("a") + QChar(0) + "b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(naming::isUsableFileName(c.name), c.usable);
    }
}

// An unreadable file yields "<missing>", so a comparison fails with a readable value instead of an
// empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden and System are included, so dot-named temporary files and dangling links also show up in
// the listing.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Three addresses on different hosts share the plain name "a.jpg". They are saved as a.jpg,
// a(1).jpg and a(2).jpg, each holding its own body.
TEST(SaveOne, SamePlainNameThreeTimesTakesNumberedNames) {
    QTemporaryDir dir;
    const QString folder = dir.path();  // no final "/": the writer adds it
    const char* expected[] = {"a.jpg", "a(1).jpg", "a(2).jpg"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray body = "body" + QByteArray::number(i);
        const capture::SaveOutcome r =
            capture::saveOne(body, folder, QString("http://h%1/x/a.jpg").arg(i), false);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.fileName, expected[i]);
        EXPECT_EQ(readAll(folder + "/" + expected[i]), body);
    }
    // Nothing else (no temporary files) is left in the folder.
    EXPECT_EQ(entries(folder), (QStringList{"a(1).jpg", "a(2).jpg", "a.jpg"}));
}

// The first save keeps the full 255-byte name with "body0". Later saves need numbered names, which
// shorten the stem to 248 characters to stay within the limit.
TEST(SaveOne, A255ByteNameSavedTwiceGivesTwoFiles) {
    QTemporaryDir dir;
    const QString name = QString(251, QLatin1Char('n')) + ".jpg";
    for (int i = 0; i < 3; ++i) {
        const capture::SaveOutcome r = capture::saveOne("body" + QByteArray::number(i), dir.path(),
                                                        "http://h/" + name, false);
        ASSERT_TRUE(r.ok) << i << ": " << r.error.toStdString();
    }
    EXPECT_EQ(entries(dir.path()), (QStringList{QString(248, QLatin1Char('n')) + "(1).jpg",
                                                QString(248, QLatin1Char('n')) + "(2).jpg", name}));
    EXPECT_EQ(readAll(dir.path() + "/" + name), "body0");
}

// A disk that fills up (here: the file size limit, which fails writes the
// same way) gives the system's reason and leaves nothing in the folder, for
// a body written whole and for one written in small pieces.
TEST(SaveOne, WriteErrorsGiveTheSystemsReason) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        capture::Filler fill;
    } cases[] = {
        {"whole", [](QFile& out, QString* error) {
             const QByteArray body(200000, 'b');
             if (out.write(body) == body.size()) return true;
             *error = out.errorString();
             return false;
         }},
        {"small pieces", [](QFile& out, QString* error) {
             // 1000 pieces of 16 bytes make 16000 bytes, well past the 4096-byte limit.
             for (int i = 0; i < 1000; ++i)
                 if (out.write("0123456789abcdef", 16) != 16) {
                     *error = out.errorString();
                     return false;
                 }
             return true;  // what is still buffered fails when flushed
         }},
    };
    for (const auto& c : cases) {
        int pipeFd[2];
        ASSERT_EQ(::pipe(pipeFd), 0);
        const pid_t pid = ::fork();
        // Only the child gets the limit. Ignoring SIGXFSZ makes an oversized write fail with EFBIG
        // instead of killing the process, and _exit skips the test framework's teardown in the
        // child.
        if (pid == 0) {
            ::close(pipeFd[0]);
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            const capture::SaveOutcome r = capture::saveWith(dir.path(), "a.jpg", c.fill);
            const QByteArray why = r.ok ? QByteArray("saved") : r.error.toUtf8();
            (void)!::write(pipeFd[1], why.constData(), size_t(why.size()));
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        QByteArray got;
        char buf[512];
        // read returns 0 only when every write end is closed. The parent closed its own end above,
        // so the loop ends when the child exits.
        for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) got.append(buf, n);
        ::close(pipeFd[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const QString error = QString::fromUtf8(got);
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(error.contains("Unknown error")) << c.name;
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << c.name;
    }
}

// a.jpg, a(1).jpg and a(3).jpg exist, and a(2).jpg is a link to nothing. The writer skips all four
// names, writes a(4).jpg, and leaves each old file unchanged.
TEST(SaveOne, NeverOverwritesAndSkipsTakenNumbers) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const char* name : {"a.jpg", "a(1).jpg", "a(3).jpg"}) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // A dangling link also holds its name.
    ASSERT_TRUE(QFile::link(folder + "nowhere", folder + "a(2).jpg"));
    const capture::SaveOutcome r = capture::saveOne("new", folder, "http://h/a.jpg", false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.fileName, "a(4).jpg");
    EXPECT_EQ(readAll(folder + "a.jpg"), "old");
    EXPECT_EQ(readAll(folder + "a(1).jpg"), "old");
    EXPECT_EQ(readAll(folder + "a(3).jpg"), "old");
    EXPECT_EQ(readAll(folder + "a(4).jpg"), "new");
}

// All 101 candidate names are taken, so the save fails with a reason and the folder still holds
// exactly those 101 files.
TEST(SaveOne, AllHundredNumbersTakenWritesNothing) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const QString& name : naming::nameCandidates("p.gif")) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const capture::SaveOutcome r = capture::saveOne("x", folder, "http://h/p.gif", false);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(entries(folder).size(), 101);
}

// Each address either yields no usable name or, with "..", would leave the folder. Each fails with
// a reason and writes nothing. A missing folder is not created by saveOne.
TEST(SaveOne, BadNamesAndMissingFolderWriteNothing) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const struct {
        const char* address;
        bool addressNames;
    } cases[] = {
        {"http://host/dir/", false},      // no plain name
        {"http://host/..", false},        // would leave the folder
        {"http://host/.", false},
        {"noslash.jpg", true},            // no tail
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const capture::SaveOutcome r = capture::saveOne("x", folder, c.address, c.addressNames);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
    }
    EXPECT_TRUE(entries(folder).isEmpty());
    EXPECT_FALSE(capture::saveOne("x", folder + "missing", "http://h/a.jpg", false).ok);
    EXPECT_FALSE(QFileInfo::exists(folder + "missing"));
}

// The filler writes 100000 bytes and then reports failure. Its reason comes back unchanged, and no
// file remains.
TEST(SaveWith, FailedFillLeavesNoPartialFile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const capture::SaveOutcome r = capture::saveWith(folder, "big.mpg", [](QFile& out, QString* why) {
        out.write(QByteArray(100000, 'x'));
        *why = "cut off";
        return false;
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cut off");
    EXPECT_TRUE(entries(folder).isEmpty());
}

// The filler creates "a.jpg" itself before writing, so the writer's result lands at "a(1).jpg" and
// the other file keeps "theirs".
TEST(SaveWith, NameTakenWhileWritingGoesToTheNextName) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const capture::SaveOutcome r = capture::saveWith(folder, "a.jpg", [&](QFile& out, QString*) {
        // Another program creates the name while our bytes arrive.
        QFile other(folder + "a.jpg");
        other.open(QIODevice::WriteOnly);
        other.write("theirs");
        other.close();
        return out.write("ours") == 4;
    });
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.fileName, "a(1).jpg");
    EXPECT_EQ(readAll(folder + "a.jpg"), "theirs");
    EXPECT_EQ(readAll(folder + "a(1).jpg"), "ours");
}

// One missing level is created. With two missing levels, the call fails and fills in a reason.
TEST(EnsureFolder, CreatesOneLevel) {
    QTemporaryDir dir;
    EXPECT_TRUE(capture::ensureFolder(dir.path() + "/new/"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/new").isDir());
    QString why;
    EXPECT_FALSE(capture::ensureFolder(dir.path() + "/no/such/", &why));
    EXPECT_FALSE(why.isEmpty());
}

}  // namespace
