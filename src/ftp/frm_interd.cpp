/*
 * A two-pane FTP window: the left pane browses local drives, folders and files, and the right pane
 * works with a host through an Inet control, listing the current remote folder in List1. Most
 * button handlers run as a sequence counted by SequenceScope. Within a sequence, sendOperation
 * waits until the control is idle, stamps the operation with a serial and runs it, and
 * waitForOperation waits until Inet1_StateChanged has recorded that serial's outcome. Listings
 * come through the same state handler, which reads the reply in chunks and refills List1 when the
 * operation ending was a dir. A failed listing is held in m_pendingFailure and shown only once no
 * sequence is running, and the connection settings are saved when the window closes.
 */
#include "frm_interd.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <utility>

#include "controltable.h"
#include "dialogs.h"
#include "events.h"
#include "filelists.h"
#include "ftp_logic.h"
#include "inet.h"
#include "pageview.h"
#include "program.h"
#include "twips.h"

namespace {

using Kind = ControlKind;

// The window's controls (twips; inside a frame relative to the frame).
const ControlRow kControls[] = {
    {"Frame1", Kind::GroupFrame, "パソコン", "", 60, 60, 2445, 6015},
    {"Label1", Kind::Label, "ドライブ", "", 120, 240, 1000, 255, "Frame1"},
    {"Drive1", Kind::Drive, "", "", 120, 480, 2205, 315, "Frame1"},
    {"Label2", Kind::Label, "フォルダ", "", 120, 900, 1000, 255, "Frame1"},
    {"Dir1", Kind::Dir, "", "", 120, 1140, 2205, 2000, "Frame1"},
    {"Label3", Kind::Label, "ファイル", "", 120, 3240, 900, 255, "Frame1"},
    {"Cmd_FDel", Kind::Button, "削 除", "", 1560, 3180, 765, 330, "Frame1"},
    {"File1", Kind::File, "", "", 120, 3540, 2205, 2355, "Frame1"},
    {"Frame2", Kind::GroupFrame, "サーバー", "", 2550, 60, 2865, 6015},
    {"Cmd_Link", Kind::ToolButton, "接続", "ホストコンピューターに接続します", 120, 240, 735, 495, "Frame2"},
    {"Label5", Kind::Label, "ホームページホスト名", "", 960, 240, 1785, 255, "Frame2"},
    {"Txt_URL", Kind::Text, "", "ﾎｰﾑﾍﾟｰｼﾞのホスト名を入力します", 960, 480, 1785, 285, "Frame2"},
    {"Label8", Kind::Label, "FTPユーザＩＤ", "", 120, 840, 1305, 255, "Frame2"},
    {"Txt_UserID", Kind::Text, "", "FTPユーザＩＤを入力します", 120, 1080, 1305, 285, "Frame2"},
    {"Label7", Kind::Label, "FTPパスワード", "", 1500, 840, 1245, 255, "Frame2"},
    {"Txt_PassWord", Kind::Password, "", "FTPパスワードを入力します", 1500, 1080, 1245, 285, "Frame2"},
    {"Lbl_URL", Kind::Label, "", "", 960, 1440, 1785, 255, "Frame2"},
    {"List1", Kind::List, "",
     "表示処理に時間がかかりますので、時間をおいてマウスをクリックして下さいして下さい",
     960, 1740, 1785, 4155, "Frame2"},
    {"Cmd_Copy1", Kind::ToolButton, "", "ホストコンピューターにファイルを送信します", 120, 1740, 735, 495, "Frame2"},
    {"Cmd_Copy2", Kind::ToolButton, "", "ホストコンピューターからファイルを受信します", 120, 2340, 735, 495, "Frame2"},
    {"Cmd_Del", Kind::Button, "削 除", "", 120, 2940, 735, 375, "Frame2"},
    {"Cmd_Refresh", Kind::Button, "ﾘﾌﾚｯｼｭ", "", 120, 3420, 735, 375, "Frame2"},
    // Added: the TLS choice for the host in the host box, kept per host.
    {"Label9", Kind::Label, "暗号化", "", 120, 3900, 735, 255, "Frame2"},
    {"Cmb_TLS", Kind::Combo, "", "このホストとの通信を暗号化（TLS）するかどうか：使う（ホストが対応していれば）／必須／使わない",
     120, 4140, 735, 315, "Frame2"},
    {"brwWebBrowser", Kind::PageView, "", "", 5490, 150, 5415, 5925},
    {"Text1", Kind::TextArea, "", "", 5490, 150, 1500, 500},
};

// Client area in twips; Form_Resize adds kBorderTwips and kCaptionTwips back so its rules work on
// the outer size.
constexpr int kClientWidth = 10995;
constexpr int kClientHeight = 6135;
// The window's outer size in the resize rules includes its border and caption.
constexpr int kBorderTwips = 120;
constexpr int kCaptionTwips = 510;

// Keeps count of the sequences under way; safe when the window goes away meanwhile.
class SequenceScope {
public:
    // The count stays raised for the scope's whole life, so busy() stays true and pending failure
    // messages wait while a handler is still waiting on operations.
    SequenceScope(QPointer<Frm_InterD> w, int& counter, std::function<void()> after)
        : m_w(std::move(w)), m_counter(counter), m_after(std::move(after)) {
        ++m_counter;
    }
    // If the window was destroyed while the handler waited, counter refers into the destroyed
    // object, so neither the counter nor the after callback is touched.
    ~SequenceScope() {
        if (!m_w) return;
        --m_counter;
        m_after();
    }

private:
    QPointer<Frm_InterD> m_w;
    int& m_counter;
    std::function<void()> m_after;
};

}  // namespace

