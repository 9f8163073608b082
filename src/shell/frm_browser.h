#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QComboBox>

#include <array>

#include "dialogs.h"
#include "events.h"
#include "program.h"

class Inet;
class PageView;

// The main window: toolbar, address row, progress display, page view.
class Frm_Browser : public QMainWindow, public BrowserApi {
    Q_OBJECT
public:
    explicit Frm_Browser(Program& program, QWidget* parent = nullptr);
    ~Frm_Browser() override;

    // BrowserApi
    QWidget* window() override { return this; }
    Inet* inet1() override { return Inet1; }
    PageView* pageView() override { return brwWebBrowser; }
    void Sub_PSENT(const QVariant& psent, const QString& msg) override;
    QString addressText() const override;
    QString scratchText() const override;
    void setScratchText(const QString& text) override;
    void setCaption(const QString& caption) override;
    void setBusyCursor(bool busy) override;
    void Navigate(const QString& address) override;
    void Show() override;

    // Toolbar dispatch; the menu items call it with the button's index.
    void Cmd_Click(int Index);
    void Cmd_MouseMove(int Index);
    void Menu_Rclear_Click();
    void Cmd_Source_Click();
    // What toolbar button Index does, without the edited-address rule of
    // Cmd_Click; the browser keys run it.
    void runCommand(int Index);

    QString StartingAddress;
    QString AddressEdited;

    static constexpr int kButtons = 15;

    // Controls, by their window names (also their objectName).
    QWidget* picAddress = nullptr;
    std::array<QToolButton*, kButtons> Cmd{};
    QPushButton* Cmd_Source = nullptr;
    QLabel* lblAddress = nullptr;
    QLineEdit* Txt_Address = nullptr;
    QComboBox* Cbo_Address = nullptr;
    QListWidget* Lst_URL = nullptr;
    QComboBox* Cbo_Address2 = nullptr;
    QFrame* PBar = nullptr;
    QFrame* Pic_P1 = nullptr;
    QLabel* Lbl_P1 = nullptr;
    QLabel* Lbl_P2 = nullptr;
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    PageView* brwWebBrowser = nullptr;
    Inet* Inet1 = nullptr;
    CommonDialog CommonDialog1;
    Timer* timTimer = nullptr;

    // Menus.
    QMenu* Menu_FIle = nullptr;
    QAction* Menu_open = nullptr;
    QAction* Menu_Save = nullptr;
    QAction* Menu_Rclear = nullptr;
    QAction* Menu_End = nullptr;
    QMenu* Menu_Syori = nullptr;
    QAction* Menu_Syori_1 = nullptr;
    QAction* Menu_Syori_All = nullptr;  // the full media scan
    QAction* Menu_Syori_2 = nullptr;
    QAction* Menu_Syori_3 = nullptr;
    QAction* Menu_Syori_4 = nullptr;
    QMenu* Menu_ok = nullptr;
    QAction* Menu_Okiniiri = nullptr;
    QList<QAction*> Menu_o;  // element 0 is the separator
    QAction* Menu_Mail = nullptr;
    QAction* Menu_Kankyou = nullptr;
    QAction* Menu_GV = nullptr;
    QAction* Menu_Ver = nullptr;

    // Page open / save (toolbar 6 and 7), and the main transfer control's
    // state event, which only drains a completed response.
    void openPage();
    void savePage();
    void Inet1_StateChanged(int State);

    // Builds the favourites menu from the store (start-up step 6); run again
    // whenever the favourites window has saved the store.
    void buildFavouritesMenu();
    // A favourites menu item (Index 1 and up): opens the entry's address in
    // the page view; an entry without an address does nothing.
    void Menu_o_Click(int Index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload();
    void timTimer_Timer();
    void brwWebBrowser_DownloadComplete();
    void brwWebBrowser_NavigateComplete2(const QString& address);
    void brwWebBrowser_DownloadBegin();
    void brwWebBrowser_ProgressChange(int percent);
    void clearLoadProgress();
    void Txt_Address_Change();
    void Txt_Address_KeyDown(int keyCode);
    void Cbo_Address_Change(const QString& text);
    void Cbo_Address_Click(int index);
    void buildControls();
    void buildMenus();
    void buildKeys();
    // Moves and shrinks the restored window so that its frame lies inside
    // the screen's free area.
    void keepOnScreen();
public:
    // Where the history box's arrow begins, in the box's own pixels.
    int historyArrowLeft() const;
private:

    Program& m_program;
    // The progress display shows the page load (not a scan).
    bool m_loadProgressShown = false;
};
