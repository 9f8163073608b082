#include "dialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controltable.h"
#include "dialogs.h"
#include "filelists.h"
#include "program.h"
#include "twips.h"

namespace {

using Kind = ControlKind;

// The chooser's controls (twips).
const ControlRow kControls[] = {
    {"Label1", Kind::Label, "ドライブ", nullptr, 120, 120, 1200, 255},
    {"Drive1", Kind::Drive, "", nullptr, 120, 390, 4500, 315},
    {"Label2", Kind::Label, "フォルダ", nullptr, 120, 840, 1200, 255},
    {"Dir1", Kind::Dir, "", nullptr, 120, 1110, 4500, 2250},
    {"Label3", Kind::Label, "ファイルを保存するフォルダ名", nullptr, 120, 3480, 3000, 255},
    {"Txt_Dir", Kind::Text, "Text1", nullptr, 120, 3750, 4500, 315},
    {"OKButton", Kind::Button, "OK", nullptr, 1860, 4230, 1335, 375},
    {"CancelButton", Kind::Button, "ｷｬﾝｾﾙ", nullptr, 3285, 4230, 1335, 375},
};

constexpr int kClientWidth = 4740;
constexpr int kClientHeight = 4740;

// A folder path with the closing "/" the save folder always carries. The
// root already ends in one and is not doubled.
QString withClosingSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace

Dialog::Dialog(Program& program, QWidget* parent) : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName("Dialog");
    setWindowTitle(QStringLiteral("ファイルを保存するフォルダ"));
    // OK, Cancel and the close box unload the chooser.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twips(kClientWidth), twips(kClientHeight));
    buildControls();
    rememberCaptureWindow();
}

void Dialog::buildControls() {
    ::buildControls(this, kControls);
    Drive1 = findChild<DriveListBox*>("Drive1");
    Dir1 = findChild<DirListBox*>("Dir1");
    Txt_Dir = findChild<QLineEdit*>("Txt_Dir");
    Label1 = findChild<QLabel*>("Label1");
    Label2 = findChild<QLabel*>("Label2");
    Label3 = findChild<QLabel*>("Label3");
    OKButton = findChild<QPushButton*>("OKButton");
    CancelButton = findChild<QPushButton*>("CancelButton");
    OKButton->setDefault(true);

    // Both lists start at the process's current folder.
    const QString current = QDir::currentPath();
    Drive1->setDrive(current);
    Dir1->setPath(current);

    connect(Drive1, &DriveListBox::Change, this, &Dialog::Drive1_Change);
    connect(Dir1, &DirListBox::Change, this, &Dialog::Dir1_Change);
    connect(OKButton, &QPushButton::clicked, this, &Dialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &Dialog::CancelButton_Click);
}

void Dialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only when the chooser comes up: a later return to it from another
    // window must not throw away a folder the user typed meanwhile.
    if (!event->spontaneous()) Form_Activate();
}

void Dialog::Form_Activate() {
    rememberCaptureWindow();
    Txt_Dir->setText(withClosingSlash(Dir1->Path()));
}

void Dialog::Dir1_Change() { Txt_Dir->setText(withClosingSlash(Dir1->Path())); }

void Dialog::Drive1_Change() {
    // A volume that cannot be read leaves the folder list where it was; the
    // drive list keeps showing the volume chosen.
    if (!Dir1->setPath(Drive1->Drive())) {
        MsgBox(QStringLiteral("ドライブの準備ができていません！"), vbOKOnly);
    }
}

void Dialog::rememberCaptureWindow() {
    if (QWidget* w = m_program.CaptureForm.data()) m_captureName = w->objectName();
}

QWidget* Dialog::captureWindow() {
    if (QWidget* w = m_program.CaptureForm.data()) {
        m_captureName = w->objectName();
        return w;
    }
    if (m_captureName.isEmpty()) return nullptr;
    QWidget* w = m_program.form(m_captureName);
    if (w) m_program.CaptureForm = w;
    return w;
}

void Dialog::OKButton_Click() {
    if (QWidget* target = captureWindow()) {
        if (auto* box = target->findChild<QLineEdit*>("Txt_Dir")) box->setText(Txt_Dir->text());
    }
    close();
}

void Dialog::CancelButton_Click() { close(); }

void Dialog::closeEvent(QCloseEvent* event) {
    // Every closing brings the designated capture window forward, opening it
    // again if it was closed meanwhile.
    if (QWidget* w = captureWindow()) {
        if (w->isMinimized()) w->showNormal();
        w->show();
        w->raise();
        w->activateWindow();
    }
    event->accept();
}
