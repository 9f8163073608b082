/*
 * Builds the image and page viewer from a twip table and shows a folder's files in a two-column
 * list grid: column 1 holds the file as a thumbnail or as its path in text, column 2 the path. The
 * hidden File1 list holds the selection; grid clicks, the step buttons and Timer1 all select
 * through selectEntry, and File1_Click fills the large view. Picture rows go into the single-cell
 * SS_IMG, and text rows are navigated in WebBrowser1 placed over it. A listing pumps events after
 * each file, so m_listingGeneration lets a newer listing or a close end an older one. m_flgListing
 * keeps the large view untouched while a listing runs. Timer1's interval is set to 0 wherever the
 * show stops.
 */
#include "frm_gv.h"

#include <QCloseEvent>
#include <QDir>
#include <QPointer>
#include <QScreen>

#include "program.h"
#include "viewer_controls.h"

using viewer::ControlRow;
using viewer::Kind;

namespace {

// The window's controls as designed (twips; the client area is 9360 x 5190).
// The children of Frame1 are placed relative to the frame.
const ControlRow kControls[] = {
    {"Label1", Kind::Label, "ドライブ", nullptr, 60, 60, 765, 255},
    {"Drive1", Kind::Drive, nullptr, nullptr, 60, 240, 1725, 300},
    {"Label2", Kind::Label, "フォルダ", nullptr, 60, 600, 705, 255},
    {"Dir1", Kind::Dir, nullptr, nullptr, 60, 810, 1695, 1560},
    {"File1", Kind::File, nullptr, nullptr, 60, 2400, 1695, 600},
    {"Label3", Kind::Label, "ファイル", nullptr, 90, 2460, 1275, 255},
    {"Opt_file_0", Kind::Option, "ファイル名", nullptr, 60, 2730, 1125, 225},
    {"Opt_file_1", Kind::Option, "画像", nullptr, 1170, 2730, 855, 225},
    {"SS_IMGList", Kind::Grid, nullptr, nullptr, 60, 3000, 1695, 2115},
    {"Label4", Kind::Label, "ファイル", nullptr, 1800, 90, 705, 285},
    {"Lbl_File", Kind::Label, nullptr, nullptr, 2520, 60, 795, 285},
    {"SS_IMG", Kind::Grid, nullptr, nullptr, 1830, 420, 7425, 4680},
    {"WebBrowser1", Kind::PageView, nullptr, nullptr, 1860, 450, 7365, 4635},
    {"IMG", Kind::Image, nullptr, nullptr, 1830, 420, 1000, 1000},
    {"Frame1", Kind::Frame, nullptr, nullptr, 3360, -60, 5895, 435},
    {"Label5", Kind::Label, "表示速度", nullptr, 90, 150, 795, 225, "Frame1"},
    {"Txt_Speed", Kind::Text, "1", "表示する速度（秒）", 810, 120, 315, 285, "Frame1"},
    {"VScroll1", Kind::VScroll, nullptr, nullptr, 1140, 120, 375, 285, "Frame1"},
    {"Cmd_Disp", Kind::Button, "自動表示", nullptr, 1530, 120, 1155, 285, "Frame1"},
    {"Cmd_Stop", Kind::Button, "||", "自動画像の表示を停止させる", 2700, 120, 375, 285, "Frame1"},
    {"Cmd_B", Kind::Button, "<", "戻る", 3090, 120, 375, 285, "Frame1"},
    {"Cmd_F", Kind::Button, ">", "進む", 3480, 120, 375, 285, "Frame1"},
    {"Cmd_Paint", Kind::PictureButton, nullptr, "イメージングを起動させます", 3870, 120, 1005, 285, "Frame1",
     "applications-graphics"},
    {"Command1", Kind::PictureButton, nullptr, "ペイントを起動させます", 4890, 120, 1005, 285, "Frame1",
     "applications-painting"},
};

constexpr int kClientWidth = 9360;
constexpr int kClientHeight = 5190;
// Row height of the list grid in twips, also the height of each thumbnail.
constexpr int kListRowHeight = 720;

}  // namespace

