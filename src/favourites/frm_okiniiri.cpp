/*
 * A window that lists the favourite folders in List1 and the entries of one folder in List2, both
 * read straight from the program's store through tables(). Choosing a folder refills List2 and
 * enables the add button, and clicking an entry opens its address in the browser. The remaining
 * buttons add, rename and delete folders and entries through the Favourites functions, then
 * refresh the lists from the store. Edits change only the store until the window closes; closing
 * saves the store to the two files, signals the program and shows the browser again. m_refilling
 * and m_list2Folder keep the two lists consistent while List1 is rebuilt or has lost its
 * selection.
 */
#include "frm_okiniiri.h"

#include <QCloseEvent>

#include "controltable.h"
#include "dialogs.h"
#include "program.h"
#include "twips.h"

namespace {

using Kind = ControlKind;

// Positions in twips; inside a frame they count from the frame's corner.
const ControlRow kControls[] = {
    {"Label2", Kind::WrapLabel, "タイトル", nullptr, 60, 75, 735, 240},
    {"Txt_LocationName", Kind::Text, "", nullptr, 840, 30, 4215, 270},
    {"Label4", Kind::WrapLabel, "ＵＲＬ", nullptr, 60, 345, 735, 240},
    {"Txt_LocationURL", Kind::Text, "", nullptr, 840, 300, 4215, 270},
    {"Label6", Kind::WrapLabel, "追加する時は、フォルダーを指定して、下のボタンを押してください！", nullptr,
     5130, 45, 4875, 240},
    {"Cmd_Add", Kind::Button, "追　加", nullptr, 6210, 300, 3795, 285},
    {"Frame1", Kind::GroupFrame, "お気に入りフォルダー", nullptr, 30, 600, 3945, 3885},
    {"Cmd_FAdd", Kind::Button, "ﾌｫﾙﾀﾞｰ追加", nullptr, 120, 270, 1155, 330, "Frame1"},
    {"Cmd_FDel", Kind::Button, "ﾌｫﾙﾀﾞｰ削除", nullptr, 1320, 270, 1155, 330, "Frame1"},
    {"Cmd_FEdit", Kind::Button, "ﾌｫﾙﾀﾞｰ名称変更", nullptr, 2520, 270, 1305, 330, "Frame1"},
    {"List1", Kind::List, "", nullptr, 120, 660, 3705, 3105, "Frame1"},
    {"Frame2", Kind::GroupFrame, "お気に入り (クリックしてください)", nullptr, 3990, 600, 5985, 3885},
    {"Cmd_URL_Del", Kind::Button, "お気に入り削除", nullptr, 120, 270, 1455, 330, "Frame2"},
    {"Cmd_URL_Edit", Kind::Button, "お気に入り修正", nullptr, 1620, 270, 1455, 330, "Frame2"},
    {"List2", Kind::List, "", "クリックしますと、ホームページが表示されます", 120, 660, 5745, 3105, "Frame2"},
    {"Cmd_Return", Kind::Button, "閉じる", nullptr, 8490, 4560, 1485, 330},
};

// Client area size in twips, which the constructor turns into pixels through twips().
constexpr int kClientWidth = 10035;
constexpr int kClientHeight = 4920;

const char* const kTitle = "お気に入り(残しておきたいページは、お気に入りにいれておきましょう！)";
const char* const kFolderPrompt = "フォルダーの名前を入力してください！";
// Appended to the name of the folder or entry to be deleted, to form the confirmation question.
const char* const kDeleteQuestion = "　を削除してもよろしいですか？";

}  // namespace

// Controls are built and signals wired before Form_Load, because Form_Load's setCurrentRow relies
// on the List1 connection to run List1_Click.
Frm_Okiniiri::Frm_Okiniiri(Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName(QStringLiteral("Frm_Okiniiri"));
    // Closing unloads the window; the next opening builds its lists anew.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(kTitle));
    resize(twips(kClientWidth), twips(kClientHeight));
    buildControls();

    // The signal also fires on changes made in code. Refills are muted by m_refilling, and a
    // cleared selection gives row -1, so only an actual choice of folder reaches List1_Click.
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_refilling && selectedRow(List1) >= 0) List1_Click();
    });
    // A single click and activation both open the entry, so either way of choosing it navigates.
    connect(List2, &QListWidget::itemClicked, this, [this] { List2_Click(); });
    connect(List2, &QListWidget::itemActivated, this, [this] { List2_Click(); });
    connect(Cmd_Add, &QPushButton::clicked, this, [this] { Cmd_Add_Click(); });
    connect(Cmd_FAdd, &QPushButton::clicked, this, [this] { Cmd_FAdd_Click(); });
    connect(Cmd_FDel, &QPushButton::clicked, this, [this] { Cmd_FDel_Click(); });
    connect(Cmd_FEdit, &QPushButton::clicked, this, [this] { Cmd_FEdit_Click(); });
    connect(Cmd_URL_Del, &QPushButton::clicked, this, [this] { Cmd_URL_Del_Click(); });
    connect(Cmd_URL_Edit, &QPushButton::clicked, this, [this] { Cmd_URL_Edit_Click(); });
    connect(Cmd_Return, &QPushButton::clicked, this, [this] { Cmd_Return_Click(); });

    Form_Load();
}