// Form_Load runs last, after the controls exist, because with saved settings it connects at once.
Frm_InterD::Frm_InterD(Program& program, QWidget* parent) : QWidget(parent), m_program(program) {
    setObjectName("Frm_InterD");
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("FTP_Browser(インターネットディスク)");
    buildControls();
    resize(twips(kClientWidth), twips(kClientHeight));
    Form_Load();
}

Frm_InterD::~Frm_InterD() = default;

// The member pointers are looked up by the names the table gave the widgets, so both spellings
// must agree.
void Frm_InterD::buildControls() {
    ::buildControls(this, kControls);
    Drive1 = findChild<DriveListBox*>("Drive1");
    Dir1 = findChild<DirListBox*>("Dir1");
    File1 = findChild<FileListBox*>("File1");
    List1 = findChild<QListWidget*>("List1");
    // Delete on a list presses the delete button of its side.
    List1->setProperty("deleteButton", QStringLiteral("Cmd_Del"));
    File1->setProperty("deleteButton", QStringLiteral("Cmd_FDel"));
    brwWebBrowser = findChild<PageView*>("brwWebBrowser");
    Text1 = findChild<QPlainTextEdit*>("Text1");
    Txt_URL = findChild<QLineEdit*>("Txt_URL");
    Txt_UserID = findChild<QLineEdit*>("Txt_UserID");
    Txt_PassWord = findChild<QLineEdit*>("Txt_PassWord");
    Lbl_URL = findChild<QLabel*>("Lbl_URL");
    Frame1 = findChild<QGroupBox*>("Frame1");
    Frame2 = findChild<QGroupBox*>("Frame2");
    Cmb_TLS = findChild<QComboBox*>("Cmb_TLS");
    File1->setPattern("*.*");  // all files
    Cmb_TLS->addItems(ftpTlsChoices());
    // The choice shown is the one kept for the host being typed.
    connect(Txt_URL, &QLineEdit::textChanged, this, [this](const QString& host) {
        // Each edit of the host box reloads that host's kept options, so the combo follows the
        // typed host; Cmd_Link_Click saves a changed choice back.
        Cmb_TLS->setCurrentIndex(ftpTlsIndex(loadFtpHostOptions(host).tls));
    });

    // The send and receive buttons show which way the file goes.
    auto* copy1 = findChild<QToolButton*>("Cmd_Copy1");
    auto* copy2 = findChild<QToolButton*>("Cmd_Copy2");
    copy1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    copy2->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    copy1->setIconSize(QSize(twips(495), twips(375)));
    copy2->setIconSize(QSize(twips(495), twips(375)));

    // Inet1's StateChanged is the one place where operations end, which the serial counting in
    // sendOperation and waitForOperation relies on.
    Inet1 = Inet::create(this);
    Inet1->setObjectName("Inet1");
    connect(Inet1, &Inet::StateChanged, this, &Frm_InterD::Inet1_StateChanged);

    // Handlers that wait run from the event loop, not inside the control's
    // own mouse handling, so the control is never in the middle of an event
    // when the list is refilled or the window goes away.
    auto button = [this](const char* name, void (Frm_InterD::*handler)()) {
        QAbstractButton* b = findChild<QAbstractButton*>(name);
        connect(b, &QAbstractButton::clicked, this, handler, Qt::QueuedConnection);
    };
    button("Cmd_Link", &Frm_InterD::Cmd_Link_Click);
    button("Cmd_Refresh", &Frm_InterD::Cmd_Refresh_Click);
    button("Cmd_Copy1", &Frm_InterD::Cmd_Copy1_Click);
    button("Cmd_Copy2", &Frm_InterD::Cmd_Copy2_Click);
    button("Cmd_Del", &Frm_InterD::Cmd_Del_Click);
    button("Cmd_FDel", &Frm_InterD::Cmd_FDel_Click);
    connect(List1, &QListWidget::itemClicked, this, &Frm_InterD::List1_Click, Qt::QueuedConnection);
    connect(List1, &QListWidget::itemDoubleClicked, this, &Frm_InterD::List1_DblClick, Qt::QueuedConnection);
    // Dir1's change drives File1 directly, without queueing, since it does no waiting.
    connect(Dir1, &DirListBox::Change, this, &Frm_InterD::Dir1_Change);
}

