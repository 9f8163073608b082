#pragma once

#include <QImage>
#include <QPixmap>
#include <QPrinterInfo>
#include <QString>
#include <QTableWidget>

#include <functional>
#include <vector>

class QPainter;
class QPrinter;

// The spreadsheet grid of the image windows: rows and columns counted from 1,
// a current cell that code moves with Col/Row and reads and writes through
// Text, CellType and TypePictPicture, an active cell that the user selects,
// sizes in twips, and printing with a header.
class Spread : public QTableWidget {
    Q_OBJECT
public:
    // Cell kinds.
    enum CellKind { CellTypeEdit = 1, CellTypePicture = 9 };
    // Action codes.
    enum ActionCode { ActionActiveCell = 0, ActionPrint = 13 };

    explicit Spread(QWidget* parent = nullptr);

    // The current cell (1-based). Outside the sheet, cell operations do nothing.
    int Col() const { return m_col; }
    void setCol(int col) { m_col = col; }
    int Row() const { return m_row; }
    void setRow(int row) { m_row = row; }

    // The active (user-selected) cell, 0 when there is none.
    int ActiveRow() const { return currentRow() + 1; }
    int ActiveCol() const { return currentColumn() + 1; }

    // 0: make the current cell active and scroll it into view; 13: print.
    void setAction(int action);

    int MaxRows() const { return rowCount(); }
    // 0 removes every row with its contents; n makes rows whose cells take
    // their column's default kind.
    void setMaxRows(int rows);
    int MaxCols() const { return columnCount(); }
    void setMaxCols(int cols);

    // The kind new cells of a column take (edit text unless set); col -1
    // sets it for every column, present and future.
    void setColumnCellType(int col, int kind);
    // Row numbers and column letters at the edges (shown unless switched off).
    void setHeadersVisible(bool on);

    QString Text() const;
    void setText(const QString& text);
    int CellType() const;
    // Makes the current cell a cell of that kind with the text-cell settings
    // below applied to a text cell.
    void setCellType(int kind);
    // Text-cell settings for the next setCellType(CellTypeEdit): 0 = left.
    void setTypeHAlign(int align) { m_typeHAlign = align; }
    void setTypeEditMultiLine(bool on) { m_typeMultiLine = on; }
    void setTypeEditPassword(bool on) { m_typePassword = on; }
    void setTypeVAlign(int align) { m_typeVAlign = align; }

    // Picture of the current cell, drawn scaled to fit the cell keeping its
    // proportions; an empty picture clears it.
    void setTypePictPicture(const QPixmap& picture);
    void setTypePictPicture(const QImage& picture) { setTypePictPicture(QPixmap::fromImage(picture)); }
    QPixmap TypePictPicture() const;

    // Sizes in twips.
    double ColWidth(int col) const;
    void setColWidth(int col, double twipsWidth);
    double RowHeight(int row) const;
    void setRowHeight(int row, double twipsHeight);

    // false suspends painting, true resumes it.
    void setReDraw(bool on);
    bool ReDraw() const { return m_redraw; }

    // Number of the last row that holds data (text or a picture); 0 when none.
    int DataRowCnt() const;
    // Number of the last column that holds data.
    int DataColCnt() const;

    // Print settings (margins in twips).
    QString PrintJobName;
    QString PrintHeader;
    bool PrintBorder = true;
    bool PrintColHeaders = true;
    bool PrintColor = false;
    bool PrintGrid = true;
    int PrintMarginTop = 0;
    int PrintMarginBottom = 0;
    int PrintMarginLeft = 0;
    int PrintMarginRight = 0;
    bool PrintRowHeaders = true;
    bool PrintShadows = true;
    bool PrintUseDataMax = true;

    // Prints the sheet on the system's default printer; with none, into a
    // PDF file the user names in a save dialog. False when nothing was printed
    // (cancelled, or the printer could not be opened).
    bool PrintSheet();
    // Paints the sheet with the print settings on an opened printer.
    void renderTo(QPrinter& printer);
    // The file the last print went to ("" for a printer or none).
    QString lastPrintFile() const { return m_lastPrintFile; }

    // Where the default printer comes from (replaceable, so tests can have none).
    using PrinterLookup = std::function<QPrinterInfo()>;
    static void setPrinterLookup(PrinterLookup lookup);

signals:
    // A cell was clicked; the active cell has already moved there (1-based).
    void CellClick(int col, int row);

private:
    QTableWidgetItem* currentItem(bool create);
    const QTableWidgetItem* currentItemConst() const;
    QTableWidgetItem* makeItem(int col) const;
    bool inSheet(int col, int row) const;

    int m_col = 1;
    int m_row = 1;
    bool m_redraw = true;
    int m_typeHAlign = 0;
    bool m_typeMultiLine = false;
    bool m_typePassword = false;
    int m_typeVAlign = 0;
    std::vector<int> m_columnKinds;
    int m_allColumnsKind = CellTypeEdit;
    std::vector<double> m_colTwips;
    std::vector<double> m_rowTwips;
    QString m_lastPrintFile;
};