// The shared builder creates the widgets by their names in kControls; the member pointers are then
// looked up by those same names, so both spellings must agree.
void Frm_Okiniiri::buildControls() {
    ::buildControls(this, kControls);
    // One folder, one entry at a time.
    for (const char* name : {"List1", "List2"})
        findChild<QListWidget*>(QString::fromLatin1(name))->setSelectionMode(QAbstractItemView::SingleSelection);
    Frame1 = findChild<QGroupBox*>(QStringLiteral("Frame1"));
    List1 = findChild<QListWidget*>(QStringLiteral("List1"));
    Cmd_FAdd = findChild<QPushButton*>(QStringLiteral("Cmd_FAdd"));
    Cmd_FDel = findChild<QPushButton*>(QStringLiteral("Cmd_FDel"));
    Cmd_FEdit = findChild<QPushButton*>(QStringLiteral("Cmd_FEdit"));
    Frame2 = findChild<QGroupBox*>(QStringLiteral("Frame2"));
    List2 = findChild<QListWidget*>(QStringLiteral("List2"));
    Cmd_URL_Del = findChild<QPushButton*>(QStringLiteral("Cmd_URL_Del"));
    Cmd_URL_Edit = findChild<QPushButton*>(QStringLiteral("Cmd_URL_Edit"));
    // Delete on a list presses its delete button.
    List1->setProperty("deleteButton", QStringLiteral("Cmd_FDel"));
    List2->setProperty("deleteButton", QStringLiteral("Cmd_URL_Del"));
    Label2 = findChild<QLabel*>(QStringLiteral("Label2"));
    Txt_LocationName = findChild<QLineEdit*>(QStringLiteral("Txt_LocationName"));
    Label4 = findChild<QLabel*>(QStringLiteral("Label4"));
    Txt_LocationURL = findChild<QLineEdit*>(QStringLiteral("Txt_LocationURL"));
    Label6 = findChild<QLabel*>(QStringLiteral("Label6"));
    Cmd_Add = findChild<QPushButton*>(QStringLiteral("Cmd_Add"));
    Cmd_Return = findChild<QPushButton*>(QStringLiteral("Cmd_Return"));

    // The instruction is long for the strip above the add button; a smaller
    // type keeps it on one line there.
    QFont small = Label6->font();
    small.setPixelSize(10);
    Label6->setFont(small);
    Label6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Stays disabled until a folder is chosen, since Cmd_Add_Click needs a selected folder to add
    // to.
    Cmd_Add->setEnabled(false);
}

// FavouritesTables holds references, so each call gives a view of the program's store itself, and
// every edit made through it is what the program sees.
Favourites::FavouritesTables Frm_Okiniiri::tables() {
    return {m_program.Favourites.FolderName, m_program.Favourites.FolderEntry};
}

