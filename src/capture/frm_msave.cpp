/*
 * A window that captures a numbered run of files. It builds the run from a first and a last
 * address, lets the user move entries into a save list, previews the current entry in a page view,
 * and saves the list into a folder. Cmd_Save_Click runs capture::saveAll while pumping events, so
 * the other buttons stay live during the loop; they reach the loop through SaveState ("1" asks it
 * to stop), m_saving and m_closeWhenDone. A QPointer guards the hooks and the code after the loop,
 * since the window deletes itself once it is closed. registerMSaveForms registers this window and
 * the folder chooser with the program.
 */
#include "frm_msave.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "controltable.h"
#include "dialog.h"
#include "dialogs.h"
#include "download.h"
#include "events.h"
#include "inet.h"
#include "numbered_run.h"
#include "pageview.h"
#include "program.h"
#include "twips.h"

namespace {

using Kind = ControlKind;

const char* const kListTip = "マウスでクリックして、選択します。複数選択のときは、マウスをドラッグしてください";
const char* const kMoveTip = "このボタンを押しますと、選択されたファイルが下に表示されます";
const char* const kSaveListTip = "取り込む画像ファイルをマウスで選択して、上の↓のボタンを押してください。\n";
const char* const kPreviewTip = "左側の画像ファイル名をクリックしますと、その画像がここに表示されます";

// The window's controls (twips). Decorations first, so that they stay behind.
const ControlRow kControls[] = {
    {"Shape1", Kind::Box, "", "", 6465, 6000, 5490, 1470},
    {"Line1", Kind::Line, "", "", 90, 1320, 6285, 15},
    {"Label9", Kind::WrapLabel, "", "", 90, 7380, 15, 15},
    {"Label10", Kind::WrapLabel,
     "開始画像には、番号の小さい画像ファイルを設定します。終了画像には、番号の大きい画像ファイルを指定します。",
     "", 90, 60, 6285, 450},
    {"Label11", Kind::WrapLabel, "例） a001.jpg～a050.jpgまでの連続取込", "", 90, 510, 6285, 255},
    {"Label12", Kind::WrapLabel, "開始画像→http://www.example.jp/aaa/a001.jpg", "", 90, 765, 6285, 255},
    {"Label13", Kind::WrapLabel, "終了画像→http://www.example.jp/aaa/a050.jpg", "", 90, 1020, 6285, 255},
    {"Label3", Kind::WrapLabel, "1.開始画像", "", 90, 1425, 1200, 255},
    {"Txt_File1", Kind::Text, "http://", "", 1320, 1395, 5055, 300},
    {"Label8", Kind::WrapLabel, "2.終了画像", "", 90, 1785, 1200, 255},
    {"Txt_File2", Kind::Text, "http://", "", 1320, 1755, 5055, 300},
    {"Label1", Kind::WrapLabel, "連番の画像ファイル(連続したファイのみ)", "", 90, 2205, 4500, 255},
    {"Cmd_Sakusei", Kind::Button, "画像ファイル作成", "", 4695, 2130, 1680, 345},
    {"List1", Kind::List, "", kListTip, 90, 2505, 6285, 1800},
    {"Cmd_Move", Kind::ArrowButton, "", kMoveTip, 90, 4365, 615, 375},
    {"Cmd_Clear", Kind::Button, "クリアー", "", 780, 4365, 1095, 375},
    {"Cmd_Maximg", Kind::Button, "画像の最大表示", "", 1950, 4365, 1800, 375},
    {"Label2", Kind::WrapLabel, "取込画像ファイル", "", 90, 4815, 2000, 255},
    {"List2", Kind::List, "", kSaveListTip, 90, 5085, 6285, 1500},
    {"Label4", Kind::WrapLabel, "取込画像保存先フォルダ", "", 90, 6675, 2000, 255},
    {"Txt_Dir", Kind::Text, "", "", 2100, 6645, 4275, 300},
    {"Label5", Kind::WrapLabel, "取込画像数", "", 90, 7065, 1000, 255},
    {"Txt_Suu", Kind::Text, "取込画像ファイルの数", "", 1140, 7035, 825, 300},
    {"Chk_FileName", Kind::Check, "アドレスをファイル名に考慮する", "", 2100, 7035, 4275, 300},
    {"Chk_SkipSame", Kind::Check, "同じ内容のファイルは保存しない", "", 2100, 7335, 4275, 300},
    {"Label6", Kind::WrapLabel, "画像(左の画像ファイルをクリックしてください)", "", 6525, 60, 5400, 255},
    {"brwWebBrowser", Kind::PageView, "", kPreviewTip, 6525, 330, 5400, 5580},
    {"Cmd_Save", Kind::Button, "取込画像ファイルの保存", "取込画像ファイルの保存処理を実行します", 6570, 6075, 2200, 375},
    {"Label7", Kind::WrapLabel, "←このボタンを押すと保存処理が開始します", "", 8850, 6090, 3060, 480},
    {"Cmd_Cancel", Kind::Button, "取込処理の中断", "取込画像ファイルの保存処理を中断します", 6570, 6525, 2200, 375},
    {"Cmd_Dlog", Kind::Button, "フォルダ参照", "画像ファイルの保存先を変更する場合には、このボタンを押して下さい", 6570, 6975, 2200, 375},
    {"Cmd_Retuen", Kind::Button, "戻　る", "この画面を閉じる", 10470, 6975, 1425, 375},
};

// Client size in twips, turned into pixels by twips() in the constructor.
constexpr int kClientWidth = 12045;
// Taller than the original by the row of 同じ内容のファイルは保存しない.
constexpr int kClientHeight = 7680;

}  // namespace

