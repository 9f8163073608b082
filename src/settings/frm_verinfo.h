#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class Program;

// The about window: what the program is for, the disclaimer, and a button
// that starts the desktop's system-information program.
class Frm_VerInfo : public QWidget {
    Q_OBJECT
public:
    explicit Frm_VerInfo(Program& program, QWidget* parent = nullptr);

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QWidget* Line1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

    // Starts the system-information program, or says that there is none.
    void StartSysInfo();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void cmdOK_Click();
    void cmdSysInfo_Click();

    Program& m_program;
};
