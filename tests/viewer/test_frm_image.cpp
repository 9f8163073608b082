/*
 * Tests the picture-sheet window, which places the current folder's decodable pictures into a grid
 * with a chosen number of columns. Pictures are placed one at a time while events run, and the
 * tests use that to stop, refresh, change columns, resize or close during a layout. The fixture
 * makes pics the current folder, and open() and chooseColumns() wait for the layoutsEnded counter
 * to rise, so each check sees a finished layout. sheet() flattens the picture cells into reading
 * order for comparison with expectedPaths. Printing goes through a static printer lookup that
 * TearDown resets.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "fakes.h"
#include "filelists.h"
#include "forms.h"
#include "frm_image.h"
#include "pdf_text.h"
#include "responder.h"
#include "twips.h"
#include "viewer_fixture.h"
#include "viewer_rules.h"

using namespace viewertest;

namespace {

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerViewerForms(program);
        pics = root.subfolder("pics");
    }
    // The printer lookup is a static setting, so it is reset to keep one test's lookup out of
    // later tests.
    void TearDown() override { Spread::setPrinterLookup({}); }

    // Opens the window on the pictures folder and waits for its first layout.
    Frm_Image* open() {
        QDir::setCurrent(pics);
        win = qobject_cast<Frm_Image*>(program.showForm("Frm_Image"));
        EXPECT_TRUE(win);
        // open() returns only after the first layout started by showing the window has ended.
        EXPECT_TRUE(waitUntil([&] { return win->layoutsEnded() >= 1; }));
        return win;
    }
    Spread* grid() const { return findControl<Spread>(win, "SS_IMGList"); }
    QComboBox* columns() const { return findControl<QComboBox>(win, "Cbo_Row"); }
    void click(const char* name) { findControl<QPushButton>(win, name)->click(); }
    void chooseColumns(int cols) {
        const int before = win->layoutsEnded();
        // Item 0 is one column, so the count is the index plus one.
        columns()->setCurrentIndex(cols - 1);
        ASSERT_TRUE(waitUntil([&] { return win->layoutsEnded() > before; }));
    }
    // The paths of the picture cells in reading order; "" marks a gap.
    QStringList sheet() const {
        QStringList cells;
        for (int r = 1; r <= grid()->MaxRows(); ++r)
            for (int c = 1; c <= grid()->MaxCols(); ++c) {
                const CellView v = cellAt(grid(), c, r);
                // Cells that hold no picture count as gaps.
                cells << (v.picture ? v.text : QString());
            }
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
        return cells;
    }
    QStringList expectedPaths(int count) const {
        QStringList paths;
        // The number is padded to three digits with zeros, for example 7 gives pics + "/p007.jpg".
        for (int i = 0; i < count; ++i) paths << QStringLiteral("%1/p%2.jpg").arg(pics).arg(i, 3, 10, QLatin1Char('0'));
        return paths;
    }

    FakeFactories fakes;
    ScriptedResponder responder;
    PictureFolder root;
    QString pics;
    Program program;
    Frm_Image* win = nullptr;
};

TEST_F(ImageTest, ControlsAsDesigned) {
    open();
    EXPECT_EQ(win->windowTitle(), "画像ビューアー＆印刷");
    const struct {
        const char* name;
        const char* text;
        const char* tip;
    } buttons[] = {{"Cmd_Refresh", "再表示", "再表示をします"},
                   {"Cmd_Stop", "ＳＴＯＰ", "表示処理を中止します"},
                   {"Cmd_Print", "", "画像のリストを印刷します"},
                   {"Cmd_Imging", "", "イメージングを起動させます"},
                   {"Cmd_Paint", "", "ペイントを起動させます"},
                   {"OKButton", "戻　る", ""}};
    for (const auto& b : buttons) {
        auto* button = findControl<QPushButton>(win, b.name);
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tip)) << b.name;
    }
    EXPECT_EQ(findControl<QLabel>(win, "Label3")->text(), "表示列数");
    // Ten choices from 1 to 10 columns, with 6 chosen at load.
    ASSERT_EQ(columns()->count(), 10);
    EXPECT_EQ(columns()->itemText(0), " 1 列");
    EXPECT_EQ(columns()->itemText(9), " 10 列");
    EXPECT_EQ(columns()->currentText(), " 6 列");
    EXPECT_FALSE(columns()->isEditable());
    EXPECT_GE(findControl<QWidget>(win, "File1")->y(), twips(60000));
}

TEST_F(ImageTest, OpeningLaysOutTheFolderInSixColumnsWithoutGaps) {
    const struct {
        int pictures;
        int rows;
    } cases[] = {{12, 2}, {13, 3}, {0, 0}};
    for (const auto& c : cases) {
        // a fresh window per case
        root.pictures(c.pictures, "pics/p");
        // A .jpg that does not decode takes no cell, so it leaves no gap either.
        root.text("pics/broken.jpg", "no picture");  // takes no cell
        root.text("pics/page.htm");                  // not listed here
        open();
        EXPECT_EQ(grid()->MaxCols(), 6);
        EXPECT_EQ(grid()->MaxRows(), c.rows) << c.pictures;
        EXPECT_EQ(sheet(), expectedPaths(c.pictures)) << c.pictures;
        // With no rows there is no active row, which reads as 0.
        EXPECT_EQ(grid()->ActiveRow(), c.rows ? 1 : 0);
        win->close();
        // The closed window is deleted here, and the folder is emptied so the next case's counts
        // start from zero.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& f : QDir(pics).entryList(QDir::Files)) QFile::remove(pics + "/" + f);
    }
}

TEST_F(ImageTest, EveryColumnChoiceLaysTheSheetOutAgain) {
    root.pictures(7, "pics/p");
    open();
    for (int cols = 1; cols <= 10; ++cols) {
        chooseColumns(cols);
        EXPECT_EQ(grid()->MaxCols(), cols);
        // For example, with 7 pictures 3 columns give 3 rows and 7 or more columns give 1 row.
        EXPECT_EQ(grid()->MaxRows(), (7 + cols - 1) / cols) << cols;
        EXPECT_EQ(sheet(), expectedPaths(7)) << cols;
        // Column widths come from sheetGeometry for the grid's current width, so the columns share
        // that width evenly.
        const SheetGeometry g = sheetGeometry(toTwips(grid()->width()), cols);
        for (int j = 1; j <= cols; ++j) EXPECT_DOUBLE_EQ(grid()->ColWidth(j), g.colWidth);
        // rows made by the layout: 0.8 of a column
        EXPECT_DOUBLE_EQ(grid()->RowHeight(1), g.colWidth * 0.8);
    }
}

TEST_F(ImageTest, AResizeSizesTheSheetWithoutLayingItOutAgain) {
    root.pictures(8, "pics/p");
    open();
    const int mgnW = toTwips(win->width()) - toTwips(grid()->width());
    // A resize must not add to this count.
    const int layouts = win->layoutsEnded();
    // The grid comes out 9345 twips wide (a whole number of pixels near 9350).
    win->resize(twips(9345 + mgnW), twips(5000));
    QApplication::processEvents();
    EXPECT_EQ(toTwips(grid()->width()), 9345);
    const SheetGeometry g = sheetGeometry(9345, 6);
    EXPECT_DOUBLE_EQ(grid()->ColWidth(1), g.colWidth);
    // Rows follow the new geometry even though no layout runs.
    EXPECT_DOUBLE_EQ(grid()->RowHeight(2), g.rowHeight);
    EXPECT_EQ(win->layoutsEnded(), layouts);
    EXPECT_EQ(win->Flg_Listing(), "");
    // Dir1 keeps 1650 twips below it, so a 5000-twip window makes it 3350 tall.
    EXPECT_EQ(findControl<QWidget>(win, "Dir1")->height(), twips(5000 - 1650));
    auto* ok = findControl<QWidget>(win, "OKButton");
    // The OK button keeps its designed offsets from the right and bottom edges: 1305 twips from
    // the right and 390 from the bottom.
    EXPECT_EQ(ok->x(), twips(9345 + mgnW - (8895 - 7590)));
    EXPECT_EQ(ok->y(), twips(5000 - (3480 - 3090)));
}

TEST_F(ImageTest, StopKeepsWhatIsPlacedAndAnotherColumnCountLaysOutAgain) {
    root.pictures(30, "pics/p");
    open();
    ASSERT_EQ(sheet().size(), 30);
    // The zero-delay shot clicks Stop during the layout that the refresh below starts.
    QTimer::singleShot(0, win, [this] { click("Cmd_Stop"); });
    // The click returns only after that layout has ended.
    click("Cmd_Refresh");
    EXPECT_FALSE(win->isLayingOut());
    EXPECT_EQ(win->Flg_Stop(), "");
    EXPECT_EQ(win->Flg_Listing(), "");
    EXPECT_GE(win->placedCount(), 1);
    EXPECT_LT(win->placedCount(), 30);
    EXPECT_EQ(sheet(), expectedPaths(win->placedCount()));
    // 30 pictures in 6 columns need 5 rows, and a stopped layout leaves all of them in place.
    EXPECT_EQ(grid()->MaxRows(), sheetRowCount(30, 6));  // not trimmed after a stop

    // Five columns lay out all 30 pictures again, in 6 rows.
    chooseColumns(5);
    EXPECT_EQ(sheet(), expectedPaths(30));
    EXPECT_EQ(grid()->MaxRows(), 6);
}

TEST_F(ImageTest, AStopAskedWhileNothingRunsEndsTheNextLayoutAfterOneFile) {
    root.pictures(5, "pics/p");
    open();
    click("Cmd_Stop");
    // A stop asked while nothing runs is kept as a pending mark.
    EXPECT_EQ(win->Flg_Stop(), "1");
    click("Cmd_Refresh");
    // The next layout places one file, then honours the pending stop and clears it.
    EXPECT_EQ(win->placedCount(), 1);
    EXPECT_EQ(win->Flg_Stop(), "");
}

TEST_F(ImageTest, AColumnChangeDuringALayoutKeepsEveryPicture) {
    root.pictures(20, "pics/p");
    open();
    // Three columns once five pictures are placed in six.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, win, [&] {
        if (win->placedCount() >= 5) {
            poll.stop();
            // Index 2 is three columns, so 20 pictures need 7 rows.
            columns()->setCurrentIndex(2);
        }
    });
    poll.start(0);
    click("Cmd_Refresh");
    EXPECT_FALSE(poll.isActive());
    EXPECT_FALSE(win->isLayingOut());
    EXPECT_EQ(grid()->MaxCols(), 3);
    EXPECT_EQ(sheet(), expectedPaths(20));
    EXPECT_EQ(grid()->MaxRows(), 7);
}

TEST_F(ImageTest, AResizeDuringALayoutDoesNotLetAColumnChangeStartASecondOne) {
    root.pictures(20, "pics/p");
    open();
    const int before = win->layoutsEnded();
    // Once three pictures are placed: a resize, then four columns.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, win, [&] {
        if (win->placedCount() >= 3) {
            poll.stop();
            win->resize(win->width() + 45, win->height() + 30);
            QApplication::processEvents();
            // The resize sizes the sheet but leaves the running layout's mark set, so the column
            // change below restarts that layout instead of starting a nested one.
            EXPECT_EQ(win->Flg_Listing(), "1");  // the running layout keeps its mark
            columns()->setCurrentIndex(3);
        }
    });
    poll.start(0);
    click("Cmd_Refresh");
    EXPECT_EQ(win->layoutsEnded(), before + 1);  // one layout, not one inside another
    EXPECT_EQ(grid()->MaxCols(), 4);
    EXPECT_EQ(sheet(), expectedPaths(20));
    // 20 pictures in 4 columns make 5 rows.
    EXPECT_EQ(grid()->MaxRows(), 5);
}

TEST_F(ImageTest, FilesDecodedAheadAreNeverPlacedAfterTheirLayoutEnds) {
    // Once three pictures are placed the running layout is stopped, or
    // replaced by a new one; the files it had already handed to the decoders
    // must not land in the sheet afterwards.
    const struct {
        const char* name;
        bool stop;
    } cases[] = {{"stop", true}, {"refresh", false}};
    root.pictures(40, "pics/p");
    open();
    for (const auto& c : cases) {
        const int before = win->layoutsEnded();
        // A fresh poll for each case; the lambda reads c by reference, which stays valid while the
        // loop body runs.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, win, [&] {
            if (win->placedCount() >= 3) {
                poll.stop();
                click(c.stop ? "Cmd_Stop" : "Cmd_Refresh");
            }
        });
        poll.start(0);
        click("Cmd_Refresh");
        EXPECT_FALSE(poll.isActive()) << c.name;
        const int placed = win->placedCount();
        const QStringList shown = sheet();
        // Time for every decoder to finish what it had.
        QTest::qWait(400);
        EXPECT_EQ(win->placedCount(), placed) << c.name;
        EXPECT_EQ(sheet(), shown) << c.name;
        // In both cases the counter rises by exactly one during the clicked refresh.
        EXPECT_EQ(win->layoutsEnded(), before + 1) << c.name;
        if (c.stop) {
            EXPECT_LT(placed, 40);
            EXPECT_EQ(shown, expectedPaths(placed));
        } else {
            EXPECT_EQ(placed, 40);
            EXPECT_EQ(shown, expectedPaths(40));
            // The replacing refresh places all 40 pictures in 7 rows.
            EXPECT_EQ(grid()->MaxRows(), 7);
        }
    }
}

TEST_F(ImageTest, ClosingWhileFilesAreBeingDecodedEndsTheLayoutAndUnloadsTheWindow) {
    // Large enough that the decoders are still busy when the window closes.
    for (int i = 0; i < 40; ++i) root.picture(QStringLiteral("pics/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')), 1600, 1200);
    open();
    // The QPointer becomes null when the window is deleted, which is how the unload is seen.
    const QPointer<Frm_Image> watched(win);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, win, [&] {
        if (win->placedCount() >= 2) {
            poll.stop();
            win->close();
        }
    });
    poll.start(0);
    findControl<QPushButton>(win, "Cmd_Refresh")->click();
    EXPECT_FALSE(poll.isActive());
    // Runs the pending deleteLater so the closed window is actually destroyed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ImageTest, PicturesAreDecodedAtTheirCellsSize) {
    root.picture("pics/big.jpg", 1200, 800);
    root.picture("pics/tall.bmp", 100, 1000, Qt::blue);
    open();
    const double dpr = win->devicePixelRatioF();
    // A cell's size in device pixels is its twips divided by 15 and times the pixel ratio, plus
    // one for rounding. For example, 1500 twips at ratio 1 gives 101.
    const int cellW = int(grid()->ColWidth(1) / 15 * dpr) + 1;
    const int cellH = int(grid()->RowHeight(1) / 15 * dpr) + 1;
    const struct {
        int col;
        double aspect;
    } cells[] = {{1, 1.5}, {2, 0.1}};
    for (const auto& c : cells) {
        grid()->setCol(c.col);
        grid()->setRow(1);
        const QPixmap placed = grid()->TypePictPicture();
        ASSERT_FALSE(placed.isNull()) << c.col;
        EXPECT_LE(placed.width(), cellW) << c.col;
        EXPECT_LE(placed.height(), cellH) << c.col;
        EXPECT_NEAR(placed.width(), placed.height() * c.aspect, 1.0) << c.col;  // proportions kept
    }
}

TEST_F(ImageTest, PrintingAsksThenPrintsTheSheetWithTheFolderInItsHeader) {
    root.pictures(3, "pics/p");
    open();
    // A null QPrinterInfo means no printer is found, so printing goes to a file chosen through the
    // save question.
    Spread::setPrinterLookup([] { return QPrinterInfo(); });
    QTemporaryDir out;

    // The first answer is No, so only the confirmation is asked.
    responder.answerMsgBox(vbNo);
    click("Cmd_Print");
    ASSERT_EQ(responder.questions().size(), 1u);  // no dialog after No
    EXPECT_EQ(responder.questions()[0].prompt, "印刷を行ないますか?    ");
    EXPECT_EQ(responder.questions()[0].style, vbYesNo + vbExclamation);

    responder.clear();
    responder.answerMsgBox(vbYes);
    // The queued file answer names the PDF that is written next.
    responder.answerFile(out.path() + "/sheet.pdf");
    click("Cmd_Print");
    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[1].kind, "save");
    ASSERT_TRUE(QFile::exists(out.path() + "/sheet.pdf"));
    // The header text is read back from the written PDF.
    const QString text = pdfText(out.path() + "/sheet.pdf");
    EXPECT_TRUE(text.contains("Torimo Image List (" + pics + ")")) << text.toStdString();
    EXPECT_EQ(grid()->PrintJobName, "スプレッドシート");
}

TEST_F(ImageTest, ProgramButtonsOpenTheActiveCellsPicture) {
    root.pictures(3, "pics/p");
    open();
    // In reading order, column 2 of row 1 holds p001.jpg.
    grid()->setCol(2);
    grid()->setRow(1);
    grid()->setAction(Spread::ActionActiveCell);
    {
        FakePrograms programs({"gthumb", "gimp"});
        click("Cmd_Imging");
        EXPECT_EQ(programs.arguments("gthumb"), QStringList{pics + "/p001.jpg"});
    }
    {
        FakePrograms programs({"gthumb", "gimp"});
        click("Cmd_Paint");
        EXPECT_EQ(programs.arguments("gimp"), QStringList{pics + "/p001.jpg"});
        // Paint uses its own program even though the imaging one is installed.
        EXPECT_FALSE(programs.ran("gthumb"));
    }
    {
        // an empty cell: the program starts with no file
        FakePrograms programs({"gimp"});
        // Only three pictures are placed, so column 6 of row 1 is empty.
        clickCell(grid(), 6, 1);
        click("Cmd_Paint");
        EXPECT_EQ(programs.arguments("gimp"), QStringList{});
    }
}

}  // namespace
