// The FTP side of the transfer control against a real FTP server on loopback.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ftp_logic.h"
#include "ftp_server.h"
#include "gui.h"
#include "inet.h"

namespace {

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened, so comparing
// against expected content fails on an absent file instead of matching an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates any missing parent folders first; an ASSERT_TRUE failure inside this void helper returns
// from the helper only, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Bytes that a text-mode transfer would change.
QByteArray binarySample() {
    // Since 7 is odd, (i * 7) % 256 runs through all 256 byte values in every block of 256 steps;
    // for example, i = 37 gives 259 % 256 = 3.
    QByteArray b;
    for (int i = 0; i < 70000; ++i) b.append(static_cast<char>((i * 7) % 256));
    // The explicit length 9 takes the eight written bytes plus the literal's terminating zero, so
    // the sample is 70009 bytes. Appending by pointer alone would stop at the embedded zero.
    b.append("\r\n\n\r\0end", 9);
    return b;
}

// Record of one operation: every state the control reported, the reply text collected after
// success, and the response code and info read at the end.
struct OpRun {
    QList<int> states;
    QString reply;
    int code = 0;
    QString info;
    // In these tests state 12 ends a successful operation and state 11 a failed one. A run that
    // reported no states is neither.
    bool ok() const { return !states.isEmpty() && states.back() == 12; }
    bool failed() const { return !states.isEmpty() && states.back() == 11; }
};

// Executes one operation and waits (events running) for its end.
OpRun runOp(Inet& inet, const QString& operation, int timeoutMs = 30000) {
    OpRun r;
    bool done = false;
    // Connects with inet as the context object, so the connection is dropped with the control; the
    // lambda captures the locals by reference.
    auto c = QObject::connect(&inet, &Inet::StateChanged, &inet, [&](int s) {
        r.states << s;
        if (s == 11 || s == 12) done = true;
    });
    inet.Execute(operation);
    // A timeout is an expectation, not an assertion, so a run that never ended still returns its
    // partial record to the caller.
    EXPECT_TRUE(waitUntil([&] { return done; }, timeoutMs)) << operation.toStdString();
    // Disconnecting is required because the slot captures the local r and done, which are gone
    // after return. A later StateChanged would otherwise write into them.
    QObject::disconnect(c);
    EXPECT_FALSE(inet.StillExecuting());
    if (r.ok()) {
        // The reply is drawn in pieces of at most 1024 characters until GetChunk returns an empty
        // string. It is only read after success.
        for (QString piece; !(piece = inet.GetChunk(1024, 0)).isEmpty();) {
            EXPECT_LE(piece.size(), 1024);
            r.reply += piece;
        }
    }
    // Code and info are read even on failure, where they carry the reason given by the host or by
    // the control.
    r.code = inet.ResponseCode;
    r.info = inet.ResponseInfo;
    return r;
}

class FtpSessionTest : public ::testing::TestWithParam<bool> {
protected:
    // Each test gets a fresh server, parameterised to list with MLSD (false) or without it (true).
    // The tree is the same each time: three folders and two files in the root, and one file in
    // img.
    void SetUp() override {
        TestFtpServer::Options o;
        o.noMlsd = GetParam();
        // The password holds a blank, a comma, '@' and ':', all characters with a meaning in a
        // URL's user-info part, so the log-in must carry them intact.
        o.password = "pa ss,word@:";
        server = std::make_unique<TestFtpServer>(o);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        QDir().mkpath(server->path("img"));
        QDir().mkpath(server->path("my folder"));
        QDir().mkpath(server->path("日本語フォルダ"));
        writeFile(server->path("a b.txt"), "x");
        writeFile(server->path("写真.jpg"), "y");
        writeFile(server->path("img/in.jpg"), "z");
        inet.URL = "ftp://" + server->host();
        inet.UserName = server->user();
        inet.Password = server->password();
    }
    std::unique_ptr<TestFtpServer> server;
    Inet inet;
    QTemporaryDir local;
};

// Splits a CRLF-ended reply into lines and sorts them so listing order does not matter. The split
// leaves an empty last element, which is removed; an empty reply therefore gives an empty list.
QStringList lines(const QString& reply) {
    EXPECT_TRUE(reply.isEmpty() || reply.endsWith("\r\n"));
    QStringList l = reply.split("\r\n");
    l.removeLast();
    l.sort();
    return l;
}

TEST_P(FtpSessionTest, DirListsNamesWithBlanksAndJapaneseFoldersMarked) {
    const OpRun r = runOp(inet, "dir");
    ASSERT_TRUE(r.ok()) << r.code << " " << r.info.toStdString();
    // Folders come back with a trailing '/' and files bare; the expected list is given in sorted
    // order.
    EXPECT_EQ(lines(r.reply), (QStringList{"a b.txt", "img/", "my folder/", "写真.jpg", "日本語フォルダ/"}));
    // State 3 must appear somewhere among the states reported during the listing.
    EXPECT_TRUE(r.states.contains(3));
}

TEST_P(FtpSessionTest, CdMovesRelativeToTheHostFolder) {
    ASSERT_TRUE(runOp(inet, "cd img").ok());
    // The listing after cd shows only img's content, so the folder change holds between
    // operations.
    EXPECT_EQ(lines(runOp(inet, "dir").reply), QStringList{"in.jpg"});
    // a refused folder: the host's reply, and the folder stays
    const OpRun bad = runOp(inet, "cd nowhere");
    ASSERT_TRUE(bad.failed());
    // 550 is the FTP reply for an unavailable file or folder, and it is passed through as the
    // response code.
    EXPECT_EQ(bad.code, 550);
    EXPECT_FALSE(bad.info.isEmpty());
    EXPECT_EQ(lines(runOp(inet, "dir").reply), QStringList{"in.jpg"});
    ASSERT_TRUE(runOp(inet, "cd ..").ok());
    ASSERT_TRUE(runOp(inet, "cd 日本語フォルダ").ok());
    // An empty folder lists as an empty reply, not as a lone line end.
    EXPECT_EQ(runOp(inet, "dir").reply, "");
    ASSERT_TRUE(runOp(inet, "cd ..").ok());
    ASSERT_TRUE(runOp(inet, "cd my folder").ok());
    ASSERT_TRUE(runOp(inet, "cd ..").ok());
    // Five entries show that each "cd .." brought the session back to the root.
    EXPECT_EQ(lines(runOp(inet, "dir").reply).size(), 5);
    // close forgets the folder: the next listing is the log-in folder
    ASSERT_TRUE(runOp(inet, "cd img").ok());
    ASSERT_TRUE(runOp(inet, "close").ok());
    EXPECT_EQ(lines(runOp(inet, "dir").reply).size(), 5);
}

TEST_P(FtpSessionTest, PutGetAndDeleteKeepEveryByte) {
    const QByteArray data = binarySample();
    const QString source = local.filePath("my web/a b.jpg");
    writeFile(source, data);
    // Both put arguments are unquoted and contain blanks.
    ASSERT_TRUE(runOp(inet, "put " + source + " /my folder/a b.jpg").ok());
    EXPECT_EQ(readAll(server->path("my folder/a b.jpg")), data);

    // receive into a folder: a second receive does not replace the first
    const QString target = local.filePath("recv/a b.jpg");
    QDir().mkpath(local.filePath("recv"));
    writeFile(target, "keep me");
    // Here get takes quoted arguments.
    const OpRun got = runOp(inet, "get \"/my folder/a b.jpg\" \"" + target + "\"");
    ASSERT_TRUE(got.ok()) << got.info.toStdString();
    // The target already exists, so the file lands under the first free numbered name, and the
    // reply names that path followed by CRLF.
    EXPECT_EQ(got.reply, local.filePath("recv/a b(1).jpg") + "\r\n");
    EXPECT_EQ(readAll(target), "keep me");
    EXPECT_EQ(readAll(local.filePath("recv/a b(1).jpg")), data);

    // Japanese names both ways
    const QString japanese = local.filePath("写真 一.jpg");
    writeFile(japanese, data);
    ASSERT_TRUE(runOp(inet, "put " + japanese + " /日本語フォルダ/写真 一.jpg").ok());
    EXPECT_EQ(readAll(server->path("日本語フォルダ/写真 一.jpg")), data);
    ASSERT_TRUE(runOp(inet, "get \"/日本語フォルダ/写真 一.jpg\" \"" + local.filePath("recv/写真 一.jpg") + "\"").ok());
    EXPECT_EQ(readAll(local.filePath("recv/写真 一.jpg")), data);

    ASSERT_TRUE(runOp(inet, "DELETE /my folder/a b.jpg").ok());
    EXPECT_FALSE(QFile::exists(server->path("my folder/a b.jpg")));
    // The file is already gone, so the second DELETE fails with the host's 550.
    const OpRun again = runOp(inet, "DELETE /my folder/a b.jpg");
    ASSERT_TRUE(again.failed());
    EXPECT_EQ(again.code, 550);
}

// Quotes and blanks in a name: the operation strings the window builds carry
// it whole, up, back and away.
TEST_P(FtpSessionTest, NameWithQuotesAndBlanksGoesUpComesBackAndIsDeleted) {
    const QByteArray data = binarySample();
    const QString name = "My \"best\" photo.jpg";
    writeFile(local.filePath("up/" + name), data);
    // putOperation takes the local file, the remote folder and the name separately, and builds the
    // operation string itself.
    ASSERT_TRUE(runOp(inet, putOperation(local.filePath("up/" + name), "/my folder/", name)).ok());
    EXPECT_EQ(readAll(server->path("my folder/" + name)), data);
    ASSERT_TRUE(runOp(inet, "cd my folder").ok());
    // The name lists with its quotes intact.
    EXPECT_EQ(lines(runOp(inet, "dir").reply), QStringList{name});
    QDir().mkpath(local.filePath("down"));
    const OpRun got = runOp(inet, getOperation("/my folder/" + name, local.filePath("down/" + name)));
    ASSERT_TRUE(got.ok()) << got.code << " " << got.info.toStdString();
    EXPECT_EQ(readAll(local.filePath("down/" + name)), data);
    // deleteOperation takes the folder with its trailing '/' and the bare name.
    ASSERT_TRUE(runOp(inet, deleteOperation("/my folder/", name)).ok());
    EXPECT_FALSE(QFile::exists(server->path("my folder/" + name)));
}

// A link to a folder is a folder that can be entered; a link to a file stays a file.
TEST_P(FtpSessionTest, LinkedFoldersCanBeEntered) {
    writeFile(server->path("real/inside.txt"), "in");
    // The relative link targets resolve inside the server's folder; a return value of 0 means the
    // link was made.
    ASSERT_EQ(::symlink("real", QFile::encodeName(server->path("linked")).constData()), 0);
    ASSERT_EQ(::symlink("a b.txt", QFile::encodeName(server->path("file link")).constData()), 0);
    const QStringList listed = lines(runOp(inet, "dir").reply);
    // A link to a folder is listed with the folder mark. The failure message shows the whole
    // listing joined by '|'.
    EXPECT_TRUE(listed.contains("linked/")) << listed.join('|').toStdString();
    EXPECT_TRUE(listed.contains("file link")) << listed.join('|').toStdString();
    ASSERT_TRUE(runOp(inet, "cd linked").ok());
    EXPECT_EQ(lines(runOp(inet, "dir").reply), QStringList{"inside.txt"});
    // The link works as part of a get path as well as in cd.
    ASSERT_TRUE(runOp(inet, "get \"/linked/inside.txt\" \"" + local.filePath("inside.txt") + "\"").ok());
    EXPECT_EQ(readAll(local.filePath("inside.txt")), "in");
}

TEST_P(FtpSessionTest, FailedReceiveLeavesNothingBehind) {
    QDir().mkpath(local.filePath("recv"));
    // The file does not exist on the host, so the get fails with 550.
    const OpRun r = runOp(inet, "get \"/nothing.jpg\" \"" + local.filePath("recv/nothing.jpg") + "\"");
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.code, 550);
    // Hidden entries are included, so a leftover temporary or partial file would also be caught.
    EXPECT_TRUE(QDir(local.filePath("recv")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_P(FtpSessionTest, LongListingArrivesWholeInPieces) {
    // arg(i, 3, 10, '0') pads the number to three digits, so i = 0 gives "000" and sorted order
    // matches numeric order.
    for (int i = 0; i < 60; ++i)
        writeFile(server->path(QString("img/長い名前のファイル番号 %1 — with blanks.jpg").arg(i, 3, 10, QChar('0'))), "x");
    ASSERT_TRUE(runOp(inet, "cd img").ok());
    const OpRun r = runOp(inet, "dir");
    ASSERT_TRUE(r.ok());
    // More than 2048 characters means runOp needed at least three GetChunk calls of 1024 to
    // collect the reply.
    EXPECT_GT(r.reply.size(), 2048);
    const QStringList l = lines(r.reply);
    // The 60 new files plus in.jpg.
    ASSERT_EQ(l.size(), 61);
    // "in.jpg" sorts first because ASCII letters come before the Japanese characters in QString's
    // code-unit order.
    EXPECT_EQ(l.at(0), "in.jpg");
    EXPECT_EQ(l.at(1), "長い名前のファイル番号 000 — with blanks.jpg");
}

TEST_P(FtpSessionTest, ErrorsCarryTheHostsReply) {
    struct Case {
        const char* what;
        QString password;
        QString operation;
        int code;
    } cases[] = {
        {"wrong password", "wrong", "dir", 530},
        {"missing file to send", server->password(), "put /no/such/file.jpg /file.jpg", 35753},
        {"unknown operation", server->password(), "format c:", 35750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The control is shared across cases, so the real password must replace the wrong one
        // before the later cases run.
        inet.Password = c.password;
        const OpRun r = runOp(inet, c.operation);
        EXPECT_TRUE(r.failed());
        // A failed run must not have reported success at any point before its failure.
        EXPECT_FALSE(r.states.contains(12));
        // 530 is the FTP reply for a refused log-in.
        EXPECT_EQ(r.code, c.code);
        EXPECT_FALSE(r.info.isEmpty());
    }
}

TEST_P(FtpSessionTest, SecondOperationWhileBusyIsRefusedAndTheFirstCompletes) {
    // Collects every state for the whole test, since both the refusal and the completion arrive
    // through the same signal.
    QList<int> states;
    QObject::connect(&inet, &Inet::StateChanged, &inet, [&](int s) { states << s; });
    inet.Execute("dir");
    // Execute returns before the listing finishes, which leaves room to issue a second operation.
    EXPECT_TRUE(inet.StillExecuting());
    // This is issued while the listing runs; it is refused with state 11.
    inet.Execute("cd img");
    ASSERT_TRUE(waitUntil([&] { return states.contains(12); }, 20000));
    EXPECT_TRUE(states.contains(11));
    // After both have ended, ResponseCode still holds the refusal's code.
    EXPECT_EQ(inet.ResponseCode, 35764);
    // Five lines are the root listing, so the refused cd never changed the folder, and the
    // listing's reply is intact; the large size takes it in one piece.
    EXPECT_EQ(lines(inet.GetChunk(100000, 0)).size(), 5);
}

// Older Japanese hosts speak cp932 names: listed, entered, sent and fetched.
TEST(FtpSessionCp932Host, JapaneseNamesTravelInTheHostsEncoding) {
    TestFtpServer::Options o;
    // The control is given no encoding setting, so the names must be recognised from the bytes the
    // host sends.
    o.encoding = "cp932";
    TestFtpServer server(o);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    writeFile(server.path("日本語/写真 1.txt"), "photo");
    QTemporaryDir local;
    writeFile(local.filePath("新しい 名前.jpg"), "new");

    Inet inet;
    inet.URL = server.url();
    inet.UserName = server.user();
    inet.Password = server.password();
    // A single folder lists as one line, compared as the whole reply without sorting.
    EXPECT_EQ(runOp(inet, "dir").reply, "日本語/\r\n");
    ASSERT_TRUE(runOp(inet, "cd 日本語").ok());
    EXPECT_EQ(runOp(inet, "dir").reply, "写真 1.txt\r\n");
    ASSERT_TRUE(runOp(inet, "get \"/日本語/写真 1.txt\" \"" + local.filePath("写真 1.txt") + "\"").ok());
    EXPECT_EQ(readAll(local.filePath("写真 1.txt")), "photo");
    ASSERT_TRUE(runOp(inet, "put " + local.filePath("新しい 名前.jpg") + " /日本語/新しい 名前.jpg").ok());
    EXPECT_EQ(readAll(server.path("日本語/新しい 名前.jpg")), "new");
    ASSERT_TRUE(runOp(inet, "DELETE /日本語/新しい 名前.jpg").ok());
    EXPECT_FALSE(QFile::exists(server.path("日本語/新しい 名前.jpg")));
}

// A host whose users share one tree and log in to their own folder below its
// root, without being locked in: the window's "/" is that folder, and every
// operation stays inside it.
class FtpLoginFolderTest : public ::testing::TestWithParam<bool> {};

TEST_P(FtpLoginFolderTest, EveryOperationActsInsideTheLoginFolderOnly) {
    TestFtpServer::Options o;
    o.noMlsd = GetParam();
    // The session logs in to "web", a folder below the server's root. Files placed at both levels
    // show which level each operation touched.
    o.loginFolder = "web";
    TestFtpServer server(o);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const QByteArray top = "top-level page", topUpload = "top-level upload";
    writeFile(server.path("index.html"), top);
    writeFile(server.path("upload.bin"), topUpload);
    writeFile(server.path("web/index.html"), "web page");
    writeFile(server.path("web/sub/deep.txt"), "deep");
    QTemporaryDir local;
    const QByteArray data = binarySample();
    writeFile(local.filePath("upload.bin"), data);

    Inet inet;
    inet.URL = server.url();
    inet.UserName = server.user();
    inet.Password = server.password();
    // The listing of "/" shows web's content, not the root's.
    EXPECT_EQ(lines(runOp(inet, "dir").reply), (QStringList{"index.html", "sub/"}));

    const OpRun got = runOp(inet, getOperation("/index.html", local.filePath("index.html")));
    ASSERT_TRUE(got.ok()) << got.code << " " << got.info.toStdString();
    EXPECT_EQ(readAll(local.filePath("index.html")), "web page");

    // "/" here is the log-in folder, so the upload lands in web/upload.bin, and the root's
    // upload.bin keeps its own content.
    ASSERT_TRUE(runOp(inet, putOperation(local.filePath("upload.bin"), "/", "upload.bin")).ok());
    EXPECT_EQ(readAll(server.path("web/upload.bin")), data);

    // from a folder below, and with ".." that would climb above the log-in folder
    ASSERT_TRUE(runOp(inet, "cd sub").ok());
    EXPECT_EQ(lines(runOp(inet, "dir").reply), QStringList{"deep.txt"});
    ASSERT_TRUE(runOp(inet, "cd ..").ok());
    // The second "cd .." from the log-in folder still succeeds, and the next listing shows the
    // session stayed in web.
    ASSERT_TRUE(runOp(inet, "cd ..").ok());
    EXPECT_EQ(lines(runOp(inet, "dir").reply), (QStringList{"index.html", "sub/", "upload.bin"}));
    // Climbing by ".." inside a path also stops at the log-in folder, so this reads
    // web/index.html.
    const OpRun above = runOp(inet, "get \"../../index.html\" \"" + local.filePath("above.html") + "\"");
    ASSERT_TRUE(above.ok());
    EXPECT_EQ(readAll(local.filePath("above.html")), "web page");

    ASSERT_TRUE(runOp(inet, deleteOperation("/", "index.html")).ok());
    ASSERT_TRUE(runOp(inet, deleteOperation("/sub/", "deep.txt")).ok());
    EXPECT_FALSE(QFile::exists(server.path("web/index.html")));
    EXPECT_FALSE(QFile::exists(server.path("web/sub/deep.txt")));
    // the top level is untouched
    EXPECT_EQ(readAll(server.path("index.html")), top);
    EXPECT_EQ(readAll(server.path("upload.bin")), topUpload);
}

// Runs the suite once with MLSD and once with LIST only, naming each instance after its listing
// mode.
INSTANTIATE_TEST_SUITE_P(Listing, FtpLoginFolderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ListOnly" : "Mlsd"; });

// Writes a file whose name is given in raw bytes (a cp932 name on a UTF-8 disk).
void writeRawName(const QString& folder, const QByteArray& name, const QByteArray& bytes) {
    // The name is appended to the encoded folder path as bytes with no conversion, so the file on
    // disk carries exactly those bytes. fopen is used because QFile would encode a QString name.
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder) + "/" + name;
    std::FILE* f = std::fopen(path.constData(), "wb");
    // On failure, ASSERT_NE returns from this helper only.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fclose(f);
}

// One cp932 name among UTF-8 names: each is read in its own encoding and
// goes back in the bytes it was listed with.
TEST(FtpSessionMixedNames, EachNameShowsAndRoundTripsInItsOwnBytes) {
    TestFtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const QString folder = server.path("ミックス");
    writeFile(folder + "/写真.jpg", "utf-8 photo");
    writeFile(folder + "/plain.txt", "plain");
    writeRawName(folder, QByteArray("\x93\xfa\x96\x7b\x8c\xea.txt"), "cp932 text");  // 日本語.txt
    writeRawName(folder, QByteArray("\x83\x5c\x83\x74\x83\x67.txt"), "so-fu-to");      // ソフト.txt (0x5C inside)
    QTemporaryDir local;

    Inet inet;
    inet.URL = server.url();
    inet.UserName = server.user();
    inet.Password = server.password();
    EXPECT_EQ(lines(runOp(inet, "dir").reply), QStringList{"ミックス/"});
    ASSERT_TRUE(runOp(inet, "cd ミックス").ok());
    const QStringList names{"plain.txt", "ソフト.txt", "写真.jpg", "日本語.txt"};
    // Both raw-named files list under their decoded names alongside the UTF-8 ones, in sorted
    // order.
    EXPECT_EQ(lines(runOp(inet, "dir").reply), names);
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {{"写真.jpg", "utf-8 photo"}, {"plain.txt", "plain"}, {"日本語.txt", "cp932 text"}, {"ソフト.txt", "so-fu-to"}};
    // Each file is fetched and deleted by its decoded name; the control must send each name back
    // in the bytes it was listed with.
    for (const auto& f : files) {
        const QString name = QString::fromUtf8(f.name);
        SCOPED_TRACE(f.name);
        const OpRun got = runOp(inet, getOperation("/ミックス/" + name, local.filePath(name)));
        ASSERT_TRUE(got.ok()) << got.code << " " << got.info.toStdString();
        EXPECT_EQ(readAll(local.filePath(name)), f.bytes);
        ASSERT_TRUE(runOp(inet, deleteOperation("/ミックス/", name)).ok());
    }
    // Every file, raw-named or not, was deleted on the host.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(runOp(inet, "dir").reply, "");
}

// A host that refuses passive mode is used in active mode; when it refuses
// both, the reason says so.
TEST(FtpSessionActiveMode, ListingSendingAndReceivingWorkWithoutPassiveMode) {
    TestFtpServer::Options o;
    // The host refuses passive mode, so listing and both transfers must fall back to active mode.
    o.noPassive = true;
    TestFtpServer server(o);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    writeFile(server.path("img/a.jpg"), "a");
    QTemporaryDir local;
    const QByteArray data = binarySample();
    writeFile(local.filePath("up.bin"), data);

    Inet inet;
    inet.URL = server.url();
    inet.UserName = server.user();
    inet.Password = server.password();
    const OpRun listed = runOp(inet, "dir");
    ASSERT_TRUE(listed.ok()) << listed.code << " " << listed.info.toStdString();
    EXPECT_EQ(lines(listed.reply), QStringList{"img/"});
    ASSERT_TRUE(runOp(inet, putOperation(local.filePath("up.bin"), "/img/", "up.bin")).ok());
    EXPECT_EQ(readAll(server.path("img/up.bin")), data);
    ASSERT_TRUE(runOp(inet, getOperation("/img/up.bin", local.filePath("down.bin"))).ok());
    EXPECT_EQ(readAll(local.filePath("down.bin")), data);
    // The command log prefixes each command with the channel it came over; a clear PORT or EPRT
    // shows that active mode was used.
    EXPECT_TRUE(server.commandLog().contains("CLEAR PORT") || server.commandLog().contains("CLEAR EPRT"));
}

TEST(FtpSessionActiveMode, NeitherModeGivesAClearReason) {
    TestFtpServer::Options o;
    o.noPassive = true;
    o.noActive = true;
    TestFtpServer server(o);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    Inet inet;
    inet.URL = server.url();
    inet.UserName = server.user();
    inet.Password = server.password();
    const OpRun r = runOp(inet, "dir");
    ASSERT_TRUE(r.failed());
    // The reason text must name both modes.
    EXPECT_EQ(r.code, 35755);
    EXPECT_TRUE(r.info.contains("パッシブモードもアクティブモードも")) << r.info.toStdString();
}

// Sets an environment variable for the life of the object.
class EnvSetting {
public:
    // Saves the old value and whether the variable existed. The flag is needed because qgetenv
    // returns an empty array both when the variable is unset and when it is set to empty. A null
    // QString unsets the variable; any other value is set in the local file-name encoding.
    EnvSetting(const char* name, const QString& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, QFile::encodeName(value));
    }
    // Restores the earlier state: puts back the saved value, or unsets the variable if it was not
    // set before.
    ~EnvSetting() {
        if (m_had) qputenv(m_name, m_old);
        else qunsetenv(m_name);
    }

private:
    // Holds the caller's pointer, so the name must outlive the object; string literals are passed
    // here.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// Compares the first occurrence of each entry; returns false when either is absent.
bool before(const QStringList& log, const QString& first, const QString& second) {
    const int a = log.indexOf(first), b = log.indexOf(second);
    return a >= 0 && b >= 0 && a < b;
}

// TLS: the control connection is secured before the log-in whenever the
// host offers it, with the certificate checked against the store named by
// CURL_CA_BUNDLE or SSL_CERT_FILE; an untrusted certificate ends it with
// nothing sent in clear.
TEST(FtpSessionTls, TrustedHostGetsTheLogInOnlyOverTls) {
    const struct {
        const char* what;
        const char* serverTls;
        const char* variable;
        FtpTls choice;
    } cases[] = {
        {"offered, CA from SSL_CERT_FILE", "offered", "SSL_CERT_FILE", FtpTls::WhenOffered},
        {"required, CA from CURL_CA_BUNDLE", "required", "CURL_CA_BUNDLE", FtpTls::WhenOffered},
        {"required by both sides", "required", "SSL_CERT_FILE", FtpTls::Required},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestFtpServer::Options o;
        o.tls = c.serverTls;
        TestFtpServer server(o);
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        writeFile(server.path("secret.txt"), "over tls");
        QTemporaryDir local;
        // Both CA variables are cleared first, so only the one under test names a store, and a CA
        // from the surrounding environment cannot make a case pass.
        EnvSetting bundle("CURL_CA_BUNDLE", QString()), file("SSL_CERT_FILE", QString());
        // Declared after the two clearings, this object is destroyed first at the end of each
        // iteration. That returns its variable to the cleared state before the outer objects
        // restore the original values.
        EnvSetting ca(c.variable, server.caFile());

        Inet inet;
        inet.URL = server.url();
        inet.UserName = server.user();
        inet.Password = server.password();
        inet.ftpOptions.tls = c.choice;
        const OpRun r = runOp(inet, "dir");
        ASSERT_TRUE(r.ok()) << r.code << " " << r.info.toStdString();
        EXPECT_EQ(lines(r.reply), QStringList{"secret.txt"});
        ASSERT_TRUE(runOp(inet, getOperation("/secret.txt", local.filePath("secret.txt"))).ok());
        EXPECT_EQ(readAll(local.filePath("secret.txt")), "over tls");
        const QStringList log = server.commandLog();
        // AUTH must arrive in clear before USER, which arrives over TLS.
        EXPECT_TRUE(before(log, "CLEAR AUTH", "TLS USER")) << log.join('|').toStdString();
        EXPECT_TRUE(log.contains("TLS PASS"));
        EXPECT_FALSE(log.contains("CLEAR USER") || log.contains("CLEAR PASS")) << log.join('|').toStdString();
    }
}

TEST(FtpSessionTls, RefusedSetUpsSayWhyAndSendNoPassword) {
    const struct {
        const char* what;
        const char* serverTls;
        bool trustCa;
        FtpTls choice;
        int code;
        const char* reason;
    } cases[] = {
        {"untrusted certificate", "offered", false, FtpTls::WhenOffered, 60, "証明書"},
        {"untrusted certificate, TLS required", "required", false, FtpTls::Required, 60, "証明書"},
        {"TLS required here, host without it", "none", true, FtpTls::Required, 64, "TLS"},
        {"TLS turned off, host requires it", "required", true, FtpTls::Never, 550, "SSL/TLS required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestFtpServer::Options o;
        o.tls = c.serverTls;
        TestFtpServer server(o);
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        EnvSetting bundle("CURL_CA_BUNDLE", QString());
        // A CA is given only when the case trusts the host and the host offers TLS at all.
        EnvSetting file("SSL_CERT_FILE", c.trustCa && o.tls != "none" ? server.caFile() : QString());
        Inet inet;
        inet.URL = server.url();
        inet.UserName = server.user();
        inet.Password = server.password();
        inet.ftpOptions.tls = c.choice;
        const OpRun r = runOp(inet, "dir");
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.code, c.code) << r.info.toStdString();
        EXPECT_TRUE(r.info.contains(QString::fromUtf8(c.reason))) << r.info.toStdString();
        const QStringList log = server.commandLog();
        EXPECT_FALSE(log.contains("CLEAR PASS")) << log.join('|').toStdString();
        // Only outside the 550 case is the absence of USER checked. The password must stay out of
        // the clear channel in every case.
        if (c.code != 550) {
            EXPECT_FALSE(log.contains("CLEAR USER") || log.contains("TLS USER")) << log.join('|').toStdString();
        }
    }
}

// A host that drops idle connections: the next operation reconnects by itself.
TEST(FtpSessionIdleHost, OperationAfterTheHostClosedTheConnectionSucceeds) {
    TestFtpServer::Options o;
    // The host drops a connection after 1 second idle.
    o.idleTimeoutSecs = 1;
    TestFtpServer server(o);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    writeFile(server.path("img/a.jpg"), "a");
    QTemporaryDir local;
    writeFile(local.filePath("b.jpg"), "b");
    Inet inet;
    inet.URL = server.url();
    inet.UserName = server.user();
    inet.Password = server.password();
    ASSERT_TRUE(runOp(inet, "cd img").ok());
    // With an always-false condition, waitUntil just keeps events running for 2.5 seconds, past
    // the host's idle limit.
    waitUntil([] { return false; }, 2500);
    const OpRun listed = runOp(inet, "dir");
    ASSERT_TRUE(listed.ok()) << listed.code << " " << listed.info.toStdString();
    EXPECT_EQ(lines(listed.reply), QStringList{"a.jpg"});
    waitUntil([] { return false; }, 2500);
    ASSERT_TRUE(runOp(inet, putOperation(local.filePath("b.jpg"), "/img/", "b.jpg")).ok());
    EXPECT_EQ(readAll(server.path("img/b.jpg")), "b");
    // (pyftpdlib's idle limit starts counting anew only after a transfer, so
    // only the second pause is sure to cost the connection)
    EXPECT_GE(server.commandLog().count("CLEAR USER"), 2) << server.commandLog().join(" | ").toStdString();
}

// Runs the session suite once with MLSD and once with LIST only.
INSTANTIATE_TEST_SUITE_P(Listing, FtpSessionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ListOnly" : "Mlsd"; });

// A host that accepts the connection and never says a word.
TEST(FtpSessionSilentHost, GivesUpWithAnErrorInsteadOfHanging) {
    // Listens on a loopback socket that never accepts; the kernel completes connections into the
    // backlog of 4, so the client connects but hears nothing.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port stays 0, so the system picks a free port, which getsockname then reads back.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    Inet inet;
    inet.URL = QString("ftp://127.0.0.1:%1").arg(ntohs(addr.sin_port));
    inet.UserName = "u";
    inet.Password = "p";
    // Both limits are set to 2 seconds, so the silent host is abandoned well within the 15 seconds
    // checked below.
    inet.limits.connectTimeoutSecs = 2;
    inet.limits.lowSpeedTimeSecs = 2;
    QElapsedTimer t;
    t.start();
    const OpRun r = runOp(inet, "dir", 20000);
    EXPECT_TRUE(r.failed());
    EXPECT_LT(t.elapsed(), 15000);

    // A control that goes away (its window closed) in the middle of an
    // operation stops it at once instead of waiting for the limits.
    auto* patient = new Inet;
    patient->URL = inet.URL;
    bool ended = false;
    QObject::connect(patient, &Inet::StateChanged, patient, [&](int s) { ended = ended || s == 11 || s == 12; });
    patient->Execute("dir");
    // The 300 ms pause lets the operation get under way before the control is deleted.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(patient->StillExecuting());
    t.restart();
    // Deleting the control while it executes must return within 3 seconds and must not report an
    // end state.
    delete patient;
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(ended);
    ::close(fd);
}

}  // namespace

// A host whose listing never ends, or drips a byte every half second (fast
// enough for the low-speed limit): the listing gives up at its size or
// overall time limit with a reason, and the session goes on working.
TEST(FtpSessionHostileHost, ListingsEndAtTheirLimits) {
    const struct {
        const char* listing;
        bool noMlsd;
        int code;
        const char* info;
        int maxMs;
    } cases[] = {
        {"endless", false, kTooLargeCode, "ファイル一覧が大きすぎます（32 MB を超えました）", 20000},
        {"endless", true, kTooLargeCode, "ファイル一覧が大きすぎます（32 MB を超えました）", 20000},
        {"drip", false, kTooSlowCode, "2 秒以内に受信が終わりませんでした", 6000},
    };
    for (const auto& c : cases) {
        // A label for failure messages: the listing kind and whether MLSD was switched off.
        const std::string what = std::string(c.listing) + (c.noMlsd ? " LIST" : " MLSD");
        TestFtpServer::Options o;
        o.listing = c.listing;
        o.noMlsd = c.noMlsd;
        TestFtpServer server(o);
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        ASSERT_TRUE(QDir().mkpath(server.path("img")));
        Inet inet;
        inet.URL = server.url();
        inet.UserName = server.user();
        inet.Password = server.password();
        // Only the slow case gets a 2-second whole-transfer limit. The drip is fast enough to pass
        // the low-speed check, so this limit is what ends it.
        if (c.code == kTooSlowCode) inet.limits.wholeTransferSecs = 2;
        QElapsedTimer t;
        t.start();
        const OpRun r = runOp(inet, "dir", 30000);
        EXPECT_TRUE(r.failed()) << what;
        EXPECT_LT(t.elapsed(), c.maxMs) << what;
        EXPECT_EQ(r.code, c.code) << what << ": " << r.info.toStdString();
        EXPECT_EQ(r.info, QString::fromUtf8(c.info)) << what;
        // After a failed listing there is nothing left to collect, and the next operation must
        // still work.
        EXPECT_TRUE(inet.GetChunk(1024, 0).isEmpty()) << what;
        // Still usable: the next operation works.
        EXPECT_TRUE(runOp(inet, "cd img").ok()) << what;
    }
}
