#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class PageView;
class Program;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The sequential capture window "画像ファイルの取込": generates a numbered
// run between a first and a last address into List1, then works like the
// capture window: copy entries to the save list List2, choose the folder and
// download them with the shared writer.
class Frm_MSave : public QWidget {
    Q_OBJECT
public:
    explicit Frm_MSave(Program& program, QWidget* parent = nullptr);

    // Empty: idle; "0": a download runs; "1": the user asked to cancel it.
    QString SaveState;

    void Cmd_Sakusei_Click();
    void List1_Click();
    void List2_Click();
    void Cmd_Move_Click();
    void Cmd_Clear_Click();
    void Cmd_Maximg_Click();
    void Cmd_Dlog_Click();
    void Cmd_Save_Click();
    void Cmd_Cancel_Click();
    void Cmd_Retuen_Click();

    // The failed entries of the last save, "address<TAB>reason", in list order.
    const QStringList& lastFailureList() const { return m_failureList; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();

    Program& m_program;
    bool m_saving = false;
    // The window was asked to close while a download ran: it closes when the
    // loop has stopped, not under its feet.
    bool m_closeWhenDone = false;
    QStringList m_failureList;

    QLineEdit* Txt_File1 = nullptr;
    QLineEdit* Txt_File2 = nullptr;
    QPushButton* Cmd_Sakusei = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Cmd_Move = nullptr;
    QListWidget* List2 = nullptr;
    QPushButton* Cmd_Clear = nullptr;
    QPushButton* Cmd_Maximg = nullptr;
    PageView* brwWebBrowser = nullptr;
    QPushButton* Cmd_Save = nullptr;
    QPushButton* Cmd_Cancel = nullptr;
    QPushButton* Cmd_Dlog = nullptr;
    QPushButton* Cmd_Retuen = nullptr;
    QLineEdit* Txt_Dir = nullptr;
    QLineEdit* Txt_Suu = nullptr;
    QCheckBox* Chk_FileName = nullptr;
    QCheckBox* Chk_SkipSame = nullptr;
    QLabel* Label7 = nullptr;
};

// Registers "Frm_MSave" and the save-folder chooser "Dialog" with the program.
void registerMSaveForms(Program& program);
