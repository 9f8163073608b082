// The FTP window against a real FTP server on loopback.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakes.h"
#include "filelists.h"
#include "forms.h"
#include "frm_interd.h"
#include "ftp_logic.h"
#include "ftp_server.h"
#include "gui.h"
#include "inet.h"
#include "program.h"
#include "responder.h"
#include "workfile.h"

namespace {

// The entry that moves one folder up; the listing rules put it first, and only in folders below
// the root.
const QString kUp = QString::fromUtf8(kUpItem);

// An unreadable or absent file gives the marker "<missing>" rather than empty bytes, so a
// comparison with an expected content fails with a visible value instead of matching an empty
// expectation.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Parent folders are made first, so nested server paths such as "img/b.jpg" can be written in one
// call; the ASSERT ends only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// 50000 bytes cycling through (i * seed) % 256 (seed 7 gives 0, 7, 14, ...), then CR LF, NUL, LF,
// so any line-ending or text-mode change in a transfer alters the bytes; seeds 7 (local) and 13
// (server) tell the two files apart.
QByteArray binarySample(int seed) {
    QByteArray b;
    for (int i = 0; i < 50000; ++i) b.append(static_cast<char>((i * seed) % 256));
    b.append("\r\n\0\n", 4);
    return b;
}

class FrmInterD : public ::testing::Test {
protected:
    // Each test gets its own loopback server whose password holds a comma and a double quote, so
    // any splitting or bad quoting of the password on its way to the host makes log-in fail.
    void SetUp() override {
        TestFtpServer::Options o;
        o.password = "pa,ss\"word";
        server = std::make_unique<TestFtpServer>(o);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        QDir().mkpath(server->path("img"));
        writeFile(server->path("img/b.jpg"), binarySample(13));
        // A name with a space, for the quoting of names in get and DELETE.
        writeFile(server->path("a b.jpg"), "x");
        // A root listing longer than one 1024-character reply piece.
        for (int i = 0; i < 40; ++i)
            writeFile(server->path(QString("ページ %1 の長いファイル名 long file name.html").arg(i, 2, 10, QChar('0'))), "p");
        // Must run before open(), which looks the form up by the name "Frm_InterD".
        registerFtpForms(program);
        ASSERT_TRUE(local.isValid());
        // The local folder name holds a space too, so local paths in put and get carry blanks.
        localDir = local.path() + "/my web";
        QDir().mkpath(localDir);
        writeFile(localDir + "/a.jpg", binarySample(7));
    }
    // TearDown runs before the fixture members are destroyed, so the window is gone before its
    // server and temporary folder.
    void TearDown() override { closeWindow(); }