Frm_GV::Frm_GV(Program& program, QWidget* parent) : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName(QStringLiteral("Frm_GV"));
    setAttribute(Qt::WA_DeleteOnClose);  // closing unloads the window
    setWindowTitle(QStringLiteral("画像・ホームページビューアー"));
    resize(twips(kClientWidth), twips(kClientHeight));

    // Controls come back by name; each cast below must match the Kind given for that name in
    // kControls.
    const auto c = viewer::buildControls(this, kControls);
    Label1 = static_cast<QLabel*>(c.value("Label1"));
    Drive1 = static_cast<DriveListBox*>(c.value("Drive1"));
    Label2 = static_cast<QLabel*>(c.value("Label2"));
    Dir1 = static_cast<DirListBox*>(c.value("Dir1"));
    File1 = static_cast<FileListBox*>(c.value("File1"));
    Label3 = static_cast<QLabel*>(c.value("Label3"));
    Label4 = static_cast<QLabel*>(c.value("Label4"));
    Lbl_File = static_cast<QLabel*>(c.value("Lbl_File"));
    Opt_file_0 = static_cast<QRadioButton*>(c.value("Opt_file_0"));
    Opt_file_1 = static_cast<QRadioButton*>(c.value("Opt_file_1"));
    SS_IMGList = static_cast<Spread*>(c.value("SS_IMGList"));
    SS_IMG = static_cast<Spread*>(c.value("SS_IMG"));
    WebBrowser1 = static_cast<PageView*>(c.value("WebBrowser1"));
    IMG = static_cast<QLabel*>(c.value("IMG"));
    Frame1 = static_cast<QFrame*>(c.value("Frame1"));
    Label5 = static_cast<QLabel*>(c.value("Label5"));
    Txt_Speed = static_cast<QLineEdit*>(c.value("Txt_Speed"));
    VScroll1 = static_cast<QScrollBar*>(c.value("VScroll1"));
    Cmd_Disp = static_cast<QPushButton*>(c.value("Cmd_Disp"));
    Cmd_Stop = static_cast<QPushButton*>(c.value("Cmd_Stop"));
    Cmd_B = static_cast<QPushButton*>(c.value("Cmd_B"));
    Cmd_F = static_cast<QPushButton*>(c.value("Cmd_F"));
    Cmd_Paint = static_cast<QPushButton*>(c.value("Cmd_Paint"));
    Command1 = static_cast<QPushButton*>(c.value("Command1"));
    Timer1 = new Timer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Starts at 0, so no slide show runs until Cmd_Disp or a speed change sets an interval.
    Timer1->setInterval(0);

    // The page view lies over the picture view; the speed controls over both.
    Frame1->raise();
    Opt_file_0->setChecked(true);
    // The scroll bar supplies speeds 0 to 99, which VScroll1_Change writes into Txt_Speed.
    VScroll1->setRange(0, 99);
    VScroll1->setSingleStep(1);
    VScroll1->setValue(0);

    // The list grid: the file in column 1 (a picture cell unless made text),
    // its path in column 2.
    SS_IMGList->setHeadersVisible(false);
    SS_IMGList->setColumnCellType(1, Spread::CellTypePicture);
    SS_IMGList->setColumnCellType(2, Spread::CellTypeEdit);
    SS_IMGList->setMaxCols(2);
    SS_IMGList->setColWidth(1, 1395);
    SS_IMGList->setColWidth(2, 4500);
    // No rows until the first listing.
    SS_IMGList->setMaxRows(0);

    // The picture view: one cell that always fills the control.
    SS_IMG->setHeadersVisible(false);
    SS_IMG->setColumnCellType(-1, Spread::CellTypePicture);
    SS_IMG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SS_IMG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SS_IMG->setFrameShape(QFrame::NoFrame);
    SS_IMG->setMaxCols(1);
    SS_IMG->setMaxRows(1);
    SS_IMG->setSelectionMode(QAbstractItemView::NoSelection);

    File1->setPattern(QString::fromLatin1(kViewerPattern));

    // All three lists start at the process's current folder; nothing is listed yet.
    const QString start = QDir::currentPath();
    Drive1->setDrive(start);
    Dir1->setPath(start);
    // File1 follows Dir1, so both list the same folder.
    File1->setPath(Dir1->Path());

    // Runs before the signals are connected, so the initial values set above (option, scroll bar,
    // paths) trigger no handler and no listing.
    Form_Load();

    connect(Drive1, &DriveListBox::Change, this, [this] { Drive1_Change(); });
    connect(Dir1, &DirListBox::Change, this, [this] { Dir1_Change(); });
    connect(File1, &FileListBox::Click, this, [this] { File1_Click(); });
    connect(SS_IMGList, &Spread::CellClick, this, [this](int col, int row) { SS_IMGList_Click(col, row); });
    // toggled fires for the button turning off as well; only the one turning on starts a listing,
    // so one mode change lists once.
    connect(Opt_file_0, &QRadioButton::toggled, this, [this](bool on) { if (on) Opt_file_Click(); });
    connect(Opt_file_1, &QRadioButton::toggled, this, [this](bool on) { if (on) Opt_file_Click(); });
    connect(Cmd_B, &QPushButton::clicked, this, [this] { Cmd_B_Click(); });
    connect(Cmd_F, &QPushButton::clicked, this, [this] { Cmd_F_Click(); });
    connect(Cmd_Disp, &QPushButton::clicked, this, [this] { Cmd_Disp_Click(); });
    connect(Cmd_Stop, &QPushButton::clicked, this, [this] { Cmd_Stop_Click(); });
    connect(Timer1, &Timer::timeout, this, [this] { Timer1_Timer(); });
    connect(Txt_Speed, &QLineEdit::textChanged, this, [this] { Txt_Speed_Change(); });
    // Moving the scroll bar rewrites Txt_Speed, whose change handler then sets Timer1's interval
    // from the new text.
    connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Cmd_Paint, &QPushButton::clicked, this, [this] { Cmd_Paint_Click(); });
}

