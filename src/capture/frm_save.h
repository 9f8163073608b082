#pragma once

#include <QHash>

#include <QCheckBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "page_scanner.h"

class PageView;

class PageView;
class Program;

// The capture window "画像ファイルの取込": the scanner's finds in List1, the
// addresses to download in List2, a preview, and the download loop.
class Frm_Save : public QWidget {
    Q_OBJECT
public:
    explicit Frm_Save(Program& program, QWidget* parent = nullptr);
    ~Frm_Save() override;

    // Appends a found address to List1 unless it is there already.
    void Sub_リスト追加(const QString& 文字列);

    // Handlers, named after their control and event.
    void List1_Click();
    void List2_Click();
    void Cmd_Move_Click();
    void Cmd_AllMove_Click();
    void Cmd_Clear_Click();
    void Cmd_Sort_Click();
    void Cmd_Maximg_Click();
    void Cmd_Ichiran_Click();

    // Appends addresses to List2 one by one, as Cmd_Move does.
    void appendToSaveList(const QStringList& addresses);
    // The page an address was first found on ("" when not known).
    void noteFoundOn(const QString& address, const QString& page);
    QString foundOn(const QString& address) const;
    void Cmd_Dlog_Click();
    void Cmd_Save_Click();
    void Cmd_Cancel_Click();
    void Cmd_Retuen_Click();

    // Empty when idle, "0" while the download loop runs, "1" once the user
    // confirmed a cancel.
    QString SaveState;

    // Entries of the last download loop that could not be written.
    int lastFailures() const { return m_failures; }
    bool downloading() const { return m_downloading; }
    // The failed entries of the last loop, "address<TAB>reason", in list order.
    const QStringList& lastFailureList() const { return m_failureList; }

    // Controls; each name is also its objectName.
    QListWidget* List1 = nullptr;
    QListWidget* List2 = nullptr;
    QListWidget* List3 = nullptr;
    QPushButton* Cmd_Move = nullptr;
    QPushButton* Cmd_AllMove = nullptr;
    QPushButton* Cmd_Sort = nullptr;
    QPushButton* Cmd_Clear = nullptr;
    QPushButton* Cmd_Maximg = nullptr;
    QPushButton* Cmd_Ichiran = nullptr;
    PageView* brwWebBrowser = nullptr;
    QPushButton* Cmd_Save = nullptr;
    QPushButton* Cmd_Cancel = nullptr;
    QPushButton* Cmd_Dlog = nullptr;
    QPushButton* Cmd_Retuen = nullptr;
    QLineEdit* Txt_Dir = nullptr;
    QLineEdit* Txt_Suu = nullptr;
    QCheckBox* Chk_FileName = nullptr;
    QCheckBox* Chk_SkipSame = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QFrame* Shape1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void addToSaveList(const QString& text);
    void previewSelected(QListWidget* list);
    void releaseFetchedFiles();
    // Closes the window if the user closed it while the loop ran.
    bool closeIfAsked();

    Program& m_program;
    FoundList m_found;  // mirrors List1 for the constant-time duplicate test
    QHash<QString, QString> m_foundOn;  // address -> the page it was found on
    int m_failures = 0;
    QStringList m_failureList;
    bool m_downloading = false;
    bool m_closeWhenIdle = false;
};

// The page scanner behind "自動取込" (Program::Sub_Save): scans the page in
// the main window's address box into Frm_Save's List1 and shows the window.
// A second start while a scan runs is ignored. `kind` chooses the rules:
// the classic ones, or the full media scan (which also asks the page view
// what it shows when the start page is the page on screen).
void runPageScan(Program& program, ScanKind kind = ScanKind::Classic);

// The media the page view shows once its scripts have run: the images'
// current sources, video and audio sources and posters, computed
// background pictures, and the pictures, sounds and videos the page loaded.
// Empty for a view that is not a real page view, or after `timeoutMs`.
QStringList renderedPageMedia(PageView* view, int timeoutMs = 5000);

// The caption shown while a page is scanned, after its address.
inline constexpr const char* kScanningCaption = "　を処理中！(キャンセルは、ＳＴＯＰボタンを押してください)";
