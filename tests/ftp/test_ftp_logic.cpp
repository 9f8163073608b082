// Rules of the FTP window: operation strings, folders, paths, the listing,
// the trace and the settings file.
#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

#include "ftp_logic.h"
#include "ftp_text.h"
#include "gui.h"
#include "workfile.h"

namespace {

// cd drops the folder's trailing slash; put joins the remote folder and name and, for an empty
// name, sends the folder alone. Only get quotes, wrapping both paths and doubling inner quotes,
// e.g. My "best".jpg becomes "/My ""best"".jpg".
TEST(FtpWindowRules, OperationStrings) {
    const struct {
        QString got;
        const char* expected;
    } cases[] = {
        {enterOperation("img/"), "cd img"},
        {enterOperation("my folder/"), "cd my folder"},
        {putOperation("/home/u/web/a.jpg", "/img/", "a.jpg"), "put /home/u/web/a.jpg /img/a.jpg"},
        {putOperation("/home/u/web/", "/img/", ""), "put /home/u/web/ /img/"},
        {deleteOperation("/img/", "a b.jpg"), "DELETE /img/a b.jpg"},
        {getOperation("/img/a b.jpg", "/home/u/a b.jpg"), "get \"/img/a b.jpg\" \"/home/u/a b.jpg\""},
        {getOperation("/My \"best\".jpg", "/h/My \"best\".jpg"), "get \"/My \"\"best\"\".jpg\" \"/h/My \"\"best\"\".jpg\""},
        {enterOperation("\"q\"/"), "cd \"\"\"q\"\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}

// What the window builds, the session reads back whole, whatever the name holds.
TEST(FtpWindowRules, OperationStringsCarryEveryNameWhole) {
    // A lone quote, a quoted blank, a trailing quote and two blanks are the cases where a quoting
    // slip would cut a name short or merge it with the next path.
    const char* names[] = {"a.jpg", "a b.jpg", "My \"best\" photo.jpg", "\"quoted\"", "\"", "\" \"", "写真 \"一\".jpg",
                           "end quote\"", "two  blanks"};
    for (const char* raw : names) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        const FtpOperation get = parseFtpOperation(getOperation("/img/" + name, "/home/u/" + name));
        EXPECT_EQ(get.kind, FtpOperation::Get);
        EXPECT_EQ(get.first, "/img/" + name);
        EXPECT_EQ(get.second, "/home/u/" + name);
        const FtpOperation cd = parseFtpOperation(enterOperation(name + "/"));
        EXPECT_EQ(cd.kind, FtpOperation::Cd);
        EXPECT_EQ(cd.first, name);
        const FtpOperation del = parseFtpOperation(deleteOperation("/img/", name));
        EXPECT_EQ(del.kind, FtpOperation::Delete);
        EXPECT_EQ(del.first, "/img/" + name);
    }
}

TEST(FtpWindowRules, RemoteFolders) {
    const struct {
        const char* folder;
        const char* parent;
    } ups[] = {{"/a/b/", "/a/"}, {"/a/", "/"}, {"/", "/"}, {"/日本/写真/", "/日本/"}};
    for (const auto& c : ups) EXPECT_EQ(parentFolder(QString::fromUtf8(c.folder)), QString::fromUtf8(c.parent)) << c.folder;
    EXPECT_EQ(enteredFolder("/", "img/"), "/img/");
    EXPECT_EQ(enteredFolder("/img/", "a b/"), "/img/a b/");
}

TEST(FtpWindowRules, LocalPathsAndNames) {
    EXPECT_EQ(localFilePath("/home/u/web", "a.jpg"), "/home/u/web/a.jpg");
    // Joining to "/" gives "/a.jpg" with no doubled slash.
    EXPECT_EQ(localFilePath("/", "a.jpg"), "/a.jpg");
    EXPECT_EQ(localFilePath("/a", "b.txt"), "/a/b.txt");
    EXPECT_EQ(receiveLocalName("a.jpg"), "a.jpg");
    // A folder item, ending in "/", gives an empty local name, which marks it as nothing to
    // receive; a name with a slash keeps only its last part.
    EXPECT_EQ(receiveLocalName("img/"), "");
    EXPECT_EQ(receiveLocalName("x/y.jpg"), "y.jpg");
    EXPECT_EQ(previewAddress("h", "u", "/img/", "a.jpg"), "http://h/u/img/a.jpg");
}

TEST(FtpWindowRules, ListingItems) {
    const struct {
        const char* reply;
        const char* folder;
        QStringList items;
    } cases[] = {
        {"img/\r\na.jpg\r\n", "/", {"img/", "a.jpg"}},
        {"img/\r\na.jpg\r\n", "/img/", {"１つ上に移動", "img/", "a.jpg"}},
        {"", "/", {}},
        {"", "/a/", {"１つ上に移動"}},
        {"a\r\nrest without break", "/", {"a"}},
        {"名前 空白\r\n", "/", {"名前 空白"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(listingItems(QString::fromUtf8(c.reply), QString::fromUtf8(c.folder)), c.items);
    }
}

TEST(FtpWindowRules, TraceTexts) {
    EXPECT_EQ(stateTrace(12), " :  12");
    EXPECT_EQ(stateTrace(3), " :  3");
    // A non-negative state gets a blank where the sign of -1 would be: " :  12", " :  3", " : -1".
    EXPECT_EQ(stateTrace(-1), " : -1");
    EXPECT_EQ(errorTraceLine(530, "Authentication failed."), "err =530:Authentication failed.\r\n");
}

TEST(FtpWindowRules, Messages) {
    EXPECT_EQ(sendQuestion("/w/a.jpg"), "/w/a.jpg をサーバにコピーしますか？");
    EXPECT_EQ(sendDoneMessage("/w/a.jpg"), "/w/a.jpg のコピーが終了しました!");
    EXPECT_EQ(sendFailedMessage("/w/a.jpg", 553, "Permission denied."), "/w/a.jpg をコピーできませんでした\n553 Permission denied.");
    EXPECT_EQ(receiveQuestion("a.jpg"), "a.jpg をパソコンにコピーしますか？");
    // The delete question has a full-width space before its particle, unlike the local delete
    // question.
    EXPECT_EQ(deleteQuestion("a.jpg"), "a.jpg　を削除してもよろしいですか？");
    EXPECT_EQ(deleteDoneMessage("a.jpg"), "a.jpg の削除が終了しました!");
    EXPECT_EQ(deleteFailedMessage("a.jpg", 550, "No such file."), "a.jpg を削除できませんでした\n550 No such file.");
    EXPECT_EQ(localDeleteQuestion("/w/a.jpg"), "/w/a.jpg を削除してもよろしいですか？");
    EXPECT_EQ(receiveDoneMessage(0), "取込が終了しました。");
    // The second line appears only when the failure count is above zero.
    EXPECT_EQ(receiveDoneMessage(2), "取込が終了しました。\n取り込めなかったファイルが 2 件あります。");
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the permission bits; a failed stat leaves the zeroed struct, giving 0.
mode_t fileMode(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

TEST(FtpSettingsFile, WindowsFileLoadsWholeLinesWithTheComma) {
    const QString path = workingFilePath(kFtpSettingsFile);
    ASSERT_TRUE(QFile::copy(fixturePath("windows-working-files/Torimo21.tmp"), path));
    const auto s = loadFtpSettings();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, (FtpSettings{"ftp.example.ne.jp", "user01", "pass,word"}));
    // written back, the file is the same bytes
    ASSERT_TRUE(saveFtpSettings(*s));
    // Writing back gives the same bytes, so the line endings and text encoding of the copied file
    // are kept.
    EXPECT_EQ(fileBytes(path), fileBytes(fixturePath("windows-working-files/Torimo21.tmp")));
}

TEST(FtpSettingsFile, RoundTripsAndStaysPrivate) {
    const FtpSettings cases[] = {
        {"", "", ""},
        {"ftp.example.jp", "u,ser", "p\"a,ss\" word "},
        {"ホスト.jp", "ユーザー", "パス"},
    };
    const QString path = workingFilePath(kFtpSettingsFile);
    QFile::remove(path);
    // With no file, loading gives no value rather than empty fields.
    EXPECT_FALSE(loadFtpSettings().has_value());
    for (const auto& s : cases) {
        SCOPED_TRACE(s.user.toStdString());
        ASSERT_TRUE(saveFtpSettings(s));
        EXPECT_EQ(fileMode(path), 0600u);
        const auto back = loadFtpSettings();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, s);
    }
    // an existing file readable by others is made private when written
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(saveFtpSettings({"h", "u", "p"}));
    EXPECT_EQ(fileMode(path), 0600u);
    EXPECT_EQ(fileBytes(path), QByteArray("h\r\nu\r\np\r\n"));
}

TEST(FtpSettingsFile, ShortFileGivesEmptyFields) {
    const QString path = workingFilePath(kFtpSettingsFile);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("host.only\r\n");
    f.close();
    // Missing lines become empty fields rather than a failed load.
    EXPECT_EQ(*loadFtpSettings(), (FtpSettings{"host.only", "", ""}));
}

}  // namespace

namespace {

// Each host's TLS and name choices come back as kept; other hosts keep the
// defaults; the Windows settings file is not touched.
TEST(FtpHostOptionsFile, KeptPerHostInOurOwnFile) {
    const QString windowsFile = workingFilePath(kFtpSettingsFile);
    QFile::remove(windowsFile);
    EXPECT_EQ(loadFtpHostOptions("ftp.example.jp"), FtpHostOptions{});
    const struct {
        const char* host;
        FtpHostOptions options;
    } cases[] = {
        {"ftp.example.jp", {FtpTls::Required, FtpNameEncoding::Auto}},
        {"127.0.0.1:2121", {FtpTls::Never, FtpNameEncoding::Cp932}},
        {"ftp://slash.example/dir", {FtpTls::WhenOffered, FtpNameEncoding::Utf8}},
    };
    // All hosts are saved before any is loaded, so each save must keep the others' entries; hosts
    // with a port or with a scheme and path are keys too.
    for (const auto& c : cases) saveFtpHostOptions(c.host, c.options);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(loadFtpHostOptions(c.host), c.options);
    }
    EXPECT_EQ(loadFtpHostOptions("other.example.jp"), FtpHostOptions{});
    EXPECT_EQ(loadFtpHostOptions("FTP.Example.JP").tls, FtpTls::Required);  // host names ignore case
    // Host options never create the file the Windows settings use.
    EXPECT_FALSE(QFile::exists(windowsFile));
    // ftpTlsAt and ftpTlsIndex are inverses for the three combo positions.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ftpTlsIndex(ftpTlsAt(i)), i);
    EXPECT_EQ(ftpTlsChoices(), (QStringList{"使う", "必須", "使わない"}));
}

}  // namespace