void Frm_GV::Form_Load() {
    // With the designed sizes the width margin is about 9360 - 7425 = 1935 twips, so a window
    // 11360 twips wide gets a view of about 9425.
    m_mgnWidth = toTwips(width()) - toTwips(SS_IMG->width());
    m_mgnHeight = toTwips(height()) - toTwips(SS_IMG->height());
    // IMG only holds the last decoded picture and File1 only the selection; WebBrowser1 comes back
    // into view only when a text row is shown.
    moveOutOfSight(IMG);
    moveOutOfSight(File1);
    moveOutOfSight(WebBrowser1);
    Form_Resize();
}

void Frm_GV::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void Frm_GV::Form_Resize() {
    // Resize events can arrive before the controls exist; until then there is nothing to lay out.
    if (!SS_IMG) return;
    const int w = toTwips(width());
    const int h = toTwips(height());
    // A window made smaller than its margins keeps the old sizes of the controls that no longer fit.
    const int viewW = w - m_mgnWidth;
    const int viewH = h - m_mgnHeight;
    if (viewW >= 0) SS_IMG->resize(twips(viewW), SS_IMG->height());
    if (viewH >= 0) SS_IMG->resize(SS_IMG->width(), twips(viewH));
    // The page view always takes the picture view's size, so either fills the same area.
    WebBrowser1->resize(SS_IMG->size());
    // The one cell is sized to the whole control, so the picture fills the view.
    SS_IMG->setColWidth(1, toTwips(SS_IMG->width()));
    SS_IMG->setRowHeight(1, toTwips(SS_IMG->height()));
    // Frame1's left edge stays 6100 twips from the right edge; at the designed width of 9360 it
    // lands at 3260.
    Frame1->move(twips(w - 6100), Frame1->y());
    // Lbl_File gets the width past 8700 twips, 660 at the designed width; a narrower window keeps
    // its last width.
    if (w - 8700 >= 0) Lbl_File->resize(twips(w - 8700), Lbl_File->height());
    // The list reaches down to 450 twips above the window's bottom edge.
    const int listH = h - toTwips(SS_IMGList->y()) - 450;
    if (listH >= 0) SS_IMGList->resize(SS_IMGList->width(), twips(listH));
}

void Frm_GV::closeEvent(QCloseEvent* event) {
    // A listing paused in DoEvents sees the changed generation and returns instead of filling a
    // closing window.
    ++m_listingGeneration;  // a running listing ends at its next file
    Timer1->setInterval(0);
    if (BrowserApi* browser = m_program.browser()) browser->Show();
    event->accept();
}

void Frm_GV::Drive1_Change() { viewer::changeDrive(Drive1, Dir1); }

void Frm_GV::Dir1_Change() { listFolder(); }

