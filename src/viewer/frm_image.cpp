#include "frm_image.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "program.h"
#include "viewer_controls.h"

using viewer::ControlRow;
using viewer::Kind;

namespace {

// The window's controls as designed (twips; the client area is 8895 x 3480).
const ControlRow kControls[] = {
    {"Label1", Kind::Label, "ドライブ", nullptr, 60, 90, 765, 255},
    {"Drive1", Kind::Drive, nullptr, nullptr, 60, 300, 1725, 300},
    {"Label2", Kind::Label, "フォルダ", nullptr, 60, 600, 705, 255},
    {"Dir1", Kind::Dir, nullptr, nullptr, 60, 810, 1695, 2190},
    {"File1", Kind::File, nullptr, nullptr, 60, 3000, 1695, 400},
    {"Label3", Kind::Label, "表示列数", nullptr, 1920, 90, 765, 225},
    {"Cbo_Row", Kind::Combo, nullptr, nullptr, 2700, 0, 1005, 300},
    {"Cmd_Print", Kind::PictureButton, nullptr, "画像のリストを印刷します", 3780, 0, 1005, 285, nullptr,
     "document-print"},
    {"Cmd_Imging", Kind::PictureButton, nullptr, "イメージングを起動させます", 4830, 0, 1005, 285, nullptr,
     "applications-graphics"},
    {"Cmd_Paint", Kind::PictureButton, nullptr, "ペイントを起動させます", 5880, 0, 1005, 285, nullptr,
     "applications-painting"},
    {"Cmd_Stop", Kind::Button, "ＳＴＯＰ", "表示処理を中止します", 6930, 0, 1005, 285},
    {"Cmd_Refresh", Kind::Button, "再表示", "再表示をします", 7980, 0, 1005, 285},
    {"SS_IMGList", Kind::Grid, nullptr, nullptr, 1860, 300, 6945, 2715},
    {"OKButton", Kind::Button, "戻　る", nullptr, 7590, 3090, 1215, 315},
    {"IMG", Kind::Image, nullptr, nullptr, 1860, 300, 1000, 1000},
};

constexpr int kClientWidth = 8895;
constexpr int kClientHeight = 3480;

}  // namespace

Frm_Image::Frm_Image(Program& program, QWidget* parent) : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName(QStringLiteral("Frm_Image"));
    setAttribute(Qt::WA_DeleteOnClose);  // closing unloads the window
    setWindowTitle(QStringLiteral("画像ビューアー＆印刷"));
    resize(twips(kClientWidth), twips(kClientHeight));

    const auto c = viewer::buildControls(this, kControls);
    Label1 = static_cast<QLabel*>(c.value("Label1"));
    Drive1 = static_cast<DriveListBox*>(c.value("Drive1"));
    Label2 = static_cast<QLabel*>(c.value("Label2"));
    Dir1 = static_cast<DirListBox*>(c.value("Dir1"));
    File1 = static_cast<FileListBox*>(c.value("File1"));
    Label3 = static_cast<QLabel*>(c.value("Label3"));
    Cbo_Row = static_cast<QComboBox*>(c.value("Cbo_Row"));
    Cmd_Print = static_cast<QPushButton*>(c.value("Cmd_Print"));
    Cmd_Imging = static_cast<QPushButton*>(c.value("Cmd_Imging"));
    Cmd_Paint = static_cast<QPushButton*>(c.value("Cmd_Paint"));
    Cmd_Stop = static_cast<QPushButton*>(c.value("Cmd_Stop"));
    Cmd_Refresh = static_cast<QPushButton*>(c.value("Cmd_Refresh"));
    SS_IMGList = static_cast<Spread*>(c.value("SS_IMGList"));
    OKButton = static_cast<QPushButton*>(c.value("OKButton"));
    IMG = static_cast<QLabel*>(c.value("IMG"));

    Cbo_Row->setEditable(false);
    // Every cell of the sheet is a picture cell; the margin of 350 twips in
    // the column rule leaves room for the scroll bar, so no edge headers.
    SS_IMGList->setHeadersVisible(false);
    SS_IMGList->setColumnCellType(-1, Spread::CellTypePicture);
    File1->setPattern(QString::fromLatin1(kImageListPattern));

    const QString start = QDir::currentPath();
    Drive1->setDrive(start);
    Dir1->setPath(start);
    File1->setPath(Dir1->Path());

    connect(Drive1, &DriveListBox::Change, this, [this] { Drive1_Change(); });
    connect(Dir1, &DirListBox::Change, this, [this] { Dir1_Change(); });
    connect(Cbo_Row, &QComboBox::currentIndexChanged, this, [this] { Cbo_Row_Change(); });
    connect(Cmd_Refresh, &QPushButton::clicked, this, [this] { Cmd_Refresh_Click(); });
    connect(Cmd_Stop, &QPushButton::clicked, this, [this] { Cmd_Stop_Click(); });
    connect(Cmd_Print, &QPushButton::clicked, this, [this] { Cmd_Print_Click(); });
    connect(Cmd_Imging, &QPushButton::clicked, this, [this] { Cmd_Imging_Click(); });
    connect(Cmd_Paint, &QPushButton::clicked, this, [this] { Cmd_Paint_Click(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });

    m_decoders.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));

    Form_Load();
}

