/*
 * Wraps QTableWidget in a 1-based current-cell interface: text, cell kind and picture are read and
 * written for the cell at m_col and m_row, whose item is created only on first write. These values
 * live in private item roles, and SpreadDelegate paints a cell as either a fitted picture or text,
 * never both. Column widths and row heights are also kept in twips next to their pixel sizes, at
 * 15 twips per pixel when set. PrintSheet chooses a printer, or a PDF file when there is none, and
 * renderTo lays the sheet out across pages from the stored twips.
 */
#include "spread.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QPixmapCache>
#include <QPrinter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <memory>

#include "dialogs.h"
#include "twips.h"

namespace {

// Item roles: the cell's kind, its text and its picture. The text is kept
// apart from Qt's display text so that picture cells never draw it.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kTextRole = Qt::UserRole + 2;
constexpr int kPictureRole = Qt::UserRole + 3;

// An empty lookup means the system's default printer is used.
Spread::PrinterLookup& printerLookup() {
    static Spread::PrinterLookup lookup;
    return lookup;
}

// Bijective base 26: 1 gives A, 26 gives Z, and 27 gives (26 % 26 = A) with n = 1, then A again,
// so "AA". Zero or a negative number gives an empty string.
QString columnLetters(int col) {
    QString s;
    for (int n = col; n > 0; n = (n - 1) / 26) s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

// A picture scaled down to fit a rectangle with its proportions kept, centred;
// a picture smaller than the rectangle keeps its own size (blown up it would
// only blur). Scaled copies are cached so that scrolling a sheet of photos
// stays smooth.
void drawFittedPicture(QPainter* painter, const QRect& cell, const QPixmap& picture, bool cache) {
    // After the 1-pixel inset a cell of 2 pixels or less has no room left.
    if (picture.isNull() || cell.width() <= 2 || cell.height() <= 2) return;
    const QRect box = cell.adjusted(1, 1, -1, -1);
    QSize size = picture.size();
    // Only shrinks, never enlarges. A 400x300 picture in a 98x98 box becomes about 98x73.
    if (size.width() > box.width() || size.height() > box.height()) size.scale(box.size(), Qt::KeepAspectRatio);
    if (size.isEmpty()) return;
    const QRect target(QPoint(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2),
                       size);
    // Printing draws straight from the source with smooth scaling and bypasses the cache.
    if (!cache) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(target, picture);
        painter->restore();
        return;
    }
    // The copy is scaled in device pixels so that high-DPI screens get a full-resolution image.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    // The key joins the source's cacheKey with the target pixel size, so every size of every
    // picture is cached separately and a changed pixmap gets a new key.
    const QString key = QStringLiteral("spread-%1-%2x%3").arg(picture.cacheKey()).arg(pixels.width()).arg(pixels.height());
    QPixmap scaled;
    if (!QPixmapCache::find(key, &scaled)) {
        scaled = picture.size() == pixels ? picture
                                          : picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPixmapCache::insert(key, scaled);
    }
    // With the ratio set, drawing at the top-left covers exactly `size` logical pixels.
    scaled.setDevicePixelRatio(dpr);
    painter->drawPixmap(target.topLeft(), scaled);
}

// 1 means right or bottom, 2 means centre, and any other value means left or top.
Qt::Alignment textAlignment(int hAlign, int vAlign) {
    Qt::Alignment a = hAlign == 1 ? Qt::AlignRight : hAlign == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    a |= vAlign == 1 ? Qt::AlignBottom : vAlign == 2 ? Qt::AlignVCenter : Qt::AlignTop;
    return a;
}

void drawCellText(QPainter* painter, const QRect& cell, const QModelIndex& index) {
    QString text = index.data(kTextRole).toString();
    if (text.isEmpty()) return;
    // The flag comes from setCellType's password setting; every character is drawn as a U+25CF
    // circle.
    if (index.data(Qt::UserRole + 5).toBool()) text = QString(text.size(), QChar(0x25CF));
    QVariant align = index.data(Qt::TextAlignmentRole);
    // Without a stored alignment the text goes to the top left; the multi-line flag adds wrapping
    // at any character.
    const int flags = (align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignTop)) |
                      (index.data(Qt::UserRole + 4).toBool() ? int(Qt::TextWrapAnywhere) : 0);
    painter->drawText(cell.adjusted(2, 1, -2, -1), flags, text);
}

class SpreadDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The background and the selection as the style draws them.
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The style draws the background and selection; the contents are drawn by hand because the
        // display role is never set.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        const int kind = index.data(kKindRole).toInt();
        const QPixmap picture = index.data(kPictureRole).value<QPixmap>();
        // Picture cells never draw text, and every other kind draws only text.
        if (kind == Spread::CellTypePicture) {
            drawFittedPicture(painter, option.rect, picture, true);
        } else {
            painter->save();
            painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
            drawCellText(painter, option.rect, index);
            painter->restore();
        }
    }
};

}  // namespace

