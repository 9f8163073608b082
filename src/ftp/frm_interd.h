#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class DirListBox;
class DriveListBox;
class FileListBox;
class Inet;
class PageView;
class Program;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QComboBox;

// The FTP window: the local pane, the remote pane and a preview of remote
// items through the user's web address.
class Frm_InterD : public QWidget {
    Q_OBJECT
public:
    explicit Frm_InterD(Program& program, QWidget* parent = nullptr);
    ~Frm_InterD() override;

    // Handlers, public so that the program (and tests) can run them.
    void Cmd_Link_Click();
    void Cmd_Refresh_Click();
    void Cmd_Copy1_Click();
    void Cmd_Copy2_Click();
    void Cmd_Del_Click();
    void Cmd_FDel_Click();
    void List1_Click();
    void List1_DblClick();
    void Dir1_Change();
    void Inet1_StateChanged(int state);

    // Which operation the next completed reply belongs to ("dir", "cd", "del", "get").
    QString LastCommand;

    // The trace of states and errors (the text of Text1).
    const QString& trace() const { return m_trace; }
    // Every operation string sent, in order.
    const QStringList& sentOperations() const { return m_sent; }
    // True while a sequence runs or an operation has not ended.
    bool busy() const;

    // Bounds of the waits: for the connection to become free before an
    // operation, and for one operation (the transfer itself is bounded by the
    // connection's own limits; this is the last resort).
    int idleWaitMs = 120000;
    int operationWaitMs = 30 * 60 * 1000;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    void Form_QueryUnload();
    void Form_Resize();
    void buildControls();

    struct Outcome {
        int state = 0;  // 12 done, 11 error, 0 not sent or not ended in time
        int code = 0;
        QString info;
        bool ok() const { return state == 12; }
    };
    // Sends an operation once the connection is free; the serial of the
    // operation, or 0 when it could not be sent.
    int sendOperation(const QString& operation);
    // Waits (events running) until operation `serial` ended. The window may be
    // gone afterwards: callers check their guard.
    Outcome waitForOperation(int serial);
    bool waitFor(const std::function<bool()>& done, int timeoutMs);
    void writeLogin();
    void goUp();
    // Shows the last failed listing's message once no sequence runs.
    void showPendingFailure();
    void sequenceEnded();
    void updateCursor();
    QString remoteFolder() const;
    QString localPath() const;

    Program& m_program;

    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    DriveListBox* Drive1 = nullptr;
    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    QLineEdit* Txt_URL = nullptr;
    QLineEdit* Txt_UserID = nullptr;
    QLineEdit* Txt_PassWord = nullptr;
    QLabel* Lbl_URL = nullptr;
    QListWidget* List1 = nullptr;
    PageView* brwWebBrowser = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QComboBox* Cmb_TLS = nullptr;
    Inet* Inet1 = nullptr;

    QString m_trace;
    QStringList m_sent;
    int m_sentCount = 0;       // operations sent
    int m_endedCount = 0;      // operations ended (state 11 or 12)
    QHash<int, QString> m_commandOf;  // LastCommand at the time each operation was sent
    QHash<int, Outcome> m_outcomes;
    int m_sequences = 0;       // sequences under way (they may nest while waiting)
    bool m_readingReply = false;
    bool m_inetUsed = false;
    QString m_pendingFailure;  // a failed listing's message, not shown yet
};
