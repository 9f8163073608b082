/*
 * Builds and runs the main browser window: a toolbar of fifteen buttons placed in twips from a
 * table, an address box laid over a history combo box, a two-layer progress display, a page view
 * and the menus. Toolbar clicks and the menu items that mirror buttons pass through Cmd_Click,
 * which first sends an edited address to the page view. The browser keys call runCommand directly.
 * Page view signals keep the caption, address text, history list and progress display current. The
 * AddressEdited and m_loadProgressShown fields carry state between these handlers. The history is
 * read at start-up, gains each new page, and is written back on close; resize and window-state
 * events re-run the layout and keep the restored frame on screen.
 */
#include "frm_browser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>

#include "browser_rules.h"
#include "favourites_store.h"
#include "history.h"
#include "homesite.h"
#include "icons.h"
#include "inet.h"
#include "pageview.h"
#include "placement.h"
#include "twips.h"

namespace {

// Windows colours are &H00BBGGRR&.
const QColor kToolbarGrey(0xC0, 0xC0, 0xC0);
// Cyan fills the address box and the hovered toolbar button.
const QColor kCyan(0x00, 0xFF, 0xFF);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kBarGrey(0xE0, 0xE0, 0xE0);

// Pixels between the address box and the progress frame.
constexpr int kAddressGap = 4;

// One toolbar button: the geometry is in twips, relative to picAddress. The icon is looked up by
// its theme name, and the style's standard pixmap is used when the theme lacks it.
struct ButtonRow {
    const char* caption;
    const char* toolTip;
    int left, top, width, height;
    const char* themeIcon;
    QStyle::StandardPixmap fallback;
};

// The toolbar, by index.
const std::array<ButtonRow, Frm_Browser::kButtons> kToolbar = {{
    {"戻る", "画面を戻す", 1260, 30, 615, 480, "go-previous", QStyle::SP_ArrowBack},
    {"進む", "画面を進ませる", 1890, 30, 615, 480, "go-next", QStyle::SP_ArrowForward},
    {"", "最初の画面に戻る", 630, 30, 615, 480, "go-home", QStyle::SP_DirHomeIcon},
    {"検索", "検索（サーチ）画面を表示する", 3780, 30, 630, 480, "edit-find", QStyle::SP_FileDialogContentsView},
    {"更新", "再表示を行う", 2520, 30, 615, 480, "view-refresh", QStyle::SP_BrowserReload},
    {"", "画面の表示を中止する", 3150, 30, 615, 480, "process-stop", QStyle::SP_BrowserStop},
    {"開く", "ＵＲＬのファイルを開く", 30, 30, 615, 480, "document-open", QStyle::SP_DialogOpenButton},
    {"保存", "画面のＵＲＬを保存(画像ファイルは、保存できません)", 7530, 600, 615, 480, "document-save", QStyle::SP_DialogSaveButton},
    {"自動取込", "現在表示されていますﾎｰﾑﾍﾟｰｼﾞの画像を取得します", 4410, 30, 1035, 480, "download", QStyle::SP_ArrowDown},
    {"手動取込", "手動で画像ファイルを設定し、画像取込を取り込みます", 5460, 30, 1035, 480, "list-add", QStyle::SP_FileDialogNewFolder},
    {"画像HP表示", "取り込んである画像を表示します", 6510, 30, 1155, 480, "image-x-generic", QStyle::SP_FileDialogDetailedView},
    {"FTP処理", "ＦＴＰ処理を行います", 8850, 30, 795, 480, "network-server", QStyle::SP_DriveNetIcon},
    {"お気に入り", "お気に入りの選択画面を表示します", 9660, 30, 975, 480, "bookmark-new", QStyle::SP_DialogYesButton},
    {"", "Internet Explorer ダウンロードの画面を表示します", 10650, 30, 1305, 480, "web-browser", QStyle::SP_ComputerIcon},
    {"画像ﾋﾞｭｰｱｰ", "取り込んである画像を一覧表示します", 7680, 30, 1155, 480, "view-preview", QStyle::SP_FileDialogListView},
}};

// Window and Base are both set so that containers and text-entry widgets alike take the colour;
// autofill makes a plain QWidget paint it.
void setBack(QWidget* w, const QColor& c) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

// WindowText and Text are both set so that labels and line edits take the colour.
void setFore(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

}  // namespace

// WA_DeleteOnClose starts on; closeEvent may turn it off while work is still using the window.
Frm_Browser::Frm_Browser(Program& program, QWidget* parent)
    : QMainWindow(parent), m_program(program) {
    setObjectName("Frm_Browser");
    setAttribute(Qt::WA_DeleteOnClose);
    // Controls come first, then menus, then Form_Load, which uses Cmd, Menu_Mail, Cbo_Address and
    // timTimer.
    buildControls();
    buildMenus();
    // Rebuilds the favourites items whenever the store is saved.
    connect(&m_program, &Program::favouritesSaved, this, [this] { buildFavouritesMenu(); });
    // A scan takes the progress display over from a page load under way.
    connect(&m_program, &Program::scanStarted, this, [this] { clearLoadProgress(); });
    buildKeys();
    Form_Load();
}

Frm_Browser::~Frm_Browser() = default;

void Frm_Browser::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName("client");
    setCentralWidget(client);
    // The height adds the menu bar so that the client area keeps its 5580-twip height below it.
    resize(twips(10110), twips(5580) + menuBar()->sizeHint().height());