Frm_MSave::Frm_MSave(Program& program, QWidget* parent) : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName("Frm_MSave");
    setWindowTitle(QStringLiteral("画像ファイルの取込"));
    // Closing unloads the window; the next opening starts afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twips(kClientWidth), twips(kClientHeight));
    buildControls();
    // Form_Load runs after buildControls, because it fills in the controls that buildControls
    // looks up.
    Form_Load();
}

void Frm_MSave::buildControls() {
    // Labels wrap: the instructions run over two lines.
    ::buildControls(this, kControls);
    // Each lookup is by object name and relies on kControls having made a control of that name and
    // type.
    brwWebBrowser = findChild<PageView*>("brwWebBrowser");
    Txt_File1 = findChild<QLineEdit*>("Txt_File1");
    Txt_File2 = findChild<QLineEdit*>("Txt_File2");
    Txt_Dir = findChild<QLineEdit*>("Txt_Dir");
    Txt_Suu = findChild<QLineEdit*>("Txt_Suu");
    List1 = findChild<QListWidget*>("List1");
    List2 = findChild<QListWidget*>("List2");
    Chk_FileName = findChild<QCheckBox*>("Chk_FileName");
    Chk_SkipSame = findChild<QCheckBox*>("Chk_SkipSame");
    // Starts from the remembered choice and writes back every toggle, so the choice carries over
    // to the next opening.
    Chk_SkipSame->setChecked(capture::rememberedSkipSame());
    connect(Chk_SkipSame, &QCheckBox::toggled, this, [](bool on) { capture::rememberSkipSame(on); });
    Label7 = findChild<QLabel*>("Label7");
    Cmd_Sakusei = findChild<QPushButton*>("Cmd_Sakusei");
    Cmd_Move = findChild<QPushButton*>("Cmd_Move");
    Cmd_Clear = findChild<QPushButton*>("Cmd_Clear");
    Cmd_Maximg = findChild<QPushButton*>("Cmd_Maximg");
    Cmd_Save = findChild<QPushButton*>("Cmd_Save");
    Cmd_Cancel = findChild<QPushButton*>("Cmd_Cancel");
    Cmd_Dlog = findChild<QPushButton*>("Cmd_Dlog");
    Cmd_Retuen = findChild<QPushButton*>("Cmd_Retuen");

    connect(Cmd_Sakusei, &QPushButton::clicked, this, &Frm_MSave::Cmd_Sakusei_Click);
    // Bound to currentRowChanged, so the preview follows keyboard moves as well as clicks.
    connect(List1, &QListWidget::currentRowChanged, this, [this](int) { List1_Click(); });
    connect(List2, &QListWidget::currentRowChanged, this, [this](int) { List2_Click(); });
    connect(Cmd_Move, &QPushButton::clicked, this, &Frm_MSave::Cmd_Move_Click);
    connect(Cmd_Clear, &QPushButton::clicked, this, &Frm_MSave::Cmd_Clear_Click);
    connect(Cmd_Maximg, &QPushButton::clicked, this, &Frm_MSave::Cmd_Maximg_Click);
    connect(Cmd_Dlog, &QPushButton::clicked, this, &Frm_MSave::Cmd_Dlog_Click);
    connect(Cmd_Save, &QPushButton::clicked, this, &Frm_MSave::Cmd_Save_Click);
    connect(Cmd_Cancel, &QPushButton::clicked, this, &Frm_MSave::Cmd_Cancel_Click);
    connect(Cmd_Retuen, &QPushButton::clicked, this, &Frm_MSave::Cmd_Retuen_Click);
}

