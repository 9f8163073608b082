#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "favourites_store.h"

class Program;

// The favourites window: files the page on screen under a folder, opens a
// saved page, and edits folders and entries. Works on the program's store and
// saves it every time it closes.
class Frm_Okiniiri : public QWidget {
    Q_OBJECT
public:
    explicit Frm_Okiniiri(Program& program, QWidget* parent = nullptr);

    // Event handlers, run by the controls (public so the main window and
    // tests can drive them as the controls do).
    void List1_Click();
    void List2_Click();
    void Cmd_Add_Click();
    void Cmd_FAdd_Click();
    void Cmd_FDel_Click();
    void Cmd_FEdit_Click();
    void Cmd_URL_Del_Click();
    void Cmd_URL_Edit_Click();
    void Cmd_Return_Click();
    void Sub_OpenEntry();

    // Controls, by their window names (also their objectName).
    QGroupBox* Frame1 = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Cmd_FAdd = nullptr;
    QPushButton* Cmd_FDel = nullptr;
    QPushButton* Cmd_FEdit = nullptr;
    QGroupBox* Frame2 = nullptr;
    QListWidget* List2 = nullptr;
    QPushButton* Cmd_URL_Del = nullptr;
    QPushButton* Cmd_URL_Edit = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Txt_LocationName = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Txt_LocationURL = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* Cmd_Add = nullptr;
    QPushButton* Cmd_Return = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void Form_QueryUnload();
    void refillList1();
    void refillList2(int folder);
    // The selected row of a list, or -1.
    static int selectedRow(const QListWidget* list);
    Favourites::FavouritesTables tables();

    Program& m_program;
    bool m_refilling = false;
    // The folder whose entries List2 shows.
    int m_list2Folder = 0;
};
