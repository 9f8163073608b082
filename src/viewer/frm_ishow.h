#pragma once

#include <QString>
#include <QWidget>

class Program;
class PageView;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class Timer;

// The full-size viewer "画像の最大表示": shows the addresses a capture window
// hands over in Cbo_File one at a time, with stepping and a timed slide show.
// It has no folder of its own and reads nothing from disk.
class Frm_IShow : public QWidget {
    Q_OBJECT
public:
    explicit Frm_IShow(Program& program, QWidget* parent = nullptr);

    // Event handlers, named after their controls.
    void Cbo_File_Change();
    void Cmd_F_Click();
    void Cmd_B_Click();
    void Cmd_Disp_Click();
    void Cmd_Stop_Click();
    void Timer1_Timer();
    void Txt_Speed_Change();
    void VScroll1_Change();
    void OKButton_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void selectEntry(int index);

    Program& m_program;

    QLabel* Label1 = nullptr;
    QComboBox* Cbo_File = nullptr;
    PageView* brwWebBrowser = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton* Cmd_B = nullptr;
    QPushButton* Cmd_F = nullptr;
    QPushButton* Cmd_Disp = nullptr;
    QPushButton* Cmd_Stop = nullptr;
    QLineEdit* Txt_Speed = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* OKButton = nullptr;
    Timer* Timer1 = nullptr;

    // Margins taken at load, in twips.
    int m_mgnWidth = 0;
    int m_mgnHeight = 0;
    int m_mgnOKTop = 0;
    int m_mgnOKLeft = 0;
};

// Registers "Frm_IShow" with the program.
void registerIShowForm(Program& program);