Spread::Spread(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new SpreadDelegate(this));
    // The sheet is read-only with one selectable cell. A 1-pixel minimum section lets small twips
    // sizes map down to 1 pixel.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // Reported 1-based, column first.
        emit CellClick(column + 1, row + 1);
    });
}

void Spread::setHeadersVisible(bool on) {
    horizontalHeader()->setVisible(on);
    verticalHeader()->setVisible(on);
}

bool Spread::inSheet(int col, int row) const {
    return col >= 1 && row >= 1 && col <= columnCount() && row <= rowCount();
}

QTableWidgetItem* Spread::makeItem(int col) const {
    auto* item = new QTableWidgetItem;
    int kind = m_allColumnsKind;
    // A column's own nonzero kind wins over the all-columns kind. Either setting affects only
    // items created after it.
    if (col >= 1 && col <= static_cast<int>(m_columnKinds.size()) && m_columnKinds[col - 1] != 0)
        kind = m_columnKinds[col - 1];
    item->setData(kKindRole, kind);
    return item;
}

QTableWidgetItem* Spread::currentItem(bool create) {
    // Outside the sheet nothing is created and nullptr comes back.
    if (!inSheet(m_col, m_row)) return nullptr;
    QTableWidgetItem* it = item(m_row - 1, m_col - 1);
    if (!it && create) {
        it = makeItem(m_col);
        setItem(m_row - 1, m_col - 1, it);
    }
    return it;
}

const QTableWidgetItem* Spread::currentItemConst() const {
    if (!inSheet(m_col, m_row)) return nullptr;
    return item(m_row - 1, m_col - 1);
}

void Spread::setAction(int action) {
    // An out-of-sheet current cell does nothing; the print result is discarded.
    if (action == ActionActiveCell) {
        if (!inSheet(m_col, m_row)) return;
        setCurrentCell(m_row - 1, m_col - 1);
        scrollTo(model()->index(m_row - 1, m_col - 1));
    } else if (action == ActionPrint) {
        PrintSheet();
    }
}

void Spread::setMaxRows(int rows) {
    rows = std::max(0, rows);
    // Zero rows clears every item and the stored heights.
    if (rows == 0) {
        clearContents();
        setRowCount(0);
        m_rowTwips.clear();
        return;
    }
    const int old = rowCount();
    setRowCount(rows);
    // Shrinking drops the trailing stored heights; new rows take their current pixel height
    // converted by toTwips.
    m_rowTwips.resize(rows, 0.0);
    for (int r = old; r < rows; ++r) m_rowTwips[r] = toTwips(rowHeight(r));
}

void Spread::setMaxCols(int cols) {
    cols = std::max(0, cols);
    const int old = columnCount();
    setColumnCount(cols);
    m_colTwips.resize(cols, 0.0);
    for (int c = old; c < cols; ++c) m_colTwips[c] = toTwips(columnWidth(c));
    QStringList labels;
    for (int c = 1; c <= cols; ++c) labels << columnLetters(c);
    // Header labels are rebuilt on every call, so even unchanged columns are relabelled A, B, ...
    setHorizontalHeaderLabels(labels);
}

void Spread::setColumnCellType(int col, int kind) {
    // -1 sets the default kind and drops every per-column kind; a 0 in m_columnKinds also falls
    // back to the default.
    if (col == -1) {
        m_allColumnsKind = kind;
        m_columnKinds.clear();
        return;
    }
    if (col < 1) return;
    if (static_cast<int>(m_columnKinds.size()) < col) m_columnKinds.resize(col, 0);
    m_columnKinds[col - 1] = kind;
}

QString Spread::Text() const {
    const QTableWidgetItem* it = currentItemConst();
    return it ? it->data(kTextRole).toString() : QString();
}

void Spread::setText(const QString& text) {
    if (QTableWidgetItem* it = currentItem(true)) {
        it->setData(kTextRole, text);
        // The tooltip shows the full text even when the cell clips it.
        it->setToolTip(text);
    }
}

int Spread::CellType() const {
    if (const QTableWidgetItem* it = currentItemConst()) return it->data(kKindRole).toInt();
    if (!inSheet(m_col, m_row)) return 0;
    // For a cell with no item, a throwaway item reports the kind it would get; the sheet is left
    // unchanged.
    std::unique_ptr<QTableWidgetItem> probe(makeItem(m_col));
    return probe->data(kKindRole).toInt();
}

void Spread::setCellType(int kind) {
    QTableWidgetItem* it = currentItem(true);
    if (!it) return;
    it->setData(kKindRole, kind);
    // The Edit kind copies the current alignment, multi-line and password settings into the item,
    // so changing them later leaves typed cells as they are.
    if (kind == CellTypeEdit) {
        it->setData(Qt::TextAlignmentRole, int(textAlignment(m_typeHAlign, m_typeVAlign)));
        it->setData(Qt::UserRole + 4, m_typeMultiLine);
        it->setData(Qt::UserRole + 5, m_typePassword);
    }
}

