/*
 * Builds the about window by hand from twip positions. Each label, the rule and the two buttons
 * are made by build at a fixed place, then given text, colours and a font size that fits. The
 * window deletes itself when closed. OK closes it; the system-information button runs the first
 * system monitor found on PATH or says none can be used. keyPressEvent makes OK both the default
 * and the cancel button.
 */
#include "frm_verinfo.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QStyle>

#include "about_rules.h"
#include "dialogs.h"
#include "events.h"
#include "program.h"
#include "twips.h"

namespace {

// A widget's object name and place, with all four numbers in twips; placeTwips converts them to
// pixels.
struct LabelRow {
    const char* name;
    int left, top, width, height;  // twips
};

constexpr int kClientWidth = 5850;
constexpr int kClientHeight = 3555;

const LabelRow kPicIcon{"picIcon", 240, 120, 480, 480};
const LabelRow kLblTitle{"lblTitle", 900, 60, 4785, 540};
const LabelRow kLblVersion{"lblVersion", 900, 600, 4785, 255};
const LabelRow kLblDescription{"lblDescription", 180, 900, 5505, 1260};
const LabelRow kLblDisclaimer{"lblDisclaimer", 165, 2490, 4020, 825};
const LabelRow kLine1{"Line1", 180, 2310, 5505, 30};
const LabelRow kCmdOK{"cmdOK", 4350, 2490, 1380, 345};
const LabelRow kCmdSysInfo{"cmdSysInfo", 4350, 3000, 1380, 345};

// Makes a child of type W, names it from the row and places it; the caller sets everything else.
template <class W>
W* build(QWidget* parent, const LabelRow& row) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(row.name));
    placeTwips(w, row.left, row.top, row.width, row.height);
    return w;
}

// Auto-fill plus a style sheet gives the label a solid colour pair, such as green on black for the
// title.
void colourLabel(QLabel* label, const char* foreground, const char* background) {
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; }")
                             .arg(QLatin1String(foreground), QLatin1String(background)));
}

// The texts were laid out for a small bitmap font; take the largest size up
// to `largestPx` at which the whole text fits the label.
void fitText(QLabel* label, int largestPx) {
    QFont font = label->font();
    const QRect area = label->contentsRect();
    // Sizes are tried downwards one pixel at a time; when none fits, the loop ends with the font
    // left at 8 pixels.
    for (int px = largestPx; px >= 8; --px) {
        font.setPixelSize(px);
        const QRect need = QFontMetrics(font).boundingRect(area, Qt::TextWordWrap | label->alignment(),
                                                           label->text());
        // The measurement always assumes word wrap, together with the label's own alignment,
        // inside the label's contents rectangle.
        if (need.height() <= area.height() && need.width() <= area.width()) break;
    }
    label->setFont(font);
}

}  // namespace

Frm_VerInfo::Frm_VerInfo(Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName(QStringLiteral("Frm_VerInfo"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setFixedSize(twips(kClientWidth), twips(kClientHeight));
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);

    picIcon = build<QLabel>(this, kPicIcon);
    QIcon icon = QApplication::windowIcon();
    // Without an application icon, the style's computer icon is shown instead.
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    picIcon->setPixmap(icon.pixmap(twips(kPicIcon.width), twips(kPicIcon.height)));

    lblTitle = build<QLabel>(this, kLblTitle);
    lblTitle->setText(aboutTitleText(QString::fromLatin1(kAppTitle)));
    lblTitle->setAlignment(Qt::AlignCenter);
    // A bold serif face at 26 pixels, which fitText may shrink; without that font, the serif hint
    // picks another.
    QFont mincho(QStringLiteral("Noto Serif CJK JP"));
    mincho.setStyleHint(QFont::Serif);
    mincho.setPixelSize(26);
    mincho.setBold(true);
    lblTitle->setFont(mincho);
    fitText(lblTitle, 26);
    colourLabel(lblTitle, "#00ff00", "#000000");

    lblVersion = build<QLabel>(this, kLblVersion);
    lblVersion->setText(aboutVersionText());
    lblVersion->setAlignment(Qt::AlignCenter);
    fitText(lblVersion, 12);
    colourLabel(lblVersion, "#00ff00", "#000000");

    lblDescription = build<QLabel>(this, kLblDescription);
    lblDescription->setText(aboutDescriptionText());
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    colourLabel(lblDescription, "#000000", "#00ffff");
    fitText(lblDescription, 12);

    lblDisclaimer = build<QLabel>(this, kLblDisclaimer);
    lblDisclaimer->setText(aboutDisclaimerText());
    lblDisclaimer->setWordWrap(true);
    lblDisclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    colourLabel(lblDisclaimer, "#000000", "#00ffff");
    fitText(lblDisclaimer, 12);

    // An etched rule: a grey line over a white one.
    Line1 = build<QWidget>(this, kLine1);
    // The two 1-pixel frames span the rule's width: grey on row 0, white on row 1.
    auto* grey = new QFrame(Line1);
    grey->setGeometry(0, 0, Line1->width(), 1);
    grey->setStyleSheet(QStringLiteral("background-color: #808080;"));
    auto* white = new QFrame(Line1);
    white->setGeometry(0, 1, Line1->width(), 1);
    white->setStyleSheet(QStringLiteral("background-color: #ffffff;"));

    cmdOK = build<QPushButton>(this, kCmdOK);
    cmdOK->setText(QStringLiteral("OK"));
    // As the default button, OK is also what Enter presses when no other push button has focus.
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    cmdSysInfo = build<QPushButton>(this, kCmdSysInfo);
    cmdSysInfo->setText(QStringLiteral("ｼｽﾃﾑ情報(&S)..."));
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { cmdSysInfo_Click(); });

    // Form_Load replaces the plain title set above with the caption built from the program's
    // title.
    Form_Load();
}

void Frm_VerInfo::Form_Load() {
    setWindowTitle(aboutCaption(QString::fromLatin1(kAppTitle)));
}

void Frm_VerInfo::cmdOK_Click() { close(); }

void Frm_VerInfo::cmdSysInfo_Click() { StartSysInfo(); }

void Frm_VerInfo::StartSysInfo() {
    const QString program = findSystemInfoProgram();
    // The message shows both when no candidate is on PATH and when Shell reports that starting it
    // failed.
    if (program.isEmpty() || !Shell(quotedCommandLine(program)))
        MsgBox(kNoSystemInfoMessage, vbOKOnly);
}

void Frm_VerInfo::keyPressEvent(QKeyEvent* event) {
    // OK is both the default and the cancel button. Enter on another focused
    // button presses that button, as on the original platform.
    switch (event->key()) {
    case Qt::Key_Escape:
        cmdOK->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a focused push button other than OK clicks that button; with focus anywhere
        // else, OK is clicked.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused != cmdOK)
            focused->click();
        else
            cmdOK->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