void Frm_MSave::Form_Load() {
    // The folder starts at the working directory, with a trailing slash.
    Txt_Dir->setText(QDir::currentPath() + QLatin1Char('/'));
    const QListWidgetItem* selected = List1->currentItem();
    // With no current item, this navigates to an empty address.
    brwWebBrowser->Navigate(selected ? selected->text() : QString());
    // An empty SaveState means neither running ("0") nor asked to stop ("1").
    SaveState.clear();
    Txt_Suu->setText(QStringLiteral("0"));
}

void Frm_MSave::Cmd_Sakusei_Click() {
    List1->clear();
    // numberedRun, given the two addresses, replaces whatever List1 held.
    List1->addItems(numberedRun(Txt_File1->text(), Txt_File2->text()));
}

void Frm_MSave::List1_Click() {
    if (const QListWidgetItem* item = List1->currentItem()) brwWebBrowser->Navigate(item->text());
}

void Frm_MSave::List2_Click() {
    if (const QListWidgetItem* item = List2->currentItem()) brwWebBrowser->Navigate(item->text());
}

void Frm_MSave::Cmd_Move_Click() {
    // In list order, whatever order the entries were selected in; an entry
    // already in the save list is added again.
    QStringList chosen;
    for (int i = 0; i < List1->count(); ++i) {
        if (List1->item(i)->isSelected()) chosen << List1->item(i)->text();
    }
    List2->addItems(chosen);
    // The count is the save list's length, repeats included.
    Txt_Suu->setText(QString::number(List2->count()));
}

void Frm_MSave::Cmd_Clear_Click() {
    Txt_Suu->setText(QStringLiteral("0"));
    List2->clear();
}

void Frm_MSave::Cmd_Maximg_Click() {
    // The viewer is another folder's window: it is reached by name.
    QWidget* viewer = m_program.form("Frm_IShow");
    if (!viewer) return;
    auto* files = viewer->findChild<QComboBox*>("Cbo_File");
    if (!files) return;
    files->clear();
    QStringList entries;
    // The combo gets all of List1, not only the selection, so that the viewer can step through the
    // whole run.
    entries.reserve(List1->count());
    int firstSelected = -1;
    for (int i = 0; i < List1->count(); ++i) {
        const QListWidgetItem* item = List1->item(i);
        entries << item->text();
        if (firstSelected < 0 && item->isSelected()) firstSelected = i;
    }
    files->addItems(entries);
    // By position, so that of two equal entries the selected one is chosen.
    if (firstSelected >= 0) files->setCurrentIndex(firstSelected);
    // When nothing is selected, or the chosen entry's text is empty, the first entry is shown;
    // with rows 3 and 5 selected, index 3 is chosen.
    if (files->currentText().isEmpty() && files->count() > 0) files->setCurrentIndex(0);
    m_program.showForm("Frm_IShow");
}

void Frm_MSave::Cmd_Dlog_Click() {
    // The chooser reports to the window whose button opened it, even when the
    // other capture window was opened later.
    m_program.CaptureForm = this;
    m_program.showForm("Dialog");
}