    picAddress = new QWidget(client);
    picAddress->setObjectName("picAddress");
    placeTwips(picAddress, 0, 0, 10110, 855);
    setBack(picAddress, kToolbarGrey);

    Line2 = new QFrame(picAddress);
    Line2->setObjectName("Line2");
    Line2->setFrameShape(QFrame::HLine);
    Line2->setGeometry(0, 0, twips(10110), 2);
    Line1 = new QFrame(picAddress);
    Line1->setObjectName("Line1");
    Line1->setFrameShape(QFrame::HLine);
    Line1->setGeometry(twips(30), twips(510), twips(10080), 2);

    QFont small = font();
    small.setPointSizeF(8.5);
    for (int i = 0; i < kButtons; ++i) {
        const ButtonRow& s = kToolbar[i];
        auto* b = new QToolButton(picAddress);
        b->setObjectName(QStringLiteral("Cmd_%1").arg(i));
        // eventFilter reads this property to find which button the pointer is over.
        b->setProperty("Index", i);
        b->setText(QString::fromUtf8(s.caption));
        b->setToolTip(QString::fromUtf8(s.toolTip));
        b->setFont(small);
        // Found in the theme when the toolbar is first drawn, not before the
        // window is on the screen.
        b->setIcon(deferredButtonIcon(QString::fromLatin1(s.themeIcon), s.fallback));
        b->setIconSize(QSize(16, 16));
        // Buttons with an empty caption, such as home and stop, show only their icon.
        b->setToolButtonStyle(*s.caption ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        b->setAutoRaise(false);
        b->setAutoFillBackground(true);
        placeTwips(b, s.left, s.top, s.width, s.height);
        // Filtered for Enter and MouseMove, which drive the hover colour in Cmd_MouseMove.
        b->installEventFilter(this);
        // The index is captured by value, so each button dispatches its own slot in kToolbar.
        connect(b, &QToolButton::clicked, this, [this, i] { Cmd_Click(i); });
        Cmd[i] = b;
    }

    Cmd_Source = new QPushButton(QStringLiteral("ソース表示"), picAddress);
    Cmd_Source->setObjectName("Cmd_Source");
    placeTwips(Cmd_Source, 8940, 0, 705, 510);
    connect(Cmd_Source, &QPushButton::clicked, this, [this] { Cmd_Source_Click(); });

    lblAddress = new QLabel(QStringLiteral("ｱﾄﾞﾚｽ"), picAddress);
    lblAddress->setObjectName("lblAddress");
    placeTwips(lblAddress, 90, 600, 585, 255);

    Cbo_Address = new QComboBox(picAddress);
    Cbo_Address->setObjectName("Cbo_Address");
    Cbo_Address->setEditable(true);
    // Typed text is never added to the list; entries come from NavigateComplete2 and the history
    // file.
    Cbo_Address->setInsertPolicy(QComboBox::NoInsert);
    Cbo_Address->setMaxVisibleItems(20);
    placeTwips(Cbo_Address, 690, 540, 3525, 300);
    connect(Cbo_Address, &QComboBox::editTextChanged, this, [this](const QString& t) { Cbo_Address_Change(t); });
    connect(Cbo_Address, &QComboBox::activated, this, [this](int i) { Cbo_Address_Click(i); });

    Txt_Address = new QLineEdit(picAddress);
    Txt_Address->setObjectName("Txt_Address");
    // Same origin as Cbo_Address but 450 twips narrower, so the combo box's arrow stays visible
    // and clickable to the right of the text.
    placeTwips(Txt_Address, 690, 540, 3075, 300);
    setBack(Txt_Address, kCyan);
    setFore(Txt_Address, kBlue);
    Txt_Address->raise();
    connect(Txt_Address, &QLineEdit::textChanged, this, [this] { Txt_Address_Change(); });
    // Filtered for Enter and for the keys that open the history list.
    Txt_Address->installEventFilter(this);

    Lst_URL = new QListWidget(client);
    Lst_URL->setObjectName("Lst_URL");
    placeTwips(Lst_URL, 5640, 990, 2115, 420);

    Cbo_Address2 = new QComboBox(client);
    Cbo_Address2->setObjectName("Cbo_Address2");
    Cbo_Address2->setEditable(true);
    Cbo_Address2->setEditText(QStringLiteral("https://www.yahoo.co.jp/"));
    placeTwips(Cbo_Address2, 6060, 2190, 1935, 300);

    PBar = new QFrame(picAddress);
    PBar->setObjectName("PBar");
    PBar->setToolTip(QStringLiteral("搭載率の表示"));
    PBar->setFrameShape(QFrame::Panel);
    PBar->setFrameShadow(QFrame::Sunken);
    placeTwips(PBar, 5520, 540, 1575, 315);
    setBack(PBar, kBarGrey);

    // The blue label lies under the blue fill, the white one inside it: the
    // percentage reads white over the filled part and blue over the rest.
    Lbl_P2 = new QLabel(QStringLiteral("100%"), PBar);
    Lbl_P2->setObjectName("Lbl_P2");
    Lbl_P2->setAlignment(Qt::AlignCenter);
    placeTwips(Lbl_P2, 480, 40, 675, 255);
    setFore(Lbl_P2, kBlue);

    Pic_P1 = new QFrame(PBar);
    Pic_P1->setObjectName("Pic_P1");
    // The fill starts 30 twips left of the frame. Lbl_P1's extra 30 twips puts it at 480 in PBar
    // coordinates, exactly over Lbl_P2, so the two texts line up.
    placeTwips(Pic_P1, -30, 0, 885, 345);
    setBack(Pic_P1, kBlue);

    Lbl_P1 = new QLabel(QStringLiteral("100%"), Pic_P1);
    Lbl_P1->setObjectName("Lbl_P1");
    Lbl_P1->setAlignment(Qt::AlignCenter);
    placeTwips(Lbl_P1, 480 + 30, 30, 675, 255);
    setFore(Lbl_P1, Qt::white);

    // Where a narrow window pushes the progress frame over the address box,
    // the box (and its history arrow) stays on top.
    Cbo_Address->raise();
    Txt_Address->raise();

    brwWebBrowser = PageView::create(client);
    brwWebBrowser->setObjectName("brwWebBrowser");
    placeTwips(brwWebBrowser, 30, 870, 5415, 3795);
    connect(brwWebBrowser, &PageView::DownloadComplete, this, [this] { brwWebBrowser_DownloadComplete(); });
    connect(brwWebBrowser, &PageView::NavigateComplete2, this,
            [this](const QString& a) { brwWebBrowser_NavigateComplete2(a); });
    connect(brwWebBrowser, &PageView::DownloadBegin, this, [this] { brwWebBrowser_DownloadBegin(); });
    connect(brwWebBrowser, &PageView::ProgressChange, this, [this](int p) { brwWebBrowser_ProgressChange(p); });

    Inet1 = Inet::create(this);
    Inet1->setObjectName("Inet1");
    connect(Inet1, &Inet::StateChanged, this, [this](int s) { Inet1_StateChanged(s); });

    CommonDialog1.parent = this;

    // Started by Form_Load and stopped either by itself once the page view is idle or by the stop
    // command.
    timTimer = new Timer(this);
    timTimer->setObjectName("timTimer");
    timTimer->setEnabled(false);
    timTimer->setInterval(5);
    connect(timTimer, &Timer::timeout, this, [this] { timTimer_Timer(); });
}

void Frm_Browser::buildMenus() {
    QMenuBar* bar = menuBar();
    // Menu items wired through dispatch go through Cmd_Click with the toolbar index, so the
    // edited-address rule applies to them as well.
    auto dispatch = [this](QAction* a, int index) {
        connect(a, &QAction::triggered, this, [this, index] { Cmd_Click(index); });
    };
    auto named = [](QAction* a, const char* name) {
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    Menu_FIle = bar->addMenu(QStringLiteral("ファイル(&F)"));
    Menu_FIle->setObjectName("Menu_FIle");
    Menu_open = named(Menu_FIle->addAction(QStringLiteral("開く(&O)")), "Menu_open");
    dispatch(Menu_open, 6);
    Menu_Save = named(Menu_FIle->addAction(QStringLiteral("保存(&S)")), "Menu_Save");
    dispatch(Menu_Save, 7);
    named(Menu_FIle->addSeparator(), "Menu_11");
    Menu_Rclear = named(Menu_FIle->addAction(QStringLiteral("アドレスの履歴クリアー")), "Menu_Rclear");
    connect(Menu_Rclear, &QAction::triggered, this, [this] { Menu_Rclear_Click(); });
    named(Menu_FIle->addSeparator(), "Menu_12");
    Menu_End = named(Menu_FIle->addAction(QStringLiteral("終了(&X)")), "Menu_End");
    connect(Menu_End, &QAction::triggered, this, [this] { close(); });

    Menu_Syori = bar->addMenu(QStringLiteral("処理(&S)"));
    Menu_Syori->setObjectName("Menu_Syori");
    Menu_Syori_1 = named(Menu_Syori->addAction(QStringLiteral("自動画像取込")), "Menu_Syori_1");
    dispatch(Menu_Syori_1, 8);
    Menu_Syori_All = named(Menu_Syori->addAction(QStringLiteral("すべてのメディアを自動取込(&A)")), "Menu_Syori_All");
    connect(Menu_Syori_All, &QAction::triggered, this, [this] {
        if (m_program.Sub_SaveAll) m_program.Sub_SaveAll();
    });
    Menu_Syori_2 = named(Menu_Syori->addAction(QStringLiteral("手動画像取込")), "Menu_Syori_2");
    dispatch(Menu_Syori_2, 9);
    Menu_Syori_3 = named(Menu_Syori->addAction(QStringLiteral("画像取込表示")), "Menu_Syori_3");
    dispatch(Menu_Syori_3, 10);
    named(Menu_Syori->addSeparator(), "Menu_21");
    Menu_Syori_4 = named(Menu_Syori->addAction(QStringLiteral("FTP処理")), "Menu_Syori_4");
    dispatch(Menu_Syori_4, 11);
    named(Menu_Syori->addSeparator(), "Menu_22");

    Menu_ok = bar->addMenu(QStringLiteral("お気に入り(&O)"));
    Menu_ok->setObjectName("Menu_ok");
    Menu_Okiniiri = named(Menu_ok->addAction(QStringLiteral("お気に入りの追加・編集")), "Menu_Okiniiri");
    dispatch(Menu_Okiniiri, 12);
    // The separator becomes Menu_o[0]; buildFavouritesMenu keeps it and appends the entries after
    // it.
    Menu_o << named(Menu_ok->addSeparator(), "Menu_o_0");

    Menu_Mail = named(bar->addAction(QStringLiteral("メールを読む(&M)")), "Menu_Mail");
    Menu_Kankyou = named(bar->addAction(QStringLiteral("環境設定(&S)")), "Menu_Kankyou");
    connect(Menu_Kankyou, &QAction::triggered, this, [this] { m_program.showForm("Frm_Kankyou"); });
    Menu_GV = named(bar->addAction(QStringLiteral("画像ﾋﾞｭｰｱｰ(&G)")), "Menu_GV");
    connect(Menu_GV, &QAction::triggered, this, [this] { m_program.showForm("Frm_Image"); });
    Menu_Ver = named(bar->addAction(QStringLiteral("バージョン情報(&V)")), "Menu_Ver");
    connect(Menu_Ver, &QAction::triggered, this, [this] { m_program.showForm("Frm_VerInfo"); });
}

// Removes every entry after the separator, from the end down, then adds one item per non-empty
// entry of each named folder. The running counter equals the item's index in Menu_o. For example,
// folders holding two entries and one entry give Menu_o_1 to Menu_o_3 and a Menu_o of size 4.
void Frm_Browser::buildFavouritesMenu() {
    for (int i = Menu_o.size() - 1; i >= 1; --i) {
        Menu_ok->removeAction(Menu_o[i]);
        delete Menu_o[i];
    }
    Menu_o = Menu_o.mid(0, 1);
    int counter = 0;
    const FavouritesStore& store = m_program.Favourites;
    for (int f = 0; f < FavouritesStore::kSlots; ++f) {
        // A folder without a name is skipped whole, whatever entries it holds.
        if (store.FolderName[f].isEmpty()) continue;
        for (int e = 0; e < FavouritesStore::kSlots; ++e) {
            const QString& text = store.FolderEntry[f][e];
            if (text.isEmpty()) continue;
            ++counter;
            // Menus take "&" as an accelerator mark; the entry text is shown as it is.
            QString caption = text;
            caption.replace('&', "&&");
            QAction* a = Menu_ok->addAction(caption);
            a->setObjectName(QStringLiteral("Menu_o_%1").arg(counter));
            // The data keeps the unescaped text, which Menu_o_Click passes to
            // Favourites::entryAddress.
            a->setData(text);
            a->setVisible(true);
            connect(a, &QAction::triggered, this, [this, counter] { Menu_o_Click(counter); });
            Menu_o << a;
        }
    }
}

void Frm_Browser::Menu_o_Click(int Index) {
    // Index 0 is the separator; indexes beyond the list are ignored.
    if (Index < 1 || Index >= Menu_o.size()) return;
    // The address as the favourites window finds it when it opens an entry.
    const auto address = Favourites::entryAddress(Menu_o[Index]->data().toString());
    if (!address) return;
    brwWebBrowser->Navigate(*address);
}

void Frm_Browser::buildKeys() {
    // The keys of every desktop browser, doing what the toolbar buttons do.
    const struct {
        QKeySequence keys;
        int command;  // toolbar index, or -1 for the address box
    } keys[] = {
        {QKeySequence(Qt::ALT | Qt::Key_Left), 0},
        {QKeySequence(Qt::Key_Back), 0},
        {QKeySequence(Qt::ALT | Qt::Key_Right), 1},
        {QKeySequence(Qt::Key_Forward), 1},
        {QKeySequence(Qt::ALT | Qt::Key_Home), 2},
        {QKeySequence(Qt::Key_F5), 4},
        {QKeySequence(Qt::CTRL | Qt::Key_R), 4},
        {QKeySequence(Qt::Key_Escape), 5},
        {QKeySequence(Qt::CTRL | Qt::Key_D), 12},
        {QKeySequence(Qt::CTRL | Qt::Key_L), -1},
        {QKeySequence(Qt::Key_F6), -1},
        {QKeySequence(Qt::ALT | Qt::Key_D), -1},
    };
    for (const auto& k : keys) {
        auto* s = new QShortcut(k.keys, this);
        // WindowShortcut makes the keys work while any child of this window has focus, the page
        // view included.
        s->setContext(Qt::WindowShortcut);
        const int command = k.command;
        connect(s, &QShortcut::activated, this, [this, command] {
            if (command >= 0) {
                // runCommand skips the AddressEdited check, so these keys run their command even
                // while the address text is edited.
                runCommand(command);
            } else {
                Txt_Address->setFocus(Qt::ShortcutFocusReason);
                Txt_Address->selectAll();
            }
        });
    }
}

// ------------------------------------------------------------------ start-up

void Frm_Browser::Form_Load() {
    // The five-line block below fills the history box without triggering Cbo_Address_Change, so
    // Txt_Address and AddressEdited stay untouched.
    m_program.StopFlag.clear();                                    // 1
    Sub_PSENT(0, QString());                                       // 2
    moveOutOfSight(Cmd[7]);                                        // 3
    Menu_Mail->setVisible(false);                                  // 4
    // The settings window holds the capture choice, so it is reachable.
    if (m_program.loadFavourites) m_program.loadFavourites(m_program.Favourites);  // 5
    buildFavouritesMenu();                                         // 6
    {                                                              // 7
        const QSignalBlocker block(Cbo_Address);
        Cbo_Address->addItems(History::read());
        Cbo_Address->setCurrentIndex(-1);
        Cbo_Address->setEditText(QString());
    }
    moveOutOfSight(Cmd_Source);                                    // 8
    moveOutOfSight(Lst_URL);
    moveOutOfSight(Cbo_Address2);
    StartingAddress = m_program.CommandLineAddress.isEmpty()         // 10
                          ? QString::fromLatin1(HomeSite::kStartAddress)
                          : m_program.CommandLineAddress;
    // When no start address exists, the timer is never started and nothing is loaded.
    if (StartingAddress.isEmpty()) return;
    // Left unblocked, so editTextChanged copies the address part into Txt_Address.
    Cbo_Address->setEditText(StartingAddress);                     // 11
    {
        // Blocked so that adding the item does not fire the change handler a second time.
        const QSignalBlocker block(Cbo_Address);                   // 12
        Cbo_Address->addItem(StartingAddress);
        Cbo_Address->setEditText(StartingAddress);
    }
    timTimer->setEnabled(true);                                    // 13
    brwWebBrowser->Navigate(StartingAddress);                      // 14
}

void Frm_Browser::Show() {
    if (!isVisible()) {
        // Without a window manager "maximized" means nothing: take the
        // screen's free area ourselves first.
        if (QScreen* s = screen()) setGeometry(s->availableGeometry());
        showMaximized();
        // With a window manager the geometry above becomes the restored
        // size, which the frame makes larger than the free area.
        QTimer::singleShot(0, this, [this] {
            if (!isMaximized()) keepOnScreen();
        });
    }
    // A minimised window that is shown again comes back maximised.
    if (isMinimized()) showMaximized();
    raise();
    activateWindow();
}

// ------------------------------------------------------------------ dispatch

void Frm_Browser::Cmd_Click(int Index) {
    // While the address text is edited, any button or mirrored menu item loads the typed address
    // instead of its own command; this check comes before the index check, so even an out-of-range
    // index navigates.
    if (AddressEdited == "1") {
        brwWebBrowser->Navigate(Txt_Address->text());
        return;
    }
    if (Index < 0 || Index >= kButtons) return;
    if (Index <= 7) {
        // The first eight commands are told apart by their tool-tips, in
        // the order open, save, back, forward, refresh, home, search, stop.
        const QString tip = Cmd[Index]->toolTip();
        const int order[] = {6, 7, 0, 1, 4, 2, 3, 5};
        // A button whose tip is still its kToolbar tip runs its own index. A tip that matches no
        // row runs nothing.
        for (int candidate : order) {
            if (tip != QString::fromUtf8(kToolbar[candidate].toolTip)) continue;
            runCommand(candidate);
            break;
        }
        return;
    }
    runCommand(Index);
}

void Frm_Browser::runCommand(int Index) {
    switch (Index) {
        case 6: openPage(); break;
        case 7: savePage(); break;
        case 0: brwWebBrowser->GoBack(); break;
        case 1: brwWebBrowser->GoForward(); break;
        case 4: brwWebBrowser->Refresh(); break;
        case 2: brwWebBrowser->Navigate(QString::fromLatin1(HomeSite::kHomeAddress)); break;
        case 3: brwWebBrowser->GoSearch(); break;
        case 5:
            // StopFlag is set before the page view is stopped; Form_Load clears it again at
            // start-up.
            m_program.StopFlag = "1";
            timTimer->setEnabled(false);
            brwWebBrowser->Stop();
            setCaption(brwWebBrowser->LocationName());
            // Resets the display only when a page load owns it, so a scan's progress is left
            // alone.
            clearLoadProgress();
            break;
        case 8:
            if (m_program.Sub_Save) m_program.Sub_Save();
            break;
        case 9:
            // The capture form pointer is stored before the window is shown, and is null when no
            // form of that name exists.
            m_program.CaptureForm = m_program.form("Frm_MSave");
            m_program.showForm("Frm_MSave");
            break;
        case 10: m_program.showForm("Frm_GV"); break;
        case 11: m_program.showForm("Frm_InterD"); break;
        case 12: {
            // The favourites window's name and address fields are filled with the current page
            // when it has them; without the form, nothing is shown.
            QWidget* fav = m_program.form("Frm_Okiniiri");
            if (!fav) break;
            if (auto* name = fav->findChild<QLineEdit*>("Txt_LocationName"))
                name->setText(brwWebBrowser->LocationName());
            if (auto* url = fav->findChild<QLineEdit*>("Txt_LocationURL"))
                url->setText(brwWebBrowser->LocationURL());
            m_program.showForm("Frm_Okiniiri");
            break;
        }
        case 13: brwWebBrowser->Navigate(QString::fromLatin1(HomeSite::kBrowserDownloadAddress)); break;
        case 14: m_program.showForm("Frm_Image"); break;
        default: break;
    }
}

// The hovered button turns cyan, and every other button takes the window's button colour. A
// palette is written only when the colour differs, so repeated move events leave unchanged buttons
// alone.
void Frm_Browser::Cmd_MouseMove(int Index) {
    for (int i = 0; i < kButtons; ++i) {
        const bool hovered = i == Index;
        const QColor want = hovered ? kCyan : palette().color(QPalette::Button);
        if (Cmd[i]->palette().color(QPalette::Button) != want) {
            QPalette p = Cmd[i]->palette();
            p.setColor(QPalette::Button, want);
            Cmd[i]->setPalette(p);
        }
    }
}

bool Frm_Browser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        const QVariant index = watched->property("Index");
        // Only toolbar buttons carry Index, so Cmd_Source and the address box are excluded.
        if (index.isValid() && qobject_cast<QToolButton*>(watched)) Cmd_MouseMove(index.toInt());
    }
    if (watched == Txt_Address && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter is consumed so that it does not reach the line edit or the window.
            Txt_Address_KeyDown(13);
            return true;
        }
        // The address box lies over the history box's edit field: the keys
        // that open a drop-down list open the history.
        const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        // Plain Down allows only the keypad modifier, so Shift+Down and Ctrl+Down keep their
        // line-edit meaning.
        const bool plainDown = key->key() == Qt::Key_Down && !(key->modifiers() & ~Qt::KeypadModifier);
        if (altDown || plainDown || (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)) {
            if (Cbo_Address->count() > 0) Cbo_Address->showPopup();
            // The key is consumed even when the history is empty and no list opens.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------ address

void Frm_Browser::Txt_Address_Change() { AddressEdited = "1"; }

void Frm_Browser::Txt_Address_KeyDown(int keyCode) {
    // Only the Enter code (13) acts.
    if (keyCode != 13) return;
    AddressEdited = "1";
    brwWebBrowser->Navigate(Txt_Address->text());
    // The flag is raised only for the duration of the call, so a later button click runs its own
    // command.
    AddressEdited.clear();
}

void Frm_Browser::Cbo_Address_Change(const QString& text) {
    // Every change of the history box's text, whether typed, picked or set by code, replaces the
    // address text. Through Txt_Address_Change, this also raises AddressEdited.
    Txt_Address->setText(History::addressPart(text));
}

void Frm_Browser::Cbo_Address_Click(int index) {
    (void)index;
    // The index is unused; the current text of the box is what gets loaded.
    brwWebBrowser->Navigate(History::addressPart(Cbo_Address->currentText()));
}

void Frm_Browser::Menu_Rclear_Click() {
    if (MsgBox(QStringLiteral("アドレスの履歴をクリアーしてもよろしいですか？"), vbYesNo | vbExclamation,
               QStringLiteral("アドレスの履歴をクリアー")) != vbYes)
        return;
    // Only the entry now shown survives. The signals are blocked while the list is rebuilt, and
    // the page is then loaded through Cbo_Address_Click.
    const QString t = Cbo_Address->currentText();
    {
        const QSignalBlocker block(Cbo_Address);
        Cbo_Address->clear();
        Cbo_Address->addItem(t);
        Cbo_Address->setCurrentIndex(0);
        Cbo_Address->setEditText(t);
    }
    Cbo_Address_Click(0);
}

// ------------------------------------------------------------------ page view

void Frm_Browser::brwWebBrowser_DownloadComplete() {
    setCaption(brwWebBrowser->LocationName());
    // A finished load ends the edited state that the address changes during navigation raised.
    AddressEdited.clear();
    clearLoadProgress();
}

// A page load shows its progress from its start to its end, unless a scan
// is using the display.
void Frm_Browser::brwWebBrowser_DownloadBegin() { brwWebBrowser_ProgressChange(0); }

void Frm_Browser::brwWebBrowser_ProgressChange(int percent) {
    // Reports that arrive after the load has ended or was stopped are late.
    if (m_program.isScanning() || !brwWebBrowser->Busy()) return;
    // Values are clamped, so 120 shows as 100 and -5 as 0; the non-empty message keeps the text
    // visible.
    Sub_PSENT(std::clamp(percent, 0, 100), QStringLiteral("1"));
    // Recorded so that clearLoadProgress resets only a display this load has drawn.
    m_loadProgressShown = true;
}

void Frm_Browser::clearLoadProgress() {
    // A second call, or a call after a scan took over, does nothing.
    if (!m_loadProgressShown) return;
    m_loadProgressShown = false;
    Sub_PSENT(0, QString());
}

void Frm_Browser::brwWebBrowser_NavigateComplete2(const QString& address) {
    (void)address;
    Txt_Address->setText(brwWebBrowser->LocationURL());
    setCaption(brwWebBrowser->LocationName());
    const QString entry = History::entryFor(brwWebBrowser->LocationURL(), brwWebBrowser->LocationName());
    // An entry already in the list, at any position, is not added again.
    for (int i = 0; i < Cbo_Address->count(); ++i)
        if (Cbo_Address->itemText(i) == entry) return;
    // The blocker stops the insert from copying the history text into Txt_Address, which was just
    // set. The saved edit text is put back so the box keeps showing what it did before.
    const QSignalBlocker block(Cbo_Address);
    const QString edit = Cbo_Address->currentText();
    Cbo_Address->insertItem(0, entry);
    Cbo_Address->setEditText(edit);
}

void Frm_Browser::timTimer_Timer() {
    // Polled until the page view is no longer busy; the first idle tick stops the timer and
    // restores the page title.
    if (brwWebBrowser->Busy()) {
        setCaption(QStringLiteral("作業中..."));
    } else {
        timTimer->setEnabled(false);
        setCaption(brwWebBrowser->LocationName());
    }
}

// ------------------------------------------------------------------ progress

void Frm_Browser::Sub_PSENT(const QVariant& psent, const QString& msg) {
    const double v = BrowserRules::progressValue(psent);
    // The fill width is proportional to the value: 50 in a 120-pixel frame gives 60 pixels, and 0
    // gives an empty fill.
    Pic_P1->resize(static_cast<int>(v / 100.0 * PBar->width()), Pic_P1->height());
    const QString t = BrowserRules::progressText(v);
    // Labels and colours are touched only when the rounded text changes.
    if (Lbl_P1->text() != t) {
        Lbl_P1->setText(t);
        Lbl_P2->setText(Lbl_P1->text());
        setBack(Pic_P1, kBlue);
        setFore(Lbl_P1, Qt::white);
    }
    // An empty message hides both percentages while leaving the fill width as set.
    if (msg.isEmpty()) {
        Lbl_P1->clear();
        Lbl_P2->clear();
    }
}

// ------------------------------------------------------------------ layout

int Frm_Browser::historyArrowLeft() const {
    // The address text lies over the history box up to its arrow, which
    // this style may draw wider than the Windows arrow of 290 twips.
    QStyleOptionComboBox option;
    option.initFrom(Cbo_Address);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        Cbo_Address->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, Cbo_Address);
    // The smaller of the style's arrow edge and the 290-twip Windows arrow is used. For example,
    // with a 200-pixel box, a style arrow starting at 180 wins over a 290-twip edge that lies
    // further right; an invalid arrow falls back to the twip value. The result is never negative.
    const int left = arrow.isValid() ? std::min(arrow.left(), Cbo_Address->width() - twips(290))
                                     : Cbo_Address->width() - twips(290);
    return std::max(0, left);
}

void Frm_Browser::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Acts only on a change from maximised to a normal state; becoming minimised, or staying
    // maximised, is ignored.
    if (!(change->oldState() & Qt::WindowMaximized) || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        return;
    // Un-maximised: the restored window, title bar included, lies inside
    // the screen's free area once the window manager has placed it.
    QTimer::singleShot(0, this, [this] { keepOnScreen(); });
}

void Frm_Browser::keepOnScreen() {
    QScreen* s = screen();
    // Only a visible window in its restored state is adjusted.
    if (!s || !isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QRect free = s->availableGeometry();
    const QRect frame = frameGeometry();
    const QRect inside = Placement::keptInside(frame, free);
    if (inside == frame) return;
    // The frame is fitted to the free area, but resize takes client size, so the frame margins are
    // subtracted. For example, a frame of 1000x800 around a 990x770 client fitted to 900x700 is
    // resized to 890x670.
    const QSize margins = frame.size() - geometry().size();
    resize(inside.size() - margins);
    move(inside.topLeft());
}

void Frm_Browser::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void Frm_Browser::Form_Resize() {
    if (!centralWidget()) return;
    // All measures go to BrowserRules in twips; its optional results are applied only when set.
    const int windowWidth = toTwips(frameGeometry().width());
    const int clientWidth = toTwips(centralWidget()->width());
    const int clientHeight = toTwips(centralWidget()->height());
    const int toolbarBottom = toTwips(picAddress->y() + picAddress->height());
    const auto l = BrowserRules::layout(windowWidth, clientWidth, clientHeight, toTwips(lblAddress->width()),
                                        toolbarBottom, toTwips(PBar->width()), toTwips(Cbo_Address->width()));
    // The toolbar area runs along the top of the window.
    picAddress->resize(centralWidget()->width(), picAddress->height());
    // Both lines are clamped at zero so that a very narrow window never gets a negative width.
    Line1->setGeometry(0, Line1->y(), twips(std::max(0, l.lineEnd)), Line1->height());
    Line2->setGeometry(0, Line2->y(), twips(std::max(0, l.lineEnd)), Line2->height());
    if (l.barLeft) PBar->move(twips(*l.barLeft), PBar->y());
    if (l.comboWidth) {
        // The history arrow at the box's right end stays clear of the
        // progress frame, whose place depends on the frame of the window.
        const int width = BrowserRules::widthBeside(Cbo_Address->x(), twips(*l.comboWidth), PBar->x(),
                                                    kAddressGap, twips(290) + kAddressGap);
        Cbo_Address->resize(width, Cbo_Address->height());
    }
    if (l.viewWidth) brwWebBrowser->resize(twips(*l.viewWidth), brwWebBrowser->height());
    if (l.textWidth) Txt_Address->resize(historyArrowLeft(), Txt_Address->height());
    // The height is applied last, on the width just set above.
    if (l.viewHeight) brwWebBrowser->resize(brwWebBrowser->width(), twips(*l.viewHeight));
}

// ------------------------------------------------------------------ shut-down

void Frm_Browser::closeEvent(QCloseEvent* event) {
    // The history is written before the close is accepted.
    Form_QueryUnload();
    event->accept();
    // A scan or a download may be waiting on Inet1 or using this window: the
    // window is hidden now and destroyed once they have returned.
    if (m_program.isBusy() || Inet1->activeTransfers() > 0) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto destroyWhenFree = [this] {
            // Both signals run this check, so whichever comes last finds the program idle and no
            // transfers left. A window that was shown again is not deleted.
            if (!m_program.isBusy() && Inet1->activeTransfers() == 0 && !isVisible()) deleteLater();
        };
        connect(&m_program, &Program::idle, this, destroyWhenFree);
        connect(Inet1, &Inet::transfersFinished, this, destroyWhenFree);
    }
}

void Frm_Browser::Form_QueryUnload() {
    // Duplicates are dropped, keeping the first occurrence and its order: a, b, a becomes a, b.
    // Lst_URL gets the same list.
    Lst_URL->clear();
    QStringList items;
    for (int i = 0; i < Cbo_Address->count(); ++i) {
        const QString item = Cbo_Address->itemText(i);
        if (!items.contains(item)) {
            items << item;
            Lst_URL->addItem(item);
        }
    }
    // A history that cannot be written is skipped; the old file stays whole.
    History::write(items);
}

// ------------------------------------------------------------------ BrowserApi

QString Frm_Browser::addressText() const { return Txt_Address->text(); }
// The scratch text lives in Cbo_Address2, which start-up moves out of sight.
QString Frm_Browser::scratchText() const { return Cbo_Address2->currentText(); }
void Frm_Browser::setScratchText(const QString& text) { Cbo_Address2->setEditText(text); }
void Frm_Browser::setCaption(const QString& caption) { setWindowTitle(caption); }

void Frm_Browser::setBusyCursor(bool busy) {
    if (busy) setCursor(Qt::WaitCursor);
    else unsetCursor();
}

void Frm_Browser::Navigate(const QString& address) { brwWebBrowser->Navigate(address); }