    // Kept in a QPointer, so once the window deletes itself w reads as null and later checks can
    // see it.
    Frm_InterD* open() {
        w = program.formAs<Frm_InterD>("Frm_InterD");
        return w;
    }
    // close() is followed by running the pending deferred deletions; the wait of up to 5 s expects
    // the window to delete itself after closing, which nulls w.
    void closeWindow() {
        if (!w) return;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return w.isNull(); }, 5000);
    }
    template <class T>
    T* ctl(const char* name) {
        T* c = findControl<T>(w, name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Lets queued clicks run, then waits for the window to finish its work.
    bool settle(int ms = 30000) {
        // Queued work runs first so the window is already busy when the check starts; without it
        // the wait could see "not busy" before the click has begun anything. A closed window also
        // ends the wait.
        QCoreApplication::processEvents();
        return waitUntil([&] { return !w || !w->busy(); }, ms);
    }
    // The test fails here if the window is still busy after the settle wait (30 s by default).
    void click(const char* button) {
        ctl<QAbstractButton>(button)->click();
        ASSERT_TRUE(settle());
    }
    QListWidgetItem* item(const QString& text) {
        const auto found = ctl<QListWidget>("List1")->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The list's signals are emitted directly instead of simulating the mouse; the selection is
    // cleared and the item made current first, so only this item is chosen. With twice set, a
    // double-click follows the single click, as a real double-click delivers both.
    void listClick(const QString& text, bool twice = false) {
        QListWidget* list = ctl<QListWidget>("List1");
        QListWidgetItem* it = item(text);
        ASSERT_NE(it, nullptr) << text.toStdString();
        list->clearSelection();
        list->setCurrentItem(it);
        emit list->itemClicked(it);
        if (twice) emit list->itemDoubleClicked(it);
        ASSERT_TRUE(settle());
    }
    // Texts of all rows in display order, so tests can compare whole listings including the up
    // entry's position.
    QStringList items() {
        QStringList out;
        QListWidget* list = ctl<QListWidget>("List1");
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    void typeLogin(const QString& password) {
        ctl<QLineEdit>("Txt_URL")->setText(server->host());
        ctl<QLineEdit>("Txt_UserID")->setText(server->user());
        ctl<QLineEdit>("Txt_PassWord")->setText(password);
    }
    // The connection counts as made once the root listing shows "img/"; on timeout the window's
    // trace is printed to explain why.
    void connectWindow() {
        typeLogin(server->password());
        click("Cmd_Link");
        ASSERT_TRUE(waitUntil([&] { return items().contains("img/"); }, 20000)) << w->trace().toStdString();
    }
    // Setting Dir1 must carry File1 to the same folder, which is checked before choosing. An empty
    // name leaves nothing selected, which the refusal test uses to send the folder alone.
    void chooseLocalFile(const QString& name) {
        ctl<DirListBox>("Dir1")->setPath(localDir);
        auto* files = ctl<FileListBox>("File1");
        ASSERT_EQ(files->Path(), localDir);
        files->clearSelection();
        if (name.isEmpty()) return;
        const auto found = files->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        files->setCurrentItem(found.first());
        found.first()->setSelected(true);
    }
    // Shows the current remote folder, "/" at the log-in folder.
    QString label() { return ctl<QLabel>("Lbl_URL")->text(); }

    std::unique_ptr<TestFtpServer> server;
    QTemporaryDir local;
    QString localDir;
    FakeFactories fakes;  // the page view only records; the transfer control is the real one
    // Collects the texts of the prompts the window shows, read back with prompts(), and can be
    // told which answer to give.
    ScriptedResponder responder;
    Program program;
    QPointer<Frm_InterD> w;
};

TEST_F(FrmInterD, ControlsCaptionsAndTips) {
    // Removing the settings file keeps open() from connecting on its own.
    QFile::remove(workingFilePath(kFtpSettingsFile));
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(w->windowTitle(), "FTP_Browser(インターネットディスク)");
    const struct {
        const char* name;
        const char* text;
        const char* tip;
    } buttons[] = {
        {"Cmd_FDel", "削 除", ""},
        {"Cmd_Link", "接続", "ホストコンピューターに接続します"},
        {"Cmd_Copy1", "", "ホストコンピューターにファイルを送信します"},
        {"Cmd_Copy2", "", "ホストコンピューターからファイルを受信します"},
        {"Cmd_Del", "削 除", ""},
        {"Cmd_Refresh", "ﾘﾌﾚｯｼｭ", ""},
    };
    for (const auto& b : buttons) {
        auto* c = ctl<QAbstractButton>(b.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->text(), QString::fromUtf8(b.text)) << b.name;
        EXPECT_EQ(c->toolTip(), QString::fromUtf8(b.tip)) << b.name;
    }
    EXPECT_EQ(ctl<QGroupBox>("Frame1")->title(), "パソコン");
    EXPECT_EQ(ctl<QGroupBox>("Frame2")->title(), "サーバー");
    EXPECT_EQ(ctl<QLineEdit>("Txt_URL")->toolTip(), "ﾎｰﾑﾍﾟｰｼﾞのホスト名を入力します");
    EXPECT_EQ(ctl<QLineEdit>("Txt_PassWord")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ctl<QListWidget>("List1")->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(ctl<QListWidget>("List1")->toolTip(),
              "表示処理に時間がかかりますので、時間をおいてマウスをクリックして下さいして下さい");
    EXPECT_GE(ctl<QWidget>("Text1")->y(), 60000 / 15);
    // File1 starts at the process's current folder.
    EXPECT_EQ(ctl<FileListBox>("File1")->Path(), QDir::currentPath());
}

TEST_F(FrmInterD, NoSettingsMeansNoConnectAndThreeEmptyLinesAtClose) {
    const QString path = workingFilePath(kFtpSettingsFile);
    QFile::remove(path);
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(ctl<QLineEdit>("Txt_URL")->text().isEmpty());
    EXPECT_TRUE(ctl<QLineEdit>("Txt_PassWord")->text().isEmpty());
    EXPECT_TRUE(w->sentOperations().isEmpty());
    closeWindow();
    // Three CRLF-ended empty lines, one each for host, user and password, the same layout as
    // "h\r\nu\r\np\r\n" in the settings-file tests.
    EXPECT_EQ(readAll(path), QByteArray("\r\n\r\n\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the owner's read and write bits, even though the file did not exist before closing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FrmInterD, WindowsSettingsFileFillsTheBoxesWholeAndConnects) {
    // The copied file's password holds a comma and arrives whole in the box, so lines are not
    // split at commas. Saved settings make the window send "dir" as soon as it opens, with the
    // label at "/".
    ASSERT_TRUE(QFile::copy(fixturePath("windows-working-files/Torimo21.tmp"), workingFilePath(kFtpSettingsFile)));
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(ctl<QLineEdit>("Txt_URL")->text(), "ftp.example.ne.jp");
    EXPECT_EQ(ctl<QLineEdit>("Txt_UserID")->text(), "user01");
    EXPECT_EQ(ctl<QLineEdit>("Txt_PassWord")->text(), "pass,word");
    EXPECT_EQ(w->sentOperations(), QStringList{"dir"});
    EXPECT_EQ(label(), "/");
}

TEST_F(FrmInterD, SavedSettingsConnectAtOnceAndListTheWholeRoot) {
    ASSERT_TRUE(saveFtpSettings({server->host(), server->user(), server->password()}));
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(ctl<QLineEdit>("Txt_PassWord")->text(), server->password());
    // 42 = 40 long-named pages + "img/" + "a b.jpg"; the long names make the reply longer than one
    // 1024-character piece, so every piece must be joined for the count to be reached.
    ASSERT_TRUE(waitUntil([&] { return items().size() == 42; }, 20000)) << w->trace().toStdString();
    ASSERT_TRUE(settle());
    QSet<QString> expected{"img/", "a b.jpg"};
    for (int i = 0; i < 40; ++i)
        expected << QString("ページ %1 の長いファイル名 long file name.html").arg(i, 2, 10, QChar('0'));
    const QStringList got = items();
    // Compared as sets, so the host's order does not matter; the up entry must be absent at the
    // root.
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()), expected);
    EXPECT_FALSE(got.contains(kUp));
    EXPECT_EQ(label(), "/");
    // State 12 is recorded when a listing completes; the wrong-password test counts these entries.
    EXPECT_TRUE(w->trace().contains(" :  12"));

    // what is typed is kept for the next opening
    ctl<QLineEdit>("Txt_UserID")->setText("other,user");
    closeWindow();
    // Closing saves what is in the boxes, the edited user name and the unchanged password.
    EXPECT_EQ(loadFtpSettings()->user, "other,user");
    EXPECT_EQ(loadFtpSettings()->password, server->password());
}

TEST_F(FrmInterD, EnterAFolderAndGoUp) {
    ASSERT_NE(open(), nullptr);
    connectWindow();
    // A double-click on a folder item sends "cd img"; the listing below the root starts with the
    // up entry.
    listClick("img/", true);
    EXPECT_TRUE(w->sentOperations().contains("cd img"));
    EXPECT_EQ(label(), "/img/");
    ASSERT_TRUE(waitUntil([&] { return items().contains("b.jpg"); }));
    EXPECT_EQ(items(), (QStringList{kUp, "b.jpg"}));

    // A single click on the up entry is enough: it sends "cd .." and then "dir" as the last two
    // operations.
    listClick(kUp);
    EXPECT_EQ(w->sentOperations().mid(w->sentOperations().size() - 2), (QStringList{"cd ..", "dir"}));
    EXPECT_EQ(label(), "/");
    ASSERT_TRUE(waitUntil([&] { return items().contains("img/"); }));
    EXPECT_FALSE(items().contains(kUp));

    // connecting again starts at the log-in folder, whatever folder the host was in
    listClick("img/", true);
    ASSERT_EQ(label(), "/img/");
    click("Cmd_Link");
    ASSERT_TRUE(waitUntil([&] { return items().contains("img/"); }));
    EXPECT_EQ(label(), "/");
    EXPECT_FALSE(items().contains(kUp));

    // a file item is not a folder: a double-click only previews it
    const int sent = w->sentOperations().size();
    listClick("a b.jpg", true);
    EXPECT_EQ(w->sentOperations().size(), sent);
    EXPECT_EQ(label(), "/");
}

TEST_F(FrmInterD, ClickPreviewsTheItemThroughTheWebAddress) {
    ASSERT_NE(open(), nullptr);
    connectWindow();
    listClick("img/", true);
    ASSERT_TRUE(waitUntil([&] { return items().contains("b.jpg"); }));
    listClick("b.jpg");
    ASSERT_NE(fakes.lastPageView, nullptr);
    // The preview address puts the user name between host and folder, as previewAddress does in
    // the rules tests.
    EXPECT_EQ(fakes.lastPageView->calls.last(), "Navigate:http://" + server->host() + "/webuser/img/b.jpg");
}

TEST_F(FrmInterD, SendDeleteAndReceiveByteForByte) {
    ASSERT_NE(open(), nullptr);
    connectWindow();
    listClick("img/", true);
    ASSERT_TRUE(waitUntil([&] { return items().contains("b.jpg"); }));

    // send
    chooseLocalFile("a.jpg");
    responder.clear();
    click("Cmd_Copy1");
    const QString localFile = localDir + "/a.jpg";
    // The put names the full local path and the remote folder joined with the name; the bytes on
    // the server match binarySample(7) exactly, CR, LF and NUL included.
    EXPECT_TRUE(w->sentOperations().contains("put " + localFile + " /img/a.jpg"));
    EXPECT_EQ(readAll(server->path("img/a.jpg")), binarySample(7));
    EXPECT_EQ(responder.prompts(), (QStringList{localFile + " をサーバにコピーしますか？",
                                                localFile + " のコピーが終了しました!"}));
    ASSERT_TRUE(waitUntil([&] { return items().contains("a.jpg"); }));

    // delete on the host
    responder.clear();
    ctl<QListWidget>("List1")->setCurrentItem(item("a.jpg"));
    // Called directly, with "a.jpg" made current; the prompts show the question first and then the
    // done message.
    w->Cmd_Del_Click();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(w->sentOperations().contains("DELETE /img/a.jpg"));
    EXPECT_FALSE(QFile::exists(server->path("img/a.jpg")));
    EXPECT_FALSE(items().contains("a.jpg"));
    EXPECT_EQ(responder.prompts(), (QStringList{"a.jpg　を削除してもよろしいですか？", "a.jpg の削除が終了しました!"}));

    // receive, twice: the second copy never replaces the first
    for (const char* expectedName : {"b.jpg", "b(1).jpg"}) {
        responder.clear();
        ctl<QListWidget>("List1")->clearSelection();
        ctl<QListWidget>("List1")->setCurrentItem(item("b.jpg"));
        click("Cmd_Copy2");
        EXPECT_EQ(responder.prompts(), (QStringList{"b.jpg をパソコンにコピーしますか？", "取込が終了しました。"}));
        EXPECT_EQ(readAll(localDir + "/" + expectedName), binarySample(13)) << expectedName;
        EXPECT_TRUE(ctl<FileListBox>("File1")->findItems(expectedName, Qt::MatchExactly).size() == 1);
    }
}

TEST_F(FrmInterD, HostRefusalsAreReportedWithTheReply) {
    ASSERT_NE(open(), nullptr);
    connectWindow();

    // nothing chosen in the file list: the folder alone is refused
    chooseLocalFile("");
    responder.clear();
    // With no file chosen, the put sends the folder path ending in "/", the host refuses it, and
    // the second prompt starts with that path and the reply.
    click("Cmd_Copy1");
    ASSERT_EQ(responder.prompts().size(), 2) << responder.prompts().join(" | ").toStdString();
    EXPECT_TRUE(responder.prompts().at(1).startsWith(localDir + "/ をコピーできませんでした\n"))
        << responder.prompts().at(1).toStdString();

    // deleting a folder item: the host's 550 and its text
    responder.clear();
    // Deleting a folder item is refused by the host with 550; the folder stays and the trace keeps
    // an error line with the code.
    ctl<QListWidget>("List1")->setCurrentItem(item("img/"));
    w->Cmd_Del_Click();
    ASSERT_TRUE(settle());
    ASSERT_EQ(responder.prompts().size(), 2);
    EXPECT_TRUE(responder.prompts().at(1).startsWith("img/ を削除できませんでした\n550 "))
        << responder.prompts().at(1).toStdString();
    EXPECT_TRUE(QFileInfo(server->path("img")).isDir());
    EXPECT_TRUE(w->trace().contains("err =550:"));
}

TEST_F(FrmInterD, ReceiveSkipsFoldersAndCountsFailuresWithoutPartialFiles) {
    ASSERT_NE(open(), nullptr);
    connectWindow();
    chooseLocalFile("a.jpg");
    // gone from the host after it was listed
    ASSERT_TRUE(QFile::remove(server->path("a b.jpg")));
    QListWidget* list = ctl<QListWidget>("List1");
    list->clearSelection();
    item("img/")->setSelected(true);
    item("a b.jpg")->setSelected(true);
    // The Select flag adds "a b.jpg" to the selection instead of replacing it, so "img/" stays
    // selected too.
    list->setCurrentItem(item("a b.jpg"), QItemSelectionModel::Select);
    responder.clear();
    click("Cmd_Copy2");
    // Only the file gets a question, so the folder is skipped, and the failed file is counted as 1
    // in the done message.
    EXPECT_EQ(responder.prompts(), (QStringList{"a b.jpg をパソコンにコピーしますか？",
                                                "取込が終了しました。\n取り込めなかったファイルが 1 件あります。"}));
    // Hidden entries are included, so no partial or temporary file from the failed receive may
    // remain beside a.jpg.
    EXPECT_EQ(QDir(localDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.jpg"});
}

// A wrong password: the error states, the host's reply in a message, and no
// listing left on screen as if it were current.
TEST_F(FrmInterD, WrongPasswordShowsTheReplyAndEmptiesTheList) {
    ASSERT_NE(open(), nullptr);
    connectWindow();
    const int completedBefore = w->trace().count(" :  12");
    ctl<QLineEdit>("Txt_PassWord")->setText("wrong");
    responder.clear();
    listClick("img/", true);
    // The trace starts with the 530 error, so it holds only this attempt; no new state-12 entry
    // means no listing completed, and it ends at state 11.
    EXPECT_TRUE(w->trace().startsWith("err =530:")) << w->trace().toStdString();
    EXPECT_EQ(w->trace().count(" :  12"), completedBefore);
    EXPECT_TRUE(w->trace().endsWith(" :  11"));
    // The folder label stays at "/" although "cd img" was tried, and the old listing is emptied.
    EXPECT_EQ(label(), "/");
    EXPECT_TRUE(items().isEmpty());
    // The message comes up to 5 s after the failed sequence, carrying the host's 530 reply.
    ASSERT_TRUE(waitUntil([&] { return !responder.prompts().isEmpty(); }, 5000));
    EXPECT_TRUE(responder.prompts().last().startsWith("サーバー " + server->host() + " の一覧を取得できませんでした\n530 "))
        << responder.prompts().last().toStdString();
}

// Connecting to a host that refuses the connection: the old host's listing
// goes, and the reason is shown.
TEST_F(FrmInterD, RefusedConnectionShowsTheReasonAndEmptiesTheList) {
    ASSERT_NE(open(), nullptr);
    connectWindow();
    // a port nobody listens on
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    const QString closed = QString("127.0.0.1:%1").arg(ntohs(addr.sin_port));
    ctl<QLineEdit>("Txt_URL")->setText(closed);
    responder.clear();
    click("Cmd_Link");
    ASSERT_TRUE(waitUntil([&] { return !responder.prompts().isEmpty(); }, 20000)) << w->trace().toStdString();
    // The message names the refused host and the transfer layer's error code, 7 here.
    EXPECT_TRUE(responder.prompts().first().startsWith("サーバー " + closed + " の一覧を取得できませんでした\n7 "))
        << responder.prompts().first().toStdString();
    EXPECT_TRUE(items().isEmpty());
}

// A host whose users log in below a shared root: what the window sends,
// receives and deletes is in the log-in folder, and nothing above it changes.
TEST_F(FrmInterD, LoginFolderBelowTheRootIsTheWindowsRoot) {
    TestFtpServer::Options o;
    // Users of this server log in to "web", below its root; the files written above it must never
    // show, change or disappear.
    o.loginFolder = "web";
    TestFtpServer shared(o);
    ASSERT_TRUE(shared.start()) << shared.error().toStdString();
    writeFile(shared.path("a.jpg"), "top a");
    writeFile(shared.path("index.html"), "top index");
    writeFile(shared.path("web/index.html"), "web index");
    ASSERT_NE(open(), nullptr);
    ctl<QLineEdit>("Txt_URL")->setText(shared.host());
    ctl<QLineEdit>("Txt_UserID")->setText(shared.user());
    ctl<QLineEdit>("Txt_PassWord")->setText(shared.password());
    click("Cmd_Link");
    // The window's root is the log-in folder, so only web/index.html is listed.
    ASSERT_TRUE(waitUntil([&] { return items() == QStringList{"index.html"}; }, 20000)) << w->trace().toStdString();

    chooseLocalFile("a.jpg");
    click("Cmd_Copy1");
    EXPECT_EQ(readAll(shared.path("web/a.jpg")), binarySample(7));
    ASSERT_TRUE(waitUntil([&] { return items().contains("a.jpg"); }, 20000));

    // The receive goes to the folder Dir1 shows, here "in", not to the local folder used for
    // sending.
    QDir().mkpath(localDir + "/in");
    ctl<DirListBox>("Dir1")->setPath(localDir + "/in");
    listClick("index.html");
    click("Cmd_Copy2");
    EXPECT_EQ(readAll(localDir + "/in/index.html"), "web index");

    listClick("index.html");
    click("Cmd_Del");
    EXPECT_FALSE(QFile::exists(shared.path("web/index.html")));
    EXPECT_EQ(readAll(shared.path("a.jpg")), "top a");
    EXPECT_EQ(readAll(shared.path("index.html")), "top index");
}

// The TLS choice is made per host and kept in our own settings file.
TEST_F(FrmInterD, TlsChoiceIsKeptPerHost) {
    TestFtpServer::Options o;
    o.tls = "required";
    TestFtpServer secure(o);
    ASSERT_TRUE(secure.start()) << secure.error().toStdString();
    writeFile(secure.path("secure.html"), "s");
    // the test CA, and nothing that would be taken before it
    const QByteArray oldCa = qgetenv("SSL_CERT_FILE"), oldBundle = qgetenv("CURL_CA_BUNDLE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(secure.caFile()));
    qunsetenv("CURL_CA_BUNDLE");

    ASSERT_NE(open(), nullptr);
    // Three choices in this order; index 0 is what a host with no saved choice shows.
    auto* tls = ctl<QComboBox>("Cmb_TLS");
    EXPECT_EQ(tls->count(), 3);
    EXPECT_EQ(tls->itemText(0), "使う");
    EXPECT_EQ(tls->itemText(1), "必須");
    EXPECT_EQ(tls->itemText(2), "使わない");
    ctl<QLineEdit>("Txt_URL")->setText(secure.host());
    EXPECT_EQ(tls->currentIndex(), 0);
    ctl<QLineEdit>("Txt_UserID")->setText(secure.user());
    ctl<QLineEdit>("Txt_PassWord")->setText(secure.password());
    tls->setCurrentIndex(1);
    click("Cmd_Link");
    EXPECT_TRUE(waitUntil([&] { return items() == QStringList{"secure.html"}; }, 20000)) << w->trace().toStdString();
    // The server's command log has no "CLEAR PASS", so with TLS required the password never went
    // unencrypted; the choice is then saved for this host.
    EXPECT_FALSE(secure.commandLog().contains("CLEAR PASS"));
    EXPECT_EQ(loadFtpHostOptions(secure.host()).tls, FtpTls::Required);

    // another host shows its own choice; coming back shows this one's
    ctl<QLineEdit>("Txt_URL")->setText(server->host());
    // Changing the host box reloads that host's saved choice: the loopback server has none and
    // shows 0, the secure one shows 1 again.
    EXPECT_EQ(tls->currentIndex(), 0);
    ctl<QLineEdit>("Txt_URL")->setText(secure.host());
    EXPECT_EQ(tls->currentIndex(), 1);
    // The environment is put back as found; CURL_CA_BUNDLE is restored only if it was set before.
    if (oldCa.isNull()) qunsetenv("SSL_CERT_FILE");
    else qputenv("SSL_CERT_FILE", oldCa);
    if (!oldBundle.isNull()) qputenv("CURL_CA_BUNDLE", oldBundle);
}

TEST_F(FrmInterD, LocalDeleteAsksFirst) {
    ASSERT_NE(open(), nullptr);
    const struct {
        int answer;
        bool removed;
    } cases[] = {{vbNo, false}, {vbYes, true}};
    for (const auto& c : cases) {
        chooseLocalFile("a.jpg");
        responder.clear();
        responder.answerMsgBox(c.answer);
        // Each case must show exactly one question with the full local path, and File1 must follow
        // the file's removal.
        click("Cmd_FDel");
        EXPECT_EQ(responder.prompts(), QStringList{localDir + "/a.jpg を削除してもよろしいですか？"});
        EXPECT_EQ(QFile::exists(localDir + "/a.jpg"), !c.removed);
        EXPECT_EQ(ctl<FileListBox>("File1")->findItems("a.jpg", Qt::MatchExactly).isEmpty(), c.removed);
    }
}

// A host that accepts connections and never says a word.
class SilentHost {
public:
    // Listening with a backlog lets the kernel complete connections that are never accepted, so a
    // client connects but never gets a greeting.
    SilentHost() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(m_fd, 8) == 0) {
            socklen_t len = sizeof addr;
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
            m_port = ntohs(addr.sin_port);
        }
    }
    ~SilentHost() { ::close(m_fd); }
    QString host() const { return QString("127.0.0.1:%1").arg(m_port); }
    // False when bind or listen failed, since the port is read only after both succeed.
    bool ok() const { return m_port > 0; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Waiting on a silent host: the window keeps running its events, and the
// wait ends with a message.
TEST_F(FrmInterD, SilentHostNeitherFreezesNorHangs) {
    SilentHost silent;
    ASSERT_TRUE(silent.ok());
    ASSERT_NE(open(), nullptr);
    auto* inet = findControl<Inet>(w, "Inet1");
    ASSERT_NE(inet, nullptr);
    // Two-second limits keep the wait on the silent host short.
    inet->limits.connectTimeoutSecs = 2;
    inet->limits.lowSpeedTimeSecs = 2;
    ctl<QLineEdit>("Txt_URL")->setText(silent.host());
    ctl<QLineEdit>("Txt_UserID")->setText("u");
    w->Cmd_Link_Click();

    int ticks = 0;
    QTimer timer;
    // The timer ticks every 50 ms only while events run, so more than 10 ticks during the blocking
    // Cmd_Del_Click shows the event loop kept running through the wait.
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { ++ticks; });
    timer.start(50);
    QElapsedTimer t;
    t.start();
    responder.clear();
    // Added by hand because the silent host never sends a listing.
    ctl<QListWidget>("List1")->addItem("x.jpg");
    ctl<QListWidget>("List1")->setCurrentRow(0);
    w->Cmd_Del_Click();
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_GT(ticks, 10);
    // Two prompts: the delete question and then the failure message for "x.jpg".
    ASSERT_EQ(responder.prompts().size(), 2);
    EXPECT_TRUE(responder.prompts().at(1).startsWith("x.jpg を削除できませんでした"));
}

// The window closed while a sequence waits: it goes away at once, keeps its
// settings, and the waiting sequence ends quietly.
TEST_F(FrmInterD, ClosingWhileWaitingEndsCleanly) {
    SilentHost silent;
    ASSERT_TRUE(silent.ok());
    ASSERT_NE(open(), nullptr);
    ctl<QLineEdit>("Txt_URL")->setText(silent.host());
    ctl<QLineEdit>("Txt_UserID")->setText("closing");
    w->Cmd_Link_Click();
    ctl<QListWidget>("List1")->addItem("x.jpg");
    ctl<QListWidget>("List1")->setCurrentRow(0);
    responder.clear();
    // w is the timer's context, so the close does not fire if the window is already gone; it comes
    // 500 ms into the waiting delete.
    QTimer::singleShot(500, w.data(), [this] { w->close(); });
    QElapsedTimer t;
    t.start();
    w->Cmd_Del_Click();  // returns once the window is gone
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitUntil([&] { return w.isNull(); }, 5000));
    EXPECT_LT(t.elapsed(), 8000);
    // Only the question appears: the closing sequence ends without a failure message, and the
    // typed user is saved on close.
    EXPECT_EQ(responder.prompts(), QStringList{"x.jpg　を削除してもよろしいですか？"});
    EXPECT_EQ(loadFtpSettings()->user, "closing");
}

}  // namespace
