#include "frm_ishow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

#include "controltable.h"
#include "events.h"
#include "pageview.h"
#include "program.h"
#include "twips.h"
#include "viewer_rules.h"

namespace {

using Kind = ControlKind;

// The window's controls, as laid out at design time (twips; children of
// Frame1 are placed relative to the frame).
const ControlRow kControls[] = {
    {"Label1", Kind::Label, "画像ファイル", "", 90, 90, 1065, 285},
    {"Cbo_File", Kind::Combo, "", "", 1200, 30, 3345, 300},
    {"brwWebBrowser", Kind::PageView, "", "", 90, 390, 8385, 4155},
    {"OKButton", Kind::Button, "戻　る", "", 7260, 4620, 1215, 375},
    {"Frame1", Kind::GroupFrame, "", "", 4620, -60, 3885, 435},
    {"Label5", Kind::Label, "表示速度", "", 90, 150, 795, 225, "Frame1"},
    {"Txt_Speed", Kind::Text, "1", "表示する速度（秒）", 810, 120, 315, 285, "Frame1"},
    {"VScroll1", Kind::VScroll, "", "", 1140, 120, 375, 285, "Frame1"},
    {"Cmd_Disp", Kind::Button, "自動表示", "", 1530, 120, 1155, 285, "Frame1"},
    {"Cmd_Stop", Kind::Button, "||", "自動画像の表示を停止させる", 2700, 120, 375, 285, "Frame1"},
    {"Cmd_B", Kind::Button, "<", "戻る", 3090, 120, 375, 285, "Frame1"},
    {"Cmd_F", Kind::Button, ">", "進む", 3480, 120, 375, 285, "Frame1"},
};

constexpr int kClientWidth = 8550;
constexpr int kClientHeight = 5040;
// The fixed offsets of the resize rules were measured against the outer
// window, whose frame adds about 120 twips to the client width.
constexpr int kFrameAllowance = 120;
constexpr int kFrameOffset = 4050;
constexpr int kComboOffset = 5300;

}  // namespace

Frm_IShow::Frm_IShow(Program& program, QWidget* parent) : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName("Frm_IShow");
    setWindowTitle(QStringLiteral("画像の最大表示"));
    // The close box unloads the viewer; "戻　る" only hides it.
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    Form_Load();
}

void Frm_IShow::buildControls() {
    ::buildControls(this, kControls);
    Frame1 = findChild<QGroupBox*>("Frame1");
    brwWebBrowser = findChild<PageView*>("brwWebBrowser");
    // A drop-down list without typing. With a placeholder, adding the first
    // entry does not select it by itself: the opener decides which entry is shown.
    Cbo_File = findChild<QComboBox*>("Cbo_File");
    Cbo_File->setEditable(false);
    Cbo_File->setPlaceholderText(QStringLiteral(" "));
    VScroll1 = findChild<QScrollBar*>("VScroll1");
    VScroll1->setRange(0, 99);
    VScroll1->setSingleStep(1);
    VScroll1->setValue(0);
    Label1 = findChild<QLabel*>("Label1");
    Label5 = findChild<QLabel*>("Label5");
    Txt_Speed = findChild<QLineEdit*>("Txt_Speed");
    OKButton = findChild<QPushButton*>("OKButton");
    Cmd_B = findChild<QPushButton*>("Cmd_B");
    Cmd_F = findChild<QPushButton*>("Cmd_F");
    Cmd_Disp = findChild<QPushButton*>("Cmd_Disp");
    Cmd_Stop = findChild<QPushButton*>("Cmd_Stop");

    Timer1 = new Timer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(0);

    connect(Cbo_File, &QComboBox::currentIndexChanged, this, [this](int) { Cbo_File_Change(); });
    connect(Cmd_F, &QPushButton::clicked, this, &Frm_IShow::Cmd_F_Click);
    connect(Cmd_B, &QPushButton::clicked, this, &Frm_IShow::Cmd_B_Click);
    connect(Cmd_Disp, &QPushButton::clicked, this, &Frm_IShow::Cmd_Disp_Click);
    connect(Cmd_Stop, &QPushButton::clicked, this, &Frm_IShow::Cmd_Stop_Click);
    connect(Timer1, &Timer::timeout, this, &Frm_IShow::Timer1_Timer);
    // Any change of the speed text, typed or set by the scroll bar, starts the show.
    connect(Txt_Speed, &QLineEdit::textChanged, this, [this](const QString&) { Txt_Speed_Change(); });
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int) { VScroll1_Change(); });
    connect(OKButton, &QPushButton::clicked, this, &Frm_IShow::OKButton_Click);
}