void Spread::setTypePictPicture(const QPixmap& picture) {
    if (QTableWidgetItem* it = currentItem(true)) {
        // A null picture is stored as no value, so holdsData counts the cell as empty.
        if (picture.isNull())
            it->setData(kPictureRole, QVariant());
        else
            it->setData(kPictureRole, picture);
    }
}

QPixmap Spread::TypePictPicture() const {
    const QTableWidgetItem* it = currentItemConst();
    return it ? it->data(kPictureRole).value<QPixmap>() : QPixmap();
}

double Spread::ColWidth(int col) const {
    if (col < 1 || col > columnCount()) return 0;
    // Returns the stored twips, not the current pixel width, so a width the user dragged is not
    // reflected here.
    return m_colTwips[col - 1];
}

void Spread::setColWidth(int col, double twipsWidth) {
    // The negated test rejects negative values and NaN. Pixels are round(twips / 15), at least 1:
    // 1440 twips gives 96 and 10 twips gives 1.
    if (col < 1 || col > columnCount() || !(twipsWidth >= 0)) return;
    m_colTwips[col - 1] = twipsWidth;
    setColumnWidth(col - 1, std::max(1, static_cast<int>(std::lround(twipsWidth / 15.0))));
}

double Spread::RowHeight(int row) const {
    if (row < 1 || row > rowCount()) return 0;
    return m_rowTwips[row - 1];
}

void Spread::setRowHeight(int row, double twipsHeight) {
    if (row < 1 || row > rowCount() || !(twipsHeight >= 0)) return;
    m_rowTwips[row - 1] = twipsHeight;
    QTableWidget::setRowHeight(row - 1, std::max(1, static_cast<int>(std::lround(twipsHeight / 15.0))));
}

void Spread::setReDraw(bool on) {
    m_redraw = on;
    setUpdatesEnabled(on);
    viewport()->setUpdatesEnabled(on);
    // Turning redraw back on repaints the viewport at once.
    if (on) viewport()->update();
}

namespace {
bool holdsData(const QTableWidgetItem* it) {
    // A cell counts as data when it has text or a picture; a kind alone does not count.
    return it && (!it->data(kTextRole).toString().isEmpty() || !it->data(kPictureRole).value<QPixmap>().isNull());
}
}  // namespace

int Spread::DataRowCnt() const {
    // Scans upward from the last row and returns the first row holding data, or 0 when none does.
    for (int r = rowCount(); r >= 1; --r)
        for (int c = 1; c <= columnCount(); ++c)
            if (holdsData(item(r - 1, c - 1))) return r;
    return 0;
}

int Spread::DataColCnt() const {
    int last = 0;
    for (int r = 1; r <= rowCount(); ++r)
        for (int c = columnCount(); c > last; --c)
            if (holdsData(item(r - 1, c - 1))) {
                last = c;
                break;
            }
    return last;
}

void Spread::setPrinterLookup(PrinterLookup lookup) { printerLookup() = std::move(lookup); }

bool Spread::PrintSheet() {
    // The PDF name is kept only when a file is actually printed.
    m_lastPrintFile.clear();
    const QPrinterInfo info = printerLookup() ? printerLookup()() : QPrinterInfo::defaultPrinter();
    QPrinter printer(QPrinter::HighResolution);
    if (!info.isNull()) {
        printer.setPrinterName(info.printerName());
    } else {
        // No printer on this system: the sheet goes into a PDF file instead.
        CommonDialog dialog;
        dialog.parent = this;
        dialog.DialogTitle = QStringLiteral("PDF ファイルに印刷");
        dialog.Filter = QStringLiteral("PDF ファイル (*.pdf)|*.pdf");
        dialog.FileName = QStringLiteral("image-list.pdf");
        // A cancelled dialog or an empty name prints nothing and returns false.
        if (!dialog.ShowSave() || dialog.FileName.isEmpty()) return false;
        QString file = dialog.FileName;
        // "list" becomes "list.pdf"; a name with any other suffix is kept as it is.
        if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        m_lastPrintFile = file;
    }
    printer.setDocName(PrintJobName.isEmpty() ? QStringLiteral("Torimo") : PrintJobName);
    printer.setColorMode(PrintColor ? QPrinter::Color : QPrinter::GrayScale);
    QPainter probe;
    // A trial begin detects an unusable printer or file before any layout work is done.
    if (!probe.begin(&printer)) {
        m_lastPrintFile.clear();
        MsgBox(QStringLiteral("印刷できませんでした。"), vbExclamation);
        return false;
    }
    probe.end();
    renderTo(printer);
    return true;
}

