/*
 * Builds the page-source window from fixed twip rectangles, then keeps its layout anchored as it
 * resizes. At load it records how far the text box and the close button sit from the window's
 * right and bottom edges; each resize re-applies those distances, so the text grows with the
 * window and the button stays in the bottom-right corner. Closing, by button or by the window
 * frame, shows the browser window again if the program has one, then accepts the close. The
 * program creates the window through the factory that registerSourceForm registers under
 * "Frm_Source".
 */
#include "frm_source.h"

#include <QCloseEvent>
#include <QResizeEvent>

#include "program.h"
#include "twips.h"

namespace {

struct ControlRow {
    const char* name;
    const char* caption;
    int left, top, width, height;  // twips
};

constexpr int kClientWidth = 8745;
constexpr int kClientHeight = 5670;

// The text box's caption is empty and never read; only the button's caption is applied, after
// build.
const ControlRow kTxtSource{"Txt_Source", "", 60, 30, 8595, 5175};
const ControlRow kCmdCancel{"Cmd_Cancel", "閉じる", 7560, 5280, 1155, 315};

template <class W>
W* build(QWidget* parent, const ControlRow& row) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(row.name));
    placeTwips(w, row.left, row.top, row.width, row.height);
    return w;
}

}  // namespace

Frm_Source::Frm_Source(Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName(QStringLiteral("Frm_Source"));
    setAttribute(Qt::WA_DeleteOnClose);  // closing unloads the window
    resize(twips(kClientWidth), twips(kClientHeight));

    Txt_Source = build<QPlainTextEdit>(this, kTxtSource);
    Txt_Source->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Txt_Source->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    Cmd_Cancel = build<QPushButton>(this, kCmdCancel);
    Cmd_Cancel->setText(QString::fromUtf8(kCmdCancel.caption));
    connect(Cmd_Cancel, &QPushButton::clicked, this, [this] { Cmd_Cancel_Click(); });

    // Must follow building the controls, since Form_Load reads their geometry; the margins are in
    // pixels, e.g. a 600-pixel window with a 590-pixel text box gives a width margin of 10, so at
    // 800 pixels the box becomes 790.
    Form_Load();
}

void Frm_Source::Form_Load() {
    m_textWidthMargin = width() - Txt_Source->width();
    m_textHeightMargin = height() - Txt_Source->height();
    m_buttonTopMargin = height() - Cmd_Cancel->y();
    m_buttonLeftMargin = width() - Cmd_Cancel->x();
}

void Frm_Source::Form_Resize() {
    // A window smaller than the margins keeps the last usable size.
    const int w = width() - m_textWidthMargin;
    const int h = height() - m_textHeightMargin;
    // Width and height are set in separate calls, so a window too narrow still lets the height
    // follow, and the other way round.
    if (w > 0) Txt_Source->resize(w, Txt_Source->height());
    if (h > 0) Txt_Source->resize(Txt_Source->width(), h);
    // The button is moved without a check, keeping its load-time distance from the right and
    // bottom edges.
    Cmd_Cancel->move(width() - m_buttonLeftMargin, height() - m_buttonTopMargin);
}

void Frm_Source::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void Frm_Source::Cmd_Cancel_Click() { close(); }

void Frm_Source::Form_QueryUnload() {
    if (BrowserApi* browser = m_program.browser()) browser->Show();
}

void Frm_Source::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    // Accepting lets WA_DeleteOnClose delete the window, so a later "Frm_Source" request gets a
    // fresh one.
    event->accept();
}

void registerSourceForm(Program& program) {
    program.registerForm(QStringLiteral("Frm_Source"),
                         [](Program& p) -> QWidget* { return new Frm_Source(p); });
}
