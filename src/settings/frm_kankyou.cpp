#include "frm_kankyou.h"

#include <QCloseEvent>

#include "program.h"
#include "twips.h"

namespace {

enum class Kind { Frame, Label, Text, Button };

struct ControlRow {
    const char* name;
    Kind kind;
    const char* caption;
    bool inFrame;
    int left, top, width, height;  // twips, relative to the window or to Frame1
};

constexpr int kClientWidth = 6915;
constexpr int kClientHeight = 1365;

const ControlRow kControls[] = {
    {"Frame1", Kind::Frame, "メールプログラム設定", false, 90, 90, 6735, 735},
    {"Label1", Kind::Label, "メールプログラム", true, 120, 300, 1515, 285},
    {"Text1", Kind::Text, "Text1", true, 1470, 270, 4605, 285},
    {"Command1", Kind::Button, "参照", true, 6090, 240, 525, 315},
    {"Cmd_OK", Kind::Button, "Ｏ　Ｋ", false, 4410, 930, 1125, 345},
    {"Cmd_Cancel", Kind::Button, "キャンセル", false, 5670, 930, 1125, 345},
};

}  // namespace

Frm_Kankyou::Frm_Kankyou(Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName(QStringLiteral("Frm_Kankyou"));
    setAttribute(Qt::WA_DeleteOnClose);  // closing unloads: the next opening starts afresh
    setWindowTitle(QStringLiteral("環境設定"));
    setFixedSize(twips(kClientWidth), twips(kClientHeight));
    // The layout was made for a 12-pixel font.
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);

    for (const ControlRow& c : kControls) {
        QWidget* parentWidget = c.inFrame ? static_cast<QWidget*>(Frame1) : this;
        const QString caption = QString::fromUtf8(c.caption);
        QWidget* w = nullptr;
        switch (c.kind) {
        case Kind::Frame: w = Frame1 = new QGroupBox(caption, parentWidget); break;
        case Kind::Label: w = Label1 = new QLabel(caption, parentWidget); break;
        case Kind::Text: w = Text1 = new QLineEdit(caption, parentWidget); break;
        case Kind::Button: w = new QPushButton(caption, parentWidget); break;
        }
        w->setObjectName(QString::fromLatin1(c.name));
        placeTwips(w, c.left, c.top, c.width, c.height);
    }
    // The path field starts just after the label's text; keep the text clear of it.
    QFont labelFont = font();
    labelFont.setPixelSize(11);
    Label1->setFont(labelFont);
    Command1 = findChild<QPushButton*>(QStringLiteral("Command1"));
    Cmd_OK = findChild<QPushButton*>(QStringLiteral("Cmd_OK"));
    Cmd_Cancel = findChild<QPushButton*>(QStringLiteral("Cmd_Cancel"));

    // The browse button has no action yet; the mail program is not stored.
    connect(Cmd_OK, &QPushButton::clicked, this, [this] { Cmd_OK_Click(); });
    connect(Cmd_Cancel, &QPushButton::clicked, this, [this] { Cmd_Cancel_Click(); });
}

void Frm_Kankyou::Cmd_OK_Click() { close(); }

void Frm_Kankyou::Cmd_Cancel_Click() { close(); }

void Frm_Kankyou::Form_QueryUnload() {
    if (BrowserApi* browser = m_program.browser()) browser->Show();
}

void Frm_Kankyou::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
}