// The drive handler is connected only after the starting drive is set, so that initial setDrive
// does not reach it.
void Frm_InterD::Form_Load() {
    // The local pane starts at the process's current folder.
    Drive1->setDrive(QDir::currentPath());
    Dir1->setPath(QDir::currentPath());
    File1->setPath(Dir1->Path());
    // Choosing a drive opens it in the folder list, as in the folder chooser.
    connect(Drive1, &DriveListBox::Change, this, [this] { Dir1->setPath(Drive1->Drive()); });

    // With saved settings the window connects at once; without them the user fills in the boxes
    // and presses the link button.
    if (const auto settings = loadFtpSettings()) {
        Txt_URL->setText(settings->host);
        Txt_UserID->setText(settings->user);
        Txt_PassWord->setText(settings->password);
        Cmd_Link_Click();
    }
    // Text1 holds the operation trace written by Inet1_StateChanged; it is moved out of sight but
    // kept.
    moveOutOfSight(Text1);
}

// Host, user and password are saved on every close; a failure is only reported, and the close goes
// ahead.
void Frm_InterD::Form_QueryUnload() {
    QString error;
    if (!saveFtpSettings({Txt_URL->text(), Txt_UserID->text(), Txt_PassWord->text()}, &error))
        MsgBox("接続設定を保存できませんでした。\n" + error, vbOKOnly | vbExclamation);
}

void Frm_InterD::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
}

void Frm_InterD::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

// Sizes are worked out on the outer window size. Example: a client 10995 by 6135 twips gives an
// outer 11115 by 6645, so both frames become 6045 high and the page view, starting at 5490,
// becomes 5425 by 5945. The lists end at the frames' bottom, and std::max keeps a very small
// window from giving negative sizes.
void Frm_InterD::Form_Resize() {
    // Does nothing until the page view pointer is set, so a resize that comes before buildControls
    // has run touches no control.
    if (!brwWebBrowser) return;
    const int height = toTwips(this->height()) + kCaptionTwips;
    const int width = toTwips(this->width()) + kBorderTwips;
    const int left = toTwips(brwWebBrowser->x());
    brwWebBrowser->resize(twips(std::max(0, width - left - 200)), twips(std::max(0, height - 700)));
    const int frameHeight = std::max(0, height - 600);
    Frame1->resize(Frame1->width(), twips(frameHeight));
    Frame2->resize(Frame2->width(), twips(frameHeight));
    List1->resize(List1->width(), std::max(0, twips(frameHeight) - List1->y()));
    File1->resize(File1->width(), std::max(0, twips(frameHeight) - File1->y()));
}

void Frm_InterD::Dir1_Change() { File1->setPath(Dir1->Path()); }

// Lbl_URL holds the remote folder the window takes as current; it changes only after the host
// confirms a move, or to "/" on a new connection.
QString Frm_InterD::remoteFolder() const { return Lbl_URL->text(); }

QString Frm_InterD::localPath() const { return localFilePath(File1->Path(), File1->FileName()); }

// Busy while a sequence runs, while an operation sent has not yet ended (more serials sent than
// ended), or while a reply is being read.
bool Frm_InterD::busy() const {
    return m_sequences > 0 || m_endedCount < m_sentCount || m_readingReply;
}