void Spread::renderTo(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return;

    const double dpi = printer.resolution();
    // 1440 twips per inch: 600 twips at 1200 dpi is 500 device pixels.
    const auto fromTwips = [dpi](double t) { return t * dpi / 1440.0; };
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The area starts at the painter's origin with the printable size, less the margins.
    QRectF area(0, 0, page.width(), page.height());
    area.adjust(fromTwips(PrintMarginLeft), fromTwips(PrintMarginTop), -fromTwips(PrintMarginRight),
                -fromTwips(PrintMarginBottom));

    // With PrintUseDataMax, trailing empty rows and columns are left out.
    const int lastRow = PrintUseDataMax ? DataRowCnt() : rowCount();
    const int lastCol = PrintUseDataMax ? DataColCnt() : columnCount();

    QFont font = painter.font();
    font.setPointSizeF(10);
    painter.setFont(font);
    // The title band is 1.5 line heights tall, and it is absent when there is no title.
    const double headerHeight = PrintHeader.isEmpty() ? 0 : painter.fontMetrics().height() * 1.5;

    // Header sizes are fixed: 600 twips for the row-number column and 300 twips for the letter
    // row.
    const double rowHeaderWidth = PrintRowHeaders ? fromTwips(600) : 0;
    const double colHeaderHeight = PrintColHeaders ? fromTwips(300) : 0;
    double sheetWidth = rowHeaderWidth;
    for (int c = 1; c <= lastCol; ++c) sheetWidth += fromTwips(ColWidth(c));
    // A sheet wider than the paper is shrunk to fit its width.
    const double scale = sheetWidth > area.width() && sheetWidth > 0 ? area.width() / sheetWidth : 1.0;

    const auto drawHeader = [&]() {
        if (PrintHeader.isEmpty()) return;
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left(), area.top(), area.width(), headerHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, PrintHeader);
    };

    double top = area.top() + headerHeight;
    const double left = area.left();
    double pageTop = top;
    const auto drawColHeaders = [&]() {
        if (!PrintColHeaders) return;
        double x = left + rowHeaderWidth * scale;
        for (int c = 1; c <= lastCol; ++c) {
            const double w = fromTwips(ColWidth(c)) * scale;
            const QRectF cell(x, top, w, colHeaderHeight * scale);
            painter.setPen(Qt::black);
            painter.drawRect(cell);
            painter.drawText(cell, Qt::AlignCenter, columnLetters(c));
            x += w;
        }
        top += colHeaderHeight * scale;
    };
    const auto drawBorder = [&](double bottom) {
        if (!PrintBorder || bottom <= pageTop) return;
        painter.setPen(QPen(Qt::black, std::max(1.0, dpi / 150.0)));
        painter.drawRect(QRectF(left, pageTop, sheetWidth * scale, bottom - pageTop));
    };

    drawHeader();
    drawColHeaders();
    for (int r = 1; r <= lastRow; ++r) {
        const double h = fromTwips(RowHeight(r)) * scale;
        // A break happens only once a row has been drawn on this page, so a row taller than the
        // page is drawn overflowing instead of forcing endless new pages.
        if (top + h > area.bottom() && top > pageTop + colHeaderHeight * scale + 0.5) {
            // The frame closes around the finished page before the new one starts.
            drawBorder(top);
            printer.newPage();
            top = area.top() + headerHeight;
            pageTop = top;
            drawHeader();
            drawColHeaders();
        }
        double x = left;
        if (PrintRowHeaders) {
            const QRectF cell(x, top, rowHeaderWidth * scale, h);
            painter.setPen(Qt::black);
            painter.drawRect(cell);
            painter.drawText(cell, Qt::AlignCenter, QString::number(r));
            x += rowHeaderWidth * scale;
        }
        for (int c = 1; c <= lastCol; ++c) {
            const double w = fromTwips(ColWidth(c)) * scale;
            const QRectF cellRect(x, top, w, h);
            // Cells without an item stay blank but still get their grid lines.
            if (const QTableWidgetItem* it = item(r - 1, c - 1)) {
                const QModelIndex index = model()->index(r - 1, c - 1);
                if (it->data(kKindRole).toInt() == CellTypePicture) {
                    drawFittedPicture(&painter, cellRect.toAlignedRect(), it->data(kPictureRole).value<QPixmap>(),
                                      false);
                } else {
                    painter.setPen(Qt::black);
                    drawCellText(&painter, cellRect.toAlignedRect(), index);
                }
            }
            if (PrintGrid) {
                // A zero-width pen draws a cosmetic one-device-pixel line.
                painter.setPen(QPen(Qt::gray, 0));
                painter.drawRect(cellRect);
            }
            x += w;
        }
        top += h;
    }
    // Frames the last page's rows.
    drawBorder(top);
    painter.end();
}