QSize Frm_GV::listPictureSize() const {
    const qreal dpr = devicePixelRatioF();
    // Column 1's width by the row height in device pixels, at least 1 each, so a device pixel
    // ratio of 2 decodes thumbnails at twice the logical size.
    return QSize(qMax(1, int(twips(int(SS_IMGList->ColWidth(1))) * dpr)), qMax(1, int(twips(kListRowHeight) * dpr)));
}

void Frm_GV::makeTextCell(const QString& text) {
    SS_IMGList->setTypeHAlign(0);
    SS_IMGList->setTypeEditMultiLine(true);
    SS_IMGList->setTypeEditPassword(false);
    SS_IMGList->setTypeVAlign(0);
    SS_IMGList->setCellType(Spread::CellTypeEdit);
    SS_IMGList->setText(text);
}

void Frm_GV::listFolder() {
    File1->setPath(Dir1->Path());
    const int n = File1->ListCount();
    // Taken before any events are pumped, so the loop can tell whether a newer listing has started
    // since.
    const int generation = ++m_listingGeneration;

    // Every row exists and has its height before the first file is decoded.
    SS_IMGList->setCol(1);
    // Dropping to 0 rows first clears every cell of the previous listing before the new count is
    // set.
    SS_IMGList->setMaxRows(0);
    SS_IMGList->setMaxRows(n);
    for (int r = 1; r <= n; ++r) {
        SS_IMGList->setRow(r);
        SS_IMGList->setRowHeight(r, kListRowHeight);
        // Clears the picture a previous listing may have left in this row's column 1.
        SS_IMGList->setTypePictPicture(QPixmap());
    }

    // While set, File1_Click only updates the file label, so each step of the loop skips the large
    // view.
    m_flgListing = QStringLiteral("1");
    const QPointer<Frm_GV> self(this);
    for (int i = 0; i < n; ++i) {
        // Selecting each file in turn keeps the file label on the file being listed.
        selectEntry(i);
        const QString path = Sub_FixPath(File1->Path(), File1->List(i));
        // A file gone since the listing was taken leaves its row blank.
        if (fileIsPresent(path)) {
            SS_IMGList->setRow(i + 1);
            SS_IMGList->setCol(2);
            SS_IMGList->setText(path);
            SS_IMGList->setCol(1);
            if (Opt_file_0->isChecked()) {
                makeTextCell(path);
            } else {
                // The thumbnail is also kept in IMG and m_imgPicture, so the last picture listed
                // is the one they hold.
                const QImage picture = viewer::cellPicture(path, listPictureSize());
                if (!picture.isNull()) {
                    m_imgPicture = QPixmap::fromImage(picture);
                    IMG->setPixmap(m_imgPicture);
                    SS_IMGList->setTypePictPicture(m_imgPicture);
                } else {
                    makeTextCell(path);  // a page, or a file that is no picture
                }
            }
            SS_IMGList->setAction(Spread::ActionActiveCell);
        }
        // Handlers run here can close the window (deleting it, which clears self) or start another
        // listing, so both are checked before this object is touched again.
        DoEvents();
        // Closed meanwhile, or a newer listing (mode or folder change) took over.
        if (!self || generation != m_listingGeneration) return;
    }
    // Cleared only when the loop finishes; a newer listing that took over clears it when it
    // finishes.
    m_flgListing.clear();

    SS_IMGList->setRow(1);
    SS_IMGList->setCol(1);
    SS_IMGList->setAction(Spread::ActionActiveCell);
    // Now that the listing has ended, selecting the first file shows it in the large view.
    if (n > 0) selectEntry(0);
}

int Frm_GV::selectedIndex() const {
    const int i = File1->currentRow();
    // A current row that is not selected counts as no selection, -1.
    return (i >= 0 && File1->Selected(i)) ? i : -1;
}

void Frm_GV::selectEntry(int index) {
    // Any index outside the list clears both the current row and the selection, so the large view
    // is left as it was.
    if (index < 0 || index >= File1->ListCount()) {
        File1->setCurrentRow(-1);
        File1->clearSelection();
        return;
    }
    File1->setCurrentRow(index);
    File1_Click();
}