void Frm_InterD::updateCursor() {
    if (busy()) setCursor(Qt::WaitCursor);
    else unsetCursor();
}

void Frm_InterD::writeLogin() {
    Inet1->UserName = Txt_UserID->text();
    Inet1->Password = Txt_PassWord->text();
}

// Polls done every 20 ms inside a nested event loop, so signals such as Inet1's state changes keep
// arriving. Returns false on timeout and also when the window was destroyed meanwhile; callers
// tell the two apart through their own QPointer.
bool Frm_InterD::waitFor(const std::function<bool()>& done, int timeoutMs) {
    QPointer<Frm_InterD> self(this);
    QElapsedTimer timer;
    timer.start();
    while (self && !done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return bool(self);
}

// Returns the new serial, or 0 when the previous operation did not end within idleWaitMs or the
// window went away; waitForOperation turns 0 into a failed outcome.
int Frm_InterD::sendOperation(const QString& operation) {
    QPointer<Frm_InterD> self(this);
    // One operation at a time: wait for the one under way (and its reply) to end.
    const bool free = waitFor([this] { return !Inet1->StillExecuting() && !m_readingReply &&
                                              m_endedCount == m_sentCount; }, idleWaitMs);
    if (!self || !free) return 0;
    // Serials start at 1 and match the order in which Inet1_StateChanged counts endings, since
    // only one operation runs at a time; m_sent[serial-1] holds this operation's text.
    const int serial = ++m_sentCount;
    // LastCommand is recorded per serial, so the state handler knows what ended even after
    // LastCommand has moved on.
    m_commandOf.insert(serial, LastCommand);
    m_sent << operation;
    // Marks that an operation has been sent in this window, so the next Cmd_Link_Click sends close
    // first.
    m_inetUsed = true;
    updateCursor();
    Inet1->Execute(operation);
    return serial;
}

// Serial 0 means nothing was sent. Example: serial 3 waits until m_endedCount reaches 3, then
// takes its outcome out of m_outcomes so the map does not grow. A destroyed window gives a default
// Outcome.
Frm_InterD::Outcome Frm_InterD::waitForOperation(int serial) {
    if (serial == 0) return {0, 0, QStringLiteral("前の操作が終わりません")};
    QPointer<Frm_InterD> self(this);
    const bool ended = waitFor([this, serial] { return m_endedCount >= serial; }, operationWaitMs);
    if (!self) return {};
    if (!ended) return {0, 0, QStringLiteral("ホストから応答がありません")};
    return m_outcomes.take(serial);
}

// Every state is appended to the trace. Only states 11 and 12 end an operation here, and each one
// ends the oldest outstanding serial.
void Frm_InterD::Inet1_StateChanged(int state) {
    QPointer<Frm_InterD> self(this);
    m_trace += stateTrace(state);
    // The line for state 11 goes at the top of the trace, built from the control's response code
    // and response info.
    if (state == 11) m_trace.prepend(errorTraceLine(Inet1->ResponseCode, Inet1->ResponseInfo));
    Text1->setPlainText(m_trace);
    if (state != 11 && state != 12) return;

    const int serial = ++m_endedCount;
    const QString command = m_commandOf.take(serial);
    m_outcomes.insert(serial, {state, Inet1->ResponseCode, Inet1->ResponseInfo});
    // (LastCommand still says "dir" while a send runs: the operation itself tells)
    if (state == 11 && m_sent.value(serial - 1) == "dir") {
        // A listing that could not be had is not left on screen as if current.
        List1->clear();
        // The message waits in m_pendingFailure; a newer failure replaces one not yet shown.
        m_pendingFailure = listFailedMessage(Txt_URL->text(), Inet1->ResponseCode, Inet1->ResponseInfo);
        showPendingFailure();
    }
    if (state == 12) {
        // The reply in pieces, with events between them.
        m_readingReply = true;
        QString reply;
        // Reads pieces of up to 1024 characters until an empty one comes back.
        for (QString piece; !(piece = Inet1->GetChunk(1024, 0)).isEmpty();) {
            reply += piece;
            DoEvents();
            if (!self) return;
        }
        m_readingReply = false;
        // Only a reply to dir becomes the listing; listingItems also gets the remote folder it
        // belongs to.
        if (command == "dir") {
            List1->clear();
            List1->addItems(listingItems(reply, remoteFolder()));
        }
    }
    updateCursor();
}

// The condition is checked now, to skip the timer, and again when the timer fires, because a
// sequence may have started or the message been shown in between. std::exchange empties the field
// before MsgBox, so a nested call does not show the same message again.
void Frm_InterD::showPendingFailure() {
    // Told once the user's action has run its course, not in the middle of it.
    if (m_sequences > 0 || m_pendingFailure.isEmpty()) return;
    QTimer::singleShot(0, this, [this] {
        if (m_sequences > 0 || m_pendingFailure.isEmpty()) return;
        const QString message = std::exchange(m_pendingFailure, QString());
        MsgBox(message, vbOKOnly | vbExclamation);
    });
}

// Called by each SequenceScope as it ends, after the count has dropped.
void Frm_InterD::sequenceEnded() {
    updateCursor();
    showPendingFailure();
}

// The TLS choice is stored for the host only when it differs from the kept one, and is then given
// to Inet1 for this connection.
void Frm_InterD::Cmd_Link_Click() {
    QPointer<Frm_InterD> self(this);
    SequenceScope scope(self, m_sequences, [this] { sequenceEnded(); });
    updateCursor();
    Inet1->URL = "ftp://" + Txt_URL->text();
    writeLogin();
    const FtpHostOptions kept = loadFtpHostOptions(Txt_URL->text());
    FtpHostOptions options = kept;
    options.tls = ftpTlsAt(Cmb_TLS->currentIndex());
    if (options != kept) saveFtpHostOptions(Txt_URL->text(), options);
    Inet1->ftpOptions = options;
    // The last host's listing goes at once; the new one replaces it when it comes.
    List1->clear();
    m_pendingFailure.clear();
    // A new connection starts in the log-in folder, which the window calls "/".
    if (m_inetUsed) {
        // A close is sent only once some operation has been sent in this window's life.
        LastCommand = "close";
        sendOperation("close");
        if (!self) return;
    }
    LastCommand = "dir";
    sendOperation("dir");
    if (!self) return;
    // Set once dir has been sent, without waiting for its outcome; a new connection's folder label
    // does not depend on the listing succeeding.
    Lbl_URL->setText("/");
}

// Lists again the folder the host is in; the folder label is left as it is.
void Frm_InterD::Cmd_Refresh_Click() {
    QPointer<Frm_InterD> self(this);
    SequenceScope scope(self, m_sequences, [this] { sequenceEnded(); });
    updateCursor();
    LastCommand = "dir";
    sendOperation("dir");
}

void Frm_InterD::Cmd_Copy1_Click() {
    QPointer<Frm_InterD> self(this);
    const QString local = localPath();
    // The question comes before the scope, so a refused send never counts as a sequence; self is
    // checked because the window may close while the box is open.
    if (MsgBox(sendQuestion(local), vbYesNo | vbExclamation) != vbYes || !self) return;
    SequenceScope scope(self, m_sequences, [this] { sequenceEnded(); });
    updateCursor();
    writeLogin();
    // The put is waited on until it ends, so the message reports the host's answer; a 0 serial
    // from sendOperation becomes a failure with its own text.
    const Outcome sent = waitForOperation(sendOperation(putOperation(local, remoteFolder(), File1->FileName())));
    if (!self) return;
    // Told only once the host has answered, and as it answered.
    if (sent.ok()) MsgBox(sendDoneMessage(local), vbOKOnly | vbExclamation);
    else MsgBox(sendFailedMessage(local, sent.code, sent.info), vbOKOnly | vbExclamation);
    if (!self) return;
    // The refreshing dir is sent but not waited for; the listing comes later through
    // Inet1_StateChanged.
    LastCommand = "dir";
    sendOperation("dir");
}

void Frm_InterD::Cmd_Copy2_Click() {
    QPointer<Frm_InterD> self(this);
    const QListWidgetItem* focused = List1->currentItem();
    // The question names only the focused item, but every selected item is fetched below.
    if (MsgBox(receiveQuestion(focused ? focused->text() : QString()), vbYesNo | vbExclamation) != vbYes || !self)
        return;
    SequenceScope scope(self, m_sequences, [this] { sequenceEnded(); });
    updateCursor();
    QStringList chosen;
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->isSelected()) chosen << List1->item(i)->text();
    const QString folder = remoteFolder();
    int failed = 0;
    for (const QString& item : chosen) {
        DoEvents();
        if (!self) return;
        const QString name = receiveLocalName(item);
        // A folder item (and the up item) names no file: nothing to fetch.
        if (name.isEmpty() || item == QString::fromUtf8(kUpItem)) continue;
        const QString localFolder = File1->Path();
        // The local folder is created when missing, before each get.
        if (!QFileInfo(localFolder).isDir()) QDir().mkpath(localFolder);
        writeLogin();
        LastCommand = "get";
        const Outcome got =
            waitForOperation(sendOperation(getOperation(folder + item, localFilePath(localFolder, name))));
        if (!self) return;
        // Failures are only counted, and the loop goes on with the remaining items; the final
        // message reports the count.
        if (!got.ok()) ++failed;
    }
    LastCommand = "dir";
    // File1 is refreshed to show the received files; the remote listing is not asked for again.
    File1->Refresh();
    updateCursor();
    MsgBox(receiveDoneMessage(failed), vbOKOnly | vbExclamation);
}