Frm_Image::~Frm_Image() {
    // Files not yet started are skipped; those being decoded are waited for,
    // so no worker outlives the pool.
    endDecoding();
    m_decoders.waitForDone();
}

void Frm_Image::Decoding::cancel() {
    for (Ahead& a : ahead)
        if (a.present) a.picture.cancel();
    ahead.clear();
}

void Frm_Image::endDecoding() {
    if (m_decoding) m_decoding->cancel();
    m_decoding.reset();
}

void Frm_Image::decodeAhead(Decoding& run, int upTo) {
    const QSize fit = cellPictureSize();
    for (; run.submitted < upTo; ++run.submitted) {
        Ahead file;
        file.path = Sub_FixPath(File1->Path(), File1->List(run.submitted));
        file.present = fileIsPresent(file.path);
        if (file.present) {
            const QString path = file.path;
            file.picture = QtConcurrent::run(&m_decoders, [path, fit] { return viewer::cellPicture(path, fit); });
        }
        run.ahead.push_back(std::move(file));
    }
}

void Frm_Image::Form_Load() {
    m_mgnWidth = toTwips(width()) - toTwips(SS_IMGList->width());
    m_mgnHeight = toTwips(height()) - toTwips(SS_IMGList->height());
    moveOutOfSight(File1);
    moveOutOfSight(IMG);
    m_mgnOKTop = toTwips(height()) - toTwips(OKButton->y());
    m_mgnOKLeft = toTwips(width()) - toTwips(OKButton->x());

    {
        const QSignalBlocker block(Cbo_Row);
        for (int i = 1; i <= 10; ++i) Cbo_Row->addItem(columnItemText(i));
        Cbo_Row->setCurrentIndex(5);
    }
    m_loaded = true;
    // The six-column layout of the current folder starts as soon as the
    // window is up, so that opening it never waits for a folder of photos.
    QTimer::singleShot(0, this, [this] { Cbo_Row_Change(); });
}

void Frm_Image::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_loaded) Form_Resize();
}

void Frm_Image::Form_Resize() {
    const int w = toTwips(width());
    const int h = toTwips(height());
    // Sizes that would come out negative are passed over; the old ones stay.
    if (w - m_mgnWidth >= 0) SS_IMGList->resize(twips(w - m_mgnWidth), SS_IMGList->height());
    if (h - m_mgnHeight >= 0) SS_IMGList->resize(SS_IMGList->width(), twips(h - m_mgnHeight));
    if (h - m_mgnOKTop >= 0) OKButton->move(OKButton->x(), twips(h - m_mgnOKTop));
    if (w - m_mgnOKLeft >= 0) OKButton->move(twips(w - m_mgnOKLeft), OKButton->y());
    if (h - 1650 >= 0) Dir1->resize(Dir1->width(), twips(h - 1650));
    // A resize re-sizes the sheet without laying it out again; a layout that
    // is running keeps its mark.
    const QString saved = m_flgListing;
    m_flgListing = QStringLiteral("1");
    const QPointer<Frm_Image> self(this);
    Cbo_Row_Change();
    if (self) m_flgListing = saved;
}

