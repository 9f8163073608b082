#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

class Program;

// The settings window: the mail program (not stored: each opening starts
// from its first state) and what "自動取込" runs (kept in UserSettings
// when OK is pressed).
class Frm_Kankyou : public QWidget {
    Q_OBJECT
public:
    explicit Frm_Kankyou(Program& program, QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* Opt_Classic = nullptr;
    QRadioButton* Opt_Full = nullptr;
    QComboBox* Cmb_PerHost = nullptr;
    QPushButton* Cmd_OK = nullptr;
    QPushButton* Cmd_Cancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Cmd_OK_Click();
    void Cmd_Cancel_Click();
    void Form_QueryUnload();

    Program& m_program;
};