void Frm_InterD::Cmd_Del_Click() {
    QPointer<Frm_InterD> self(this);
    const QListWidgetItem* focused = List1->currentItem();
    const QString item = focused ? focused->text() : QString();
    if (MsgBox(deleteQuestion(item), vbYesNo | vbExclamation) != vbYes || !self) return;
    SequenceScope scope(self, m_sequences, [this] { sequenceEnded(); });
    updateCursor();
    writeLogin();
    LastCommand = "del";
    const Outcome deleted = waitForOperation(sendOperation(deleteOperation(remoteFolder(), item)));
    if (!self) return;
    LastCommand = "dir";
    // The listing is waited on before the message, so List1 already shows the result when the user
    // is told.
    waitForOperation(sendOperation("dir"));
    if (!self) return;
    if (deleted.ok()) MsgBox(deleteDoneMessage(item), vbOKOnly | vbExclamation);
    else MsgBox(deleteFailedMessage(item, deleted.code, deleted.info), vbOKOnly | vbExclamation);
}

void Frm_InterD::Cmd_FDel_Click() {
    QPointer<Frm_InterD> self(this);
    const QString local = localPath();
    if (MsgBox(localDeleteQuestion(local), vbYesNo | vbExclamation) != vbYes || !self) return;
    // Only a regular file is removed; a folder path or a missing file does nothing.
    if (QFileInfo(local).isFile()) QFile::remove(local);  // a failure is passed over
    File1->Refresh();
}

