#pragma once

#include <QString>
#include <QWidget>

class DirListBox;
class DriveListBox;
class Program;
class QLabel;
class QLineEdit;
class QPushButton;

// The save-folder chooser "ファイルを保存するフォルダ". OK writes the chosen
// folder into Txt_Dir of the capture window that Program::CaptureForm
// designates (the one opened most recently), whichever window opened the
// chooser; every closing brings that window forward.
class Dialog : public QWidget {
    Q_OBJECT
public:
    explicit Dialog(Program& program, QWidget* parent = nullptr);

    void Form_Activate();
    void Dir1_Change();
    void Drive1_Change();
    void OKButton_Click();
    void CancelButton_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    // The designated capture window, loaded again if it was closed meanwhile.
    QWidget* captureWindow();
    void rememberCaptureWindow();

    Program& m_program;
    // The name of the designated window, so that it can be opened again
    // after it was closed while the chooser stayed open.
    QString m_captureName;

    DriveListBox* Drive1 = nullptr;
    DirListBox* Dir1 = nullptr;
    QLineEdit* Txt_Dir = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
};
