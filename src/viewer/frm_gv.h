#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class DirListBox;
class DriveListBox;
class FileListBox;
class PageView;
class Program;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class Spread;
class Timer;

// The image and page viewer "画像・ホームページビューアー": the files of a
// folder in a list grid (as paths or as pictures), the selected one shown
// large, stepping and a timed slide show.
class Frm_GV : public QWidget {
    Q_OBJECT
public:
    explicit Frm_GV(Program& program, QWidget* parent = nullptr);

    // Event handlers, named after their controls.
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void SS_IMGList_Click(int col, int row);
    void Opt_file_Click();
    void Cmd_B_Click();
    void Cmd_F_Click();
    void Cmd_Disp_Click();
    void Cmd_Stop_Click();
    void Timer1_Timer();
    void Txt_Speed_Change();
    void VScroll1_Change();
    void Command1_Click();
    void Cmd_Paint_Click();

    // "1" while a listing runs.
    QString Flg_Listing() const { return m_flgListing; }
    // The picture the image holder decoded last.
    QPixmap IMG_Picture() const { return m_imgPicture; }
    Timer* timer() const { return Timer1; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void listFolder();
    // Selects entry i of the file list (-1: none) and shows it at once.
    void selectEntry(int index);
    int selectedIndex() const;
    void makeTextCell(const QString& text);
    QSize listPictureSize() const;

    Program& m_program;

    QLabel* Label1 = nullptr;
    DriveListBox* Drive1 = nullptr;
    QLabel* Label2 = nullptr;
    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Lbl_File = nullptr;
    QRadioButton* Opt_file_0 = nullptr;
    QRadioButton* Opt_file_1 = nullptr;
    Spread* SS_IMGList = nullptr;
    Spread* SS_IMG = nullptr;
    PageView* WebBrowser1 = nullptr;
    QLabel* IMG = nullptr;
    QFrame* Frame1 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Txt_Speed = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QPushButton* Cmd_Disp = nullptr;
    QPushButton* Cmd_Stop = nullptr;
    QPushButton* Cmd_B = nullptr;
    QPushButton* Cmd_F = nullptr;
    QPushButton* Cmd_Paint = nullptr;
    QPushButton* Command1 = nullptr;
    Timer* Timer1 = nullptr;

    // Margins taken at load, in twips.
    int m_mgnWidth = 0;
    int m_mgnHeight = 0;
    QString m_flgListing;
    // Counts listings, so that a listing started inside a running one (a mode
    // or folder change) takes over and the older one ends.
    int m_listingGeneration = 0;
    QPixmap m_imgPicture;
};