void Frm_InterD::List1_Click() {
    const QListWidgetItem* focused = List1->currentItem();
    if (!focused) return;
    const QString item = focused->text();
    // The up item works on a single click, while folder items need a double click.
    if (item == QString::fromUtf8(kUpItem)) {
        goUp();
        return;
    }
    // Any other item is shown in the page view through a preview address built from the host, the
    // user, the remote folder and the item.
    brwWebBrowser->Navigate(previewAddress(Txt_URL->text(), Txt_UserID->text(), remoteFolder(), item));
}

void Frm_InterD::goUp() {
    QPointer<Frm_InterD> self(this);
    SequenceScope scope(self, m_sequences, [this] { sequenceEnded(); });
    updateCursor();
    // The parent is worked out before "cd .." is sent but applied to the label only when the host
    // reports success.
    const QString parent = parentFolder(remoteFolder());
    LastCommand = "cd";
    const Outcome moved = waitForOperation(sendOperation("cd .."));
    if (!self) return;
    // The folder follows the host: it changes only when the host moved.
    if (moved.ok()) Lbl_URL->setText(parent);
    LastCommand = "dir";
    sendOperation("dir");
}

void Frm_InterD::List1_DblClick() {
    const QListWidgetItem* focused = List1->currentItem();
    if (!focused) return;
    const QString item = focused->text();
    // Only folder items can be entered.
    if (!isFolderItem(item)) return;
    QPointer<Frm_InterD> self(this);
    SequenceScope scope(self, m_sequences, [this] { sequenceEnded(); });
    updateCursor();
    // The folder is read before the cd, so the new label is built from where the window was.
    const QString folder = remoteFolder();
    writeLogin();
    LastCommand = "cd";
    const Outcome entered = waitForOperation(sendOperation(enterOperation(item)));
    if (!self) return;
    if (entered.ok()) Lbl_URL->setText(enteredFolder(folder, item));
    LastCommand = "dir";
    sendOperation("dir");
}