// Takes the first selected item; with the single-selection mode set in buildControls that is the
// only one.
int Frm_Okiniiri::selectedRow(const QListWidget* list) {
    const auto items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

// m_refilling holds off the selection handler while items are removed and added. The selection is
// cleared, so no folder counts as chosen until the user picks one, while List2 keeps showing
// m_list2Folder.
void Frm_Okiniiri::refillList1() {
    m_refilling = true;
    List1->clear();
    const auto t = tables();
    const int n = Favourites::folderCount(t);
    for (int f = 0; f < n; ++f) List1->addItem(t.FolderName[f]);
    List1->clearSelection();
    m_refilling = false;
}

// Records the folder shown, so Cmd_URL_Edit_Click edits the right row even when List1 has no
// selection.
void Frm_Okiniiri::refillList2(int folder) {
    List2->clear();
    const auto t = tables();
    const int n = Favourites::entryCount(t, folder);
    for (int e = 0; e < n; ++e) List2->addItem(t.FolderEntry[folder][e]);
    m_list2Folder = folder;
}

// List2 is filled for folder 0 first, so it has content even when List1 ends up empty;
// setCurrentRow then selects folder 0 through the normal click path.
void Frm_Okiniiri::Form_Load() {
    refillList1();
    refillList2(0);
    if (List1->count() > 0) List1->setCurrentRow(0);  // runs List1_Click
}

// The add button's caption carries the chosen folder's name, so the user sees where a new entry
// will go.
void Frm_Okiniiri::List1_Click() {
    const int f = selectedRow(List1);
    if (f < 0) return;
    refillList2(f);
    Cmd_Add->setText(QStringLiteral("フォルダー ") + List1->item(f)->text() + QStringLiteral(" に追加する"));
    Cmd_Add->setEnabled(true);
}

void Frm_Okiniiri::List2_Click() { Sub_OpenEntry(); }

void Frm_Okiniiri::Sub_OpenEntry() {
    const int e = selectedRow(List2);
    if (e < 0) return;
    const auto address = Favourites::entryAddress(List2->item(e)->text());
    // An entry without a closed address has nothing to open.
    if (!address) return;
    setCursor(Qt::WaitCursor);
    if (BrowserApi* browser = m_program.browser()) browser->Navigate(*address);
    unsetCursor();
}

// An entry is stored as name(address), the form entryAddress reads back when the entry is opened.
void Frm_Okiniiri::Cmd_Add_Click() {
    const int f = selectedRow(List1);
    if (f < 0) return;
    const QString text =
        Txt_LocationName->text() + QLatin1Char('(') + Txt_LocationURL->text() + QLatin1Char(')');
    const auto slot = Favourites::addEntry(tables(), f, text);
    // text always contains the two parentheses and so is never empty; the only failure left is a
    // folder already holding 101 entries.
    if (!slot) {
        MsgBox(QStringLiteral("このフォルダーには、これ以上お気に入りを追加できません。（101件まで）"),
               vbExclamation);
        return;
    }
    // Adds the stored text rather than the typed one, because singleLine may have turned line
    // breaks into blanks.
    List2->addItem(m_program.Favourites.FolderEntry[f][*slot]);
    Txt_LocationName->clear();
    Txt_LocationURL->clear();
}

void Frm_Okiniiri::Cmd_FAdd_Click() {
    const QString name = InputBox(QString::fromUtf8(kFolderPrompt));
    if (name.isEmpty()) return;
    const auto slot = Favourites::addFolder(tables(), name);
    // The name is non-empty here, so the only failure left from addFolder is all 101 folder slots
    // being in use.
    if (!slot) {
        MsgBox(QStringLiteral("これ以上フォルダーを追加できません。（101個まで）"), vbExclamation);
        return;
    }
    // Shows the stored name, which may differ from the typed one by singleLine's replacements.
    List1->addItem(m_program.Favourites.FolderName[*slot]);
}

// Asks with the folder's name, then deletes the folder with all its entries. Later folders move up
// a slot, so both lists are rebuilt, List1 is left without a selection and List2 goes back to
// folder 0.
void Frm_Okiniiri::Cmd_FDel_Click() {
    const int f = selectedRow(List1);
    if (f < 0) return;
    const QString question = List1->item(f)->text() + QString::fromUtf8(kDeleteQuestion);
    if (MsgBox(question, vbYesNo + vbExclamation) != vbYes) return;
    Favourites::deleteFolder(tables(), f);
    refillList1();
    refillList2(0);
}

// The current name is offered as the default. After the rename List1 is rebuilt and loses its
// selection, which is why Cmd_URL_Edit_Click goes by m_list2Folder.
void Frm_Okiniiri::Cmd_FEdit_Click() {
    const int f = selectedRow(List1);
    if (f < 0) return;
    const QString name = InputBox(QString::fromUtf8(kFolderPrompt), QStringLiteral("フォルダーの名前変更"),
                                  List1->item(f)->text());
    if (name.isEmpty()) return;
    Favourites::renameFolder(tables(), f, name);
    refillList1();
}

// List1_Click afterwards refills List2 from the store, so the entries that moved up show at their
// new rows.
void Frm_Okiniiri::Cmd_URL_Del_Click() {
    const int f = selectedRow(List1);
    if (f < 0) return;
    const int e = selectedRow(List2);
    const QString entry = e >= 0 ? List2->item(e)->text() : QString();
    if (MsgBox(entry + QString::fromUtf8(kDeleteQuestion), vbYesNo + vbExclamation) != vbYes) return;
    if (e >= 0) Favourites::deleteEntry(tables(), f, e);
    List1_Click();
}

// The List2 row is the entry slot, since refillList2 adds slots 0 up to entryCount in order.
void Frm_Okiniiri::Cmd_URL_Edit_Click() {
    const int e = selectedRow(List2);
    if (e < 0) return;
    const QString text = InputBox(QStringLiteral("お気に入りの名前を入力してください！"),
                                  QStringLiteral("お気に入りの名前変更"), List2->item(e)->text());
    if (text.isEmpty()) return;
    // The entry belongs to the folder List2 shows; after a rename List1 has
    // no selection while List2 still shows the renamed folder.
    const int f = m_list2Folder;
    Favourites::setEntry(tables(), f, e, text);
    refillList2(f);
}

void Frm_Okiniiri::Cmd_Return_Click() { close(); }

// Every close, by the button or by the window frame, saves through Form_QueryUnload, and the close
// is accepted even when saving fails.
void Frm_Okiniiri::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
}

// On failure save has already put the old files back, which is what the message reports; the store
// keeps the edits for the rest of the run.
void Frm_Okiniiri::Form_QueryUnload() {
    QString error;
    if (!Favourites::save(tables(), &error)) {
        MsgBox(QStringLiteral("お気に入りを保存できませんでした。前回保存した内容はそのまま残っています。\n") + error,
               vbExclamation);
    }
    // The favourites menu follows the store as it is now, saved or not: it
    // is what this run works with.
    emit m_program.favouritesSaved();
    // Shows the browser window again when the program has one.
    if (BrowserApi* browser = m_program.browser()) browser->Show();
}