void Frm_IShow::Form_Load() {
    resize(twips(kClientWidth), twips(kClientHeight));
    const int w = toTwips(width());
    const int h = toTwips(height());
    m_mgnWidth = w - toTwips(brwWebBrowser->width());
    m_mgnHeight = h - toTwips(brwWebBrowser->height());
    m_mgnOKTop = h - toTwips(OKButton->y());
    m_mgnOKLeft = w - toTwips(OKButton->x());
}

void Frm_IShow::Cbo_File_Change() {
    // Clearing the list selects nothing; there is nothing to show then.
    if (Cbo_File->currentIndex() < 0) return;
    setCursor(Qt::WaitCursor);
    brwWebBrowser->Navigate(Cbo_File->currentText());
    unsetCursor();
}

void Frm_IShow::selectEntry(int index) {
    setCursor(Qt::WaitCursor);
    Cbo_File->setCurrentIndex(index);
    unsetCursor();
}

void Frm_IShow::Cmd_F_Click() {
    const int s = Cbo_File->currentIndex();
    if (s < Cbo_File->count() - 1) selectEntry(s + 1);
    Timer1->setInterval(0);
}

void Frm_IShow::Cmd_B_Click() {
    const int s = Cbo_File->currentIndex();
    if (s > 0) selectEntry(s - 1);
    Timer1->setInterval(0);
}

void Frm_IShow::Cmd_Disp_Click() { Timer1->setInterval(speedToInterval(Txt_Speed->text())); }

void Frm_IShow::Txt_Speed_Change() { Timer1->setInterval(speedToInterval(Txt_Speed->text())); }

void Frm_IShow::VScroll1_Change() { Txt_Speed->setText(QString::number(VScroll1->value())); }

void Frm_IShow::Cmd_Stop_Click() { Timer1->setInterval(0); }

void Frm_IShow::Timer1_Timer() {
    // The show waits until the entry on screen has finished loading.
    if (brwWebBrowser->Busy()) return;
    const int s = Cbo_File->currentIndex();
    if (s < Cbo_File->count() - 1) {
        selectEntry(s + 1);
    } else {
        // The show ends on the last entry; it does not wrap around.
        Timer1->setInterval(0);
    }
    DoEvents();
}

void Frm_IShow::OKButton_Click() {
    // The viewer keeps its list and state; the capture window comes back
    // whichever window opened the viewer.
    hide();
    m_program.showForm("Frm_Save");
}

void Frm_IShow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!brwWebBrowser) return;
    const int w = toTwips(width());
    const int h = toTwips(height());
    // A size smaller than the margins cannot be applied; that part is skipped.
    const int viewWidth = w - m_mgnWidth;
    const int viewHeight = h - m_mgnHeight;
    if (viewWidth > 0) brwWebBrowser->resize(twips(viewWidth), brwWebBrowser->height());
    if (viewHeight > 0) brwWebBrowser->resize(brwWebBrowser->width(), twips(viewHeight));
    const int okTop = h - m_mgnOKTop;
    const int okLeft = w - m_mgnOKLeft;
    if (okTop >= 0) OKButton->move(OKButton->x(), twips(okTop));
    if (okLeft >= 0) OKButton->move(twips(okLeft), OKButton->y());
    const int frameLeft = w + kFrameAllowance - kFrameOffset;
    if (frameLeft >= 0) Frame1->move(twips(frameLeft), Frame1->y());
    const int comboWidth = w + kFrameAllowance - kComboOffset;
    if (comboWidth > 0) Cbo_File->resize(twips(comboWidth), Cbo_File->height());
}

void registerIShowForm(Program& program) {
    program.registerForm("Frm_IShow", [](Program& p) -> QWidget* { return new Frm_IShow(p); });
}
