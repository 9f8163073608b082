/*
 * Tests the Spread grid through its current-cell interface: a test sets the current column and
 * row, then reads or writes that cell's text, kind or picture, and the sheet's counts follow.
 * Spread columns and rows start at 1, while the view's model index and pixel sizes start at 0, so
 * Spread cell (col 2, row 3) is model index (2, 1). Sizes are given in twips and shown at 15 twips
 * per pixel. The print tests swap the printer lookup for one that finds no printer, so the sheet
 * goes to the PDF named by the scripted responder; TearDown restores the lookup.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "gui.h"
#include "pdf_text.h"
#include "responder.h"
#include "spread.h"

namespace {

// A sheet of cols x rows with a picture column 1 and text elsewhere.
class SpreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid.setHeadersVisible(false);
        // Column 1 gets the picture kind before any rows exist, and the rows made by setMaxRows
        // take it, as the first test checks.
        grid.setColumnCellType(1, Spread::CellTypePicture);
        grid.setMaxCols(3);
        grid.setMaxRows(4);
        grid.resize(400, 300);
    }
    // A single-colour pixmap, so a painted cell can be checked by colour alone.
    static QPixmap solid(int w, int h, QColor color) {
        QPixmap p(w, h);
        p.fill(color);
        return p;
    }
    Spread grid;
};

TEST_F(SpreadTest, NewRowsTakeTheirColumnsKindAndRowsZeroEmptiesTheSheet) {
    grid.setCol(1);
    grid.setRow(2);
    EXPECT_EQ(grid.CellType(), Spread::CellTypePicture);
    grid.setCol(2);
    EXPECT_EQ(grid.CellType(), Spread::CellTypeEdit);

    grid.setText("kept?");
    grid.setCol(1);
    grid.setTypePictPicture(solid(10, 10, Qt::red));
    // DataRowCnt is the last row holding data, not the number of filled cells: row 1 is empty and
    // row 2 holds text and a picture, which gives 2.
    EXPECT_EQ(grid.DataRowCnt(), 2);

    // Shrinking to zero rows drops every value, so the rows made when the sheet grows again start
    // empty.
    grid.setMaxRows(0);
    EXPECT_EQ(grid.MaxRows(), 0);
    EXPECT_EQ(grid.DataRowCnt(), 0);
    grid.setMaxRows(3);
    grid.setRow(2);
    EXPECT_TRUE(grid.TypePictPicture().isNull());
    grid.setCol(2);
    EXPECT_EQ(grid.Text(), QString());
    EXPECT_EQ(grid.DataRowCnt(), 0);
}

TEST_F(SpreadTest, CurrentCellTextKindAndDataRows) {
    const struct {
        int col, row;
        const char* text;
    } cells[] = {{2, 1, "/pics/a.jpg"}, {3, 3, "三"}, {1, 2, "/pics/x y.htm"}};
    for (const auto& c : cells) {
        grid.setCol(c.col);
        grid.setRow(c.row);
        grid.setTypeHAlign(0);
        grid.setTypeEditMultiLine(true);
        grid.setTypeEditPassword(false);
        // A kind set on one cell overrides its column's kind, so the cell in picture column 1 can
        // hold text.
        grid.setCellType(Spread::CellTypeEdit);
        grid.setText(QString::fromUtf8(c.text));
    }
    for (const auto& c : cells) {
        grid.setCol(c.col);
        grid.setRow(c.row);
        EXPECT_EQ(grid.Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(grid.CellType(), Spread::CellTypeEdit);
    }
    // Both counts are the highest row and column used: rows 1, 3 and 2 give 3, and columns 2, 3
    // and 1 give 3.
    EXPECT_EQ(grid.DataRowCnt(), 3);
    EXPECT_EQ(grid.DataColCnt(), 3);

    // A picture cell's empty picture clears it; a cell outside the sheet takes nothing.
    grid.setCol(1);
    grid.setRow(4);
    grid.setTypePictPicture(solid(4, 4, Qt::blue));
    EXPECT_EQ(grid.DataRowCnt(), 4);
    grid.setTypePictPicture(QPixmap());
    EXPECT_EQ(grid.DataRowCnt(), 3);
    // Row 9 is past MaxRows 4, so the text is dropped and the sheet does not grow.
    grid.setRow(9);
    grid.setText("lost");
    EXPECT_EQ(grid.Text(), QString());
    EXPECT_EQ(grid.MaxRows(), 4);
}

TEST_F(SpreadTest, SizesInTwipsAndTheActiveCell) {
    grid.setColWidth(2, 1490);
    grid.setRowHeight(3, 1192);
    EXPECT_DOUBLE_EQ(grid.ColWidth(2), 1490);
    EXPECT_DOUBLE_EQ(grid.RowHeight(3), 1192);
    // columnWidth and rowHeight are the view's 0-based pixel sizes, so Spread column 2 is view
    // column 1; 1192 / 15 = 79.47 rounds to 79.
    EXPECT_EQ(grid.columnWidth(1), 99);  // 1490 / 15, rounded
    EXPECT_EQ(grid.rowHeight(2), 79);

    EXPECT_EQ(grid.ActiveRow(), 0);
    grid.setCol(3);
    grid.setRow(4);
    // The active cell moves only when this action is applied to the current cell.
    grid.setAction(Spread::ActionActiveCell);
    EXPECT_EQ(grid.ActiveCol(), 3);
    EXPECT_EQ(grid.ActiveRow(), 4);
    // Moving the current cell alone does not move the active one.
    grid.setRow(1);
    EXPECT_EQ(grid.ActiveRow(), 4);

    grid.setReDraw(false);
    EXPECT_FALSE(grid.viewport()->updatesEnabled());
    grid.setReDraw(true);
    EXPECT_TRUE(grid.viewport()->updatesEnabled());
}

TEST_F(SpreadTest, ClickMovesTheActiveCellThenReportsIt) {
    grid.show();
    int clickedCol = 0, clickedRow = 0, activeAtClick = 0;
    // ActiveRow is read inside the handler, which shows that the active cell has moved before
    // CellClick is emitted.
    QObject::connect(&grid, &Spread::CellClick, &grid, [&](int col, int row) {
        clickedCol = col;
        clickedRow = row;
        activeAtClick = grid.ActiveRow();
    });
    const QPoint at = grid.visualRect(grid.model()->index(2, 1)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &press);
    QApplication::sendEvent(grid.viewport(), &release);
    EXPECT_EQ(clickedCol, 2);
    EXPECT_EQ(clickedRow, 3);
    EXPECT_EQ(activeAtClick, 3);
}

TEST_F(SpreadTest, PicturesFitTheirCellKeepingProportions) {
    grid.setColWidth(1, 100 * 15);
    grid.setRowHeight(1, 100 * 15);
    grid.setCol(1);
    grid.setRow(1);
    // A 400x200 picture in a cell of about 100x100 px is scaled to 100x50 and centred, so it
    // covers the full width, while rows near y 10 and y 90 stay unpainted.
    grid.setTypePictPicture(solid(400, 200, Qt::red));  // twice as wide as high
    grid.show();
    const QImage shot = grid.viewport()->grab().toImage();
    const QRect cell = grid.visualRect(grid.model()->index(0, 0));
    const auto isRed = [&](int x, int y) {
        const QColor c = shot.pixelColor(cell.x() + x, cell.y() + y);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    EXPECT_TRUE(isRed(50, 50));   // the centre
    EXPECT_TRUE(isRed(5, 50));    // spans the width
    EXPECT_TRUE(isRed(95, 50));
    EXPECT_FALSE(isRed(50, 10));  // but only half the height
    EXPECT_FALSE(isRed(50, 90));
}

TEST_F(SpreadTest, PicturesSmallerThanTheirCellKeepTheirOwnSizeCentred) {
    const struct {
        int w, h;
    } pictures[] = {{20, 10}, {7, 31}, {60, 60}};
    for (const auto& p : pictures) {
        grid.setColWidth(1, 100 * 15);
        grid.setRowHeight(1, 100 * 15);
        grid.setCol(1);
        grid.setRow(1);
        grid.setTypePictPicture(solid(p.w, p.h, Qt::red));
        grid.show();
        const QImage shot = grid.viewport()->grab().toImage();
        const QRect cell = grid.visualRect(grid.model()->index(0, 0));
        // Leaves room around the picture, so its own size and centring can be measured.
        ASSERT_GT(cell.width(), p.w + 2);
        QRect red;
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                    // The bounding box gives the painted size, and the pixel count must equal its
                    // area, so the picture is neither blurred nor scaled.
                    red |= QRect(x, y, 1, 1);
                    ++count;
                }
            }
        // Its own size, every pixel solid (not blown up, not blurred) ...
        EXPECT_EQ(red.size(), QSize(p.w, p.h)) << p.w << "x" << p.h;
        EXPECT_EQ(count, p.w * p.h) << p.w << "x" << p.h;
        // ... in the middle of the cell.
        EXPECT_LE((red.center() - cell.center()).manhattanLength(), 2) << p.w << "x" << p.h;
    }
}

// Prints through the save dialog when the system has no printer.
class SpreadPrintTest : public SpreadTest {
protected:
    void SetUp() override {
        SpreadTest::SetUp();
        // A null QPrinterInfo stands for no printer, which sends printing to the save dialog.
        Spread::setPrinterLookup([] { return QPrinterInfo(); });
        grid.setCol(1);
        grid.setRow(1);
        grid.setTypePictPicture(solid(60, 40, Qt::darkGreen));
        grid.setCol(2);
        grid.setRow(2);
        grid.setCellType(Spread::CellTypeEdit);
        grid.setText("cell text");
        grid.PrintHeader = QStringLiteral("Torimo Image List (/tmp/写真 pics)");
        grid.PrintColHeaders = false;
        grid.PrintRowHeaders = false;
        grid.PrintMarginTop = 480;
    }
    // The empty function puts back the normal printer lookup for the tests that follow.
    void TearDown() override { Spread::setPrinterLookup({}); }
    QTemporaryDir dir;
    ScriptedResponder responder;
};

TEST_F(SpreadPrintTest, WithoutAPrinterTheSheetGoesToTheNamedPdf) {
    const QString file = dir.path() + "/sheet";  // the suffix is added
    responder.answerFile(file);
    grid.setAction(Spread::ActionPrint);
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].kind, "save");
    ASSERT_TRUE(QFile::exists(file + ".pdf"));
    const QString text = pdfText(file + ".pdf");
    EXPECT_TRUE(text.contains("Torimo Image List (/tmp/写真 pics)")) << text.toStdString();
    EXPECT_TRUE(text.contains("cell text")) << text.toStdString();
}

TEST_F(SpreadPrintTest, CancelledSaveDialogPrintsNothing) {
    responder.answerFile(std::nullopt);
    EXPECT_FALSE(grid.PrintSheet());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(grid.lastPrintFile().isEmpty());
}

TEST_F(SpreadPrintTest, ALongSheetBreaksIntoPagesEachWithTheHeader) {
    grid.setMaxRows(40);
    for (int r = 1; r <= 40; ++r) {
        // 40 rows of 1200 twips make 48000 twips of rows, more than one page, so at least three
        // headers show that each page repeats it.
        grid.setRowHeight(r, 1200);
        grid.setCol(2);
        grid.setRow(r);
        grid.setText(QStringLiteral("row %1").arg(r));
    }
    const QString file = dir.path() + "/long.pdf";
    responder.answerFile(file);
    ASSERT_TRUE(grid.PrintSheet());
    const QString text = pdfText(file);
    EXPECT_GE(text.count("Torimo Image List"), 3) << text.toStdString();
    EXPECT_TRUE(text.contains("row 40"));
}

}  // namespace
