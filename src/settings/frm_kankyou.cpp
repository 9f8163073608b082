#include "frm_kankyou.h"

#include <QCloseEvent>

#include "controltable.h"
#include "transfer_engine.h"
#include "program.h"
#include "twips.h"
#include "user_settings.h"

namespace {

using Kind = ControlKind;

// The capture frame stands to the right of the mail frame.
constexpr int kClientWidth = 13395;
constexpr int kClientHeight = 1770;

const ControlRow kControls[] = {
    {"Frame1", Kind::GroupFrame, "メールプログラム設定", nullptr, 90, 90, 6735, 735},
    {"Label1", Kind::Label, "メールプログラム", nullptr, 120, 300, 1515, 285, "Frame1"},
    {"Text1", Kind::Text, "Text1", nullptr, 1470, 270, 4605, 285, "Frame1"},
    {"Command1", Kind::Button, "参照", nullptr, 6090, 240, 525, 315, "Frame1"},
    {"Frame2", Kind::GroupFrame, "取込の設定", nullptr, 6915, 90, 6390, 1590},
    {"Opt_Classic", Kind::Option, "従来の検索 (jpg・gif・bmp・mid・mpg・mp3・mov・ram)", nullptr, 150, 330, 6150, 300, "Frame2"},
    {"Opt_Full", Kind::Option, "すべてのメディア (png・webp・mp4 なども)", nullptr, 150, 720, 6150, 300, "Frame2"},
    {"Lbl_PerHost", Kind::Label, "同じサーバーへの同時接続数", nullptr, 150, 1110, 3300, 285, "Frame2"},
    {"Cmb_PerHost", Kind::Combo, nullptr, "取込とダウンロードで一つのサーバーに同時に開く接続の数（既定は 4）", 3480, 1095, 1500, 315, "Frame2"},
    {"Cmd_OK", Kind::Button, "Ｏ　Ｋ", nullptr, 4410, 930, 1125, 345},
    {"Cmd_Cancel", Kind::Button, "キャンセル", nullptr, 5670, 930, 1125, 345},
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

    buildControls(this, kControls);
    Frame1 = findChild<QGroupBox*>("Frame1");
    Label1 = findChild<QLabel*>("Label1");
    Text1 = findChild<QLineEdit*>("Text1");
    // The path field starts just after the label's text; keep the text clear of it.
    QFont labelFont = font();
    labelFont.setPixelSize(11);
    Label1->setFont(labelFont);
    Command1 = findChild<QPushButton*>(QStringLiteral("Command1"));
    Cmd_OK = findChild<QPushButton*>(QStringLiteral("Cmd_OK"));
    Cmd_Cancel = findChild<QPushButton*>(QStringLiteral("Cmd_Cancel"));

    Frame2 = findChild<QGroupBox*>(QStringLiteral("Frame2"));
    Opt_Classic = findChild<QRadioButton*>(QStringLiteral("Opt_Classic"));
    Opt_Full = findChild<QRadioButton*>(QStringLiteral("Opt_Full"));
    const bool full = UserSettings::scanChoice() == UserSettings::ScanChoice::Full;
    (full ? Opt_Full : Opt_Classic)->setChecked(true);
    Cmb_PerHost = findChild<QComboBox*>(QStringLiteral("Cmb_PerHost"));
    for (int n = 1; n <= int(transfer::ConnectionLimits::kTotal); ++n)
        Cmb_PerHost->addItem(n == int(transfer::ConnectionLimits::kPerHost) ? QStringLiteral("%1（既定）").arg(n)
                                                                           : QString::number(n),
                             n);
    Cmb_PerHost->setCurrentIndex(Cmb_PerHost->findData(UserSettings::connectionsPerHost()));

    // The browse button has no action yet; the mail program is not stored.
    connect(Cmd_OK, &QPushButton::clicked, this, [this] { Cmd_OK_Click(); });
    connect(Cmd_Cancel, &QPushButton::clicked, this, [this] { Cmd_Cancel_Click(); });
}

void Frm_Kankyou::Cmd_OK_Click() {
    // Only the capture settings are kept; Cancel leaves them as they were.
    UserSettings::setScanChoice(Opt_Full->isChecked() ? UserSettings::ScanChoice::Full
                                                      : UserSettings::ScanChoice::Classic);
    // Transfers that start from now on keep to the new number.
    const int perHost = Cmb_PerHost->currentData().toInt();
    UserSettings::setConnectionsPerHost(perHost);
    transfer::ConnectionLimits::setPerHost(perHost);
    close();
}

void Frm_Kankyou::Cmd_Cancel_Click() { close(); }

void Frm_Kankyou::Form_QueryUnload() {
    if (BrowserApi* browser = m_program.browser()) browser->Show();
}

void Frm_Kankyou::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
}