void Frm_GV::File1_Click() {
    const QString name = File1->FileName();
    const QString path = Sub_FixPath(File1->Path(), name);
    const bool listing = m_flgListing == QLatin1String("1");

    if (listing) {
        // The list decodes each picture itself, at its cell size, and the
        // large view waits until the listing settles and then shows the file
        // selected once, instead of each file's predecessor scaled up to the
        // whole view.
        Lbl_File->setText(name);
        return;
    }
    if (!name.isEmpty()) {
        QSize fit;
        // Decodes at most at the screen's size in device pixels; without a screen no fit is given.
        if (const QScreen* s = screen()) fit = s->size() * s->devicePixelRatio();
        const QImage picture = viewer::decodePicture(path, fit);
        // A failed decode keeps the previous picture in m_imgPicture, which the picture view may
        // then show again.
        if (!picture.isNull()) {
            m_imgPicture = QPixmap::fromImage(picture);
            IMG->setPixmap(m_imgPicture);
        }
    }

    SS_IMG->setRow(1);
    SS_IMG->setCol(1);
    // With no selection, selectedIndex gives -1 and the grid goes to row 0.
    SS_IMGList->setRow(selectedIndex() + 1);
    SS_IMGList->setCol(1);
    // A text cell means file-name mode or a file that did not decode as a picture, so it is opened
    // in the page view instead.
    if (SS_IMGList->CellType() == Spread::CellTypeEdit) {
        WebBrowser1->Navigate(path);
        WebBrowser1->move(WebBrowser1->x(), SS_IMG->y());
    } else {
        SS_IMG->setTypePictPicture(m_imgPicture);
        moveOutOfSight(WebBrowser1);
    }
    Lbl_File->setText(name);
}

void Frm_GV::SS_IMGList_Click(int /*col*/, int row) {
    // Row 0 clears the selection; rows past the list's end are ignored.
    if (row == 0) {
        selectEntry(-1);
    } else if (row <= File1->ListCount()) {
        selectEntry(row - 1);
    }
}

void Frm_GV::Opt_file_Click() { listFolder(); }

void Frm_GV::Cmd_F_Click() {
    const int s = selectedIndex();
    // With no selection (-1) this steps to the first file; on the last file nothing moves. Grid
    // row s + 2 is entry s + 1, since grid rows start at 1.
    if (s < File1->ListCount() - 1) {
        SS_IMGList->setCol(1);
        SS_IMGList->setRow(s + 2);
        SS_IMGList->setAction(Spread::ActionActiveCell);
        selectEntry(s + 1);
    }
    // Any manual step also stops a running slide show.
    Timer1->setInterval(0);
}

void Frm_GV::Cmd_B_Click() {
    const int s = selectedIndex();
    // On the first file, or with no selection, nothing moves, but the show still stops.
    if (s > 0) {
        SS_IMGList->setCol(1);
        SS_IMGList->setRow(s);
        SS_IMGList->setAction(Spread::ActionActiveCell);
        selectEntry(s - 1);
    }
    Timer1->setInterval(0);
}

void Frm_GV::Timer1_Timer() {
    const int s = selectedIndex();
    // Steps like Cmd_F but keeps the interval, so the show runs on until the last file.
    if (s < File1->ListCount() - 1) {
        SS_IMGList->setCol(1);
        SS_IMGList->setRow(s + 2);
        SS_IMGList->setAction(Spread::ActionActiveCell);
        selectEntry(s + 1);
    } else {
        Timer1->setInterval(0);  // the show stops on the last file
    }
}

void Frm_GV::Cmd_Disp_Click() { Timer1->setInterval(speedToInterval(Txt_Speed->text())); }

// Every edit of the speed restarts the timer with the new interval, even when no show was running.
void Frm_GV::Txt_Speed_Change() { Timer1->setInterval(speedToInterval(Txt_Speed->text())); }

void Frm_GV::VScroll1_Change() { Txt_Speed->setText(QString::number(VScroll1->value())); }

void Frm_GV::Cmd_Stop_Click() { Timer1->setInterval(0); }

// Command1 starts ExternalProgram::Paint and Cmd_Paint starts ExternalProgram::Imaging, each on
// the file selected in File1.
void Frm_GV::Command1_Click() {
    viewer::startExternalProgram(ExternalProgram::Paint, Sub_FixPath(File1->Path(), File1->FileName()));
}

void Frm_GV::Cmd_Paint_Click() {
    viewer::startExternalProgram(ExternalProgram::Imaging, Sub_FixPath(File1->Path(), File1->FileName()));
}