void Frm_Image::closeEvent(QCloseEvent* event) {
    ++m_layoutGeneration;  // a running layout ends at its next file
    endDecoding();
    if (BrowserApi* browser = m_program.browser()) browser->Show();
    event->accept();
}

void Frm_Image::OKButton_Click() { close(); }

void Frm_Image::Drive1_Change() { viewer::changeDrive(Drive1, Dir1); }

void Frm_Image::Dir1_Change() { layOut(); }

void Frm_Image::Cmd_Refresh_Click() { layOut(); }

void Frm_Image::Cmd_Stop_Click() { m_flgStop = QStringLiteral("1"); }

QSize Frm_Image::cellPictureSize() const {
    const qreal dpr = devicePixelRatioF();
    const double colTwips = std::max(15.0, SS_IMGList->ColWidth(1));
    return QSize(std::max(1, int(colTwips / 15.0 * dpr)), std::max(1, int(colTwips * 0.8 / 15.0 * dpr)));
}

void Frm_Image::placePicture(int k, int cols, const QString& path, const QPixmap& picture) {
    const SheetCell cell = sheetCellFor(k, cols);
    SS_IMGList->setCol(cell.col);
    SS_IMGList->setRow(cell.row);
    SS_IMGList->setTypePictPicture(picture);
    SS_IMGList->setText(path);
}

void Frm_Image::reflowPlaced(int cols) {
    // The pictures placed so far move to their places in the new column
    // count; without this, those beyond the new last column would vanish and
    // the rows made for the old count would not hold the rest.
    SS_IMGList->setMaxRows(0);
    SS_IMGList->setMaxRows(sheetRowCount(m_layoutFiles, cols));
    for (size_t i = 0; i < m_placed.size(); ++i)
        placePicture(static_cast<int>(i) + 1, cols, m_placed[i].path, m_placed[i].picture);
    m_layoutCols = cols;
}

void Frm_Image::Cbo_Row_Change() {
    const QPointer<Frm_Image> self(this);
    SS_IMGList->setReDraw(false);
    const int cols = columnCountOf(Cbo_Row->currentText());
    SS_IMGList->setMaxCols(cols);
    if (m_layoutRunning && cols != m_layoutCols) reflowPlaced(cols);
    const SheetGeometry g = sheetGeometry(toTwips(SS_IMGList->width()), cols);
    for (int j = 1; j <= SS_IMGList->MaxCols(); ++j) SS_IMGList->setColWidth(j, g.colWidth);
    for (int r = 1; r <= SS_IMGList->MaxRows(); ++r) SS_IMGList->setRowHeight(r, g.rowHeight);
    if (m_flgListing.isEmpty()) layOut();
    if (self) SS_IMGList->setReDraw(true);
}