void Frm_MSave::Cmd_Save_Click() {
    // One loop at a time: a second press while it runs would download the
    // same list again into numbered copies.
    if (m_saving) return;
    m_saving = true;
    // The main window is kept alive until the loop is over, even when the
    // user closes it meanwhile.
    const Program::BusyScope busy(m_program);
    // The hooks and the code after saveAll test this before touching the window, which may be
    // deleted while events are pumped.
    QPointer<Frm_MSave> self(this);
    setCursor(Qt::WaitCursor);
    // "0" marks a run in progress, which Cmd_Cancel_Click can turn into "1".
    SaveState = QStringLiteral("0");
    m_failureList.clear();

    // The trailing slash makes the text a folder prefix for the saved names.
    if (!Txt_Dir->text().endsWith(QLatin1Char('/'))) Txt_Dir->setText(Txt_Dir->text() + QLatin1Char('/'));
    const QString folder = Txt_Dir->text();
    // A numbered run was found on the page in the address box: that is its Referer.
    BrowserApi* browser = m_program.browser();
    // Every entry gets the same Referer; without a browser it is empty.
    const QString referer = browser ? browser->addressText() : QString();
    QList<capture::SaveEntry> entries;
    for (int i = 0; i < List2->count(); ++i) entries.push_back({List2->item(i)->text(), referer});
    capture::SaveOptions options;
    options.addressNames = Chk_FileName->isChecked();
    options.skipSame = Chk_SkipSame->isChecked();
    if (Inet* inet = browser ? browser->inet1() : nullptr) options.limits = inet->limits;

    // Label7 shows the progress during the loop and gets its idle text back afterwards.
    const QString idleLabel = Label7->text();
    capture::SaveHooks hooks;
    hooks.pump = [] { DoEvents(); };
    // The loop stops when the window is gone or SaveState is "1".
    hooks.stopRequested = [&self] { return !self || self->SaveState == QLatin1String("1"); };
    // Each finished entry is selected in List2 as it completes, which marks the progress in the
    // list itself.
    hooks.entryDone = [&self](int index, const capture::EntryOutcome&) {
        if (!self) return;
        if (QListWidgetItem* item = self->List2->item(index)) item->setSelected(true);
    };
    hooks.progress = [&self](const capture::SaveProgress& p) {
        if (self) self->Label7->setText(capture::progressText(p));
    };
    const capture::SaveSummary summary = capture::saveAll(entries, folder, options, hooks);
    // When the window was deleted during the loop, no member is touched.
    if (!self) return;
    Label7->setText(idleLabel);
    m_failureList = summary.failures;
    unsetCursor();
    m_saving = false;
    // A stopped run shows no message; it only closes the window when a close was asked for
    // meanwhile.
    if (summary.stopped) {
        if (m_closeWhenDone) close();
        return;
    }
    SaveState.clear();
    // After a full run, the summary is shown with the failure details behind it.
    MsgBoxWithDetails(capture::endMessage(summary), vbExclamation, {}, capture::failureDetails(summary));
    // The message box runs while the window may be deleted, so self is tested again.
    if (self && m_closeWhenDone) close();
}

void Frm_MSave::Cmd_Cancel_Click() {
    // Asked also when nothing runs; a Yes then has no lasting effect, since
    // the next download starts with "0".
    if (SaveState == QLatin1String("1")) return;
    if (MsgBox(QStringLiteral("処理を中止しますか？"), vbYesNo | vbExclamation) == vbYes) {
        SaveState = QStringLiteral("1");
        unsetCursor();
    }
}

void Frm_MSave::Cmd_Retuen_Click() { close(); }

void Frm_MSave::closeEvent(QCloseEvent* event) {
    // m_saving is set only inside Cmd_Save_Click's loop.
    if (m_saving) {
        // Unloading under the running loop would pull the window from under
        // it: stop the loop after the entry in hand and close then.
        m_closeWhenDone = true;
        SaveState = QStringLiteral("1");
        hide();
        event->ignore();
        return;
    }
    // Closing the window brings the browser window back.
    if (BrowserApi* browser = m_program.browser()) browser->Show();
    event->accept();
}

// Both are registered by name; other windows reach them through those names.
void registerMSaveForms(Program& program) {
    program.registerForm("Frm_MSave", [](Program& p) -> QWidget* { return new Frm_MSave(p); });
    program.registerForm("Dialog", [](Program& p) -> QWidget* { return new Dialog(p); });
}