void Frm_Image::layOut() {
    File1->setPath(Dir1->Path());
    const int n = File1->ListCount();
    const int generation = ++m_layoutGeneration;

    // The sheet is sized for every file before the first one is decoded.
    SS_IMGList->setCol(1);
    SS_IMGList->setMaxRows(0);
    if (SS_IMGList->MaxCols() == 0) SS_IMGList->setMaxCols(1);
    SS_IMGList->setMaxRows(sheetRowCount(n, SS_IMGList->MaxCols()));
    const double rowHeight = SS_IMGList->ColWidth(1) * 0.8;
    for (int r = 1; r <= SS_IMGList->MaxRows(); ++r) {
        SS_IMGList->setRow(r);
        SS_IMGList->setRowHeight(r, rowHeight);
        SS_IMGList->setTypePictPicture(QPixmap());
    }

    m_flgListing = QStringLiteral("1");
    m_placed.clear();
    m_layoutRunning = true;
    m_layoutFiles = n;
    m_layoutCols = SS_IMGList->MaxCols();
    const QPointer<Frm_Image> self(this);

    // The files are decoded on the pool a few ahead, each once, at the size of
    // its cell, and placed here in list order; a layout this one replaces
    // stops decoding.
    endDecoding();
    const auto run = std::make_shared<Decoding>();
    m_decoding = run;
    const int ahead = 2 * m_decoders.maxThreadCount();
    for (int i = 0; i < n; ++i) {
        File1->setCurrentRow(i);
        decodeAhead(*run, std::min(n, i + 1 + ahead));
        const Ahead file = run->ahead.front();
        if (file.present && !file.picture.isFinished()) {
            // Events run while the picture is decoded; the watcher wakes
            // the wait when it is ready.
            QFutureWatcher<QImage> ready;
            ready.setFuture(file.picture);
            while (!file.picture.isFinished()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                if (!self || generation != m_layoutGeneration) return;
            }
        }
        run->ahead.pop_front();
        if (file.present && !file.picture.isCanceled() && file.picture.resultCount() > 0) {
            const QImage picture = file.picture.result();
            if (!picture.isNull()) {
                const QPixmap pixmap = QPixmap::fromImage(picture);
                IMG->setPixmap(pixmap);
                m_placed.push_back({file.path, pixmap});
                placePicture(static_cast<int>(m_placed.size()), columnCountOf(Cbo_Row->currentText()), file.path,
                             pixmap);
                SS_IMGList->setAction(Spread::ActionActiveCell);
            }
        }
        DoEvents();
        // Closed meanwhile, or a newer layout took over the sheet.
        if (!self || generation != m_layoutGeneration) return;
        if (m_flgStop == QLatin1String("1")) {
            // Stopped: what is placed stays, the rows are not trimmed, and
            // the files decoded ahead are dropped.
            endDecoding();
            m_flgStop.clear();
            m_flgListing.clear();
            m_layoutRunning = false;
            ++m_layoutsEnded;
            return;
        }
    }
    m_decoding.reset();
    m_flgListing.clear();
    m_layoutRunning = false;

    SS_IMGList->setRow(1);
    SS_IMGList->setCol(1);
    SS_IMGList->setAction(Spread::ActionActiveCell);
    if (n > 0) File1->setCurrentRow(0);
    SS_IMGList->setMaxRows(SS_IMGList->DataRowCnt());
    ++m_layoutsEnded;
}

void Frm_Image::Cmd_Print_Click() {
    if (MsgBox(QStringLiteral("印刷を行ないますか?    "), vbYesNo + vbExclamation) != vbYes) return;
    SS_IMGList->PrintJobName = QStringLiteral("スプレッドシート");
    SS_IMGList->PrintHeader = QStringLiteral("Torimo Image List (") + Dir1->Path() + QStringLiteral(")");
    SS_IMGList->PrintBorder = true;
    SS_IMGList->PrintColHeaders = false;
    SS_IMGList->PrintColor = true;
    SS_IMGList->PrintGrid = true;
    SS_IMGList->PrintMarginTop = 480;
    SS_IMGList->PrintMarginBottom = 10;
    SS_IMGList->PrintMarginLeft = 200;
    SS_IMGList->PrintMarginRight = 50;
    SS_IMGList->PrintRowHeaders = false;
    SS_IMGList->PrintShadows = false;
    SS_IMGList->PrintUseDataMax = true;
    SS_IMGList->setAction(Spread::ActionPrint);
}

void Frm_Image::startProgram(bool imaging) {
    SS_IMGList->setCol(SS_IMGList->ActiveCol());
    SS_IMGList->setRow(SS_IMGList->ActiveRow());
    const QString path = foldDoubledSeparators(SS_IMGList->Text());
    viewer::startExternalProgram(imaging ? ExternalProgram::Imaging : ExternalProgram::Paint, path);
}

void Frm_Image::Cmd_Imging_Click() { startProgram(true); }

void Frm_Image::Cmd_Paint_Click() { startProgram(false); }
