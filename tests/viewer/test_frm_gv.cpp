/*
 * Drives the folder viewer window only through its named controls. Each test makes a temporary
 * picture folder current, loads the form and lists a subfolder through the directory box. It then
 * checks what the file grid, the picture view, the page view and the slide-show timer do. Page
 * navigation is read from the call log of the fake page view that FakeFactories keeps as
 * lastPageView, and started programs are read from FakePrograms. The helpers look controls up by
 * object name, so renaming a control in the form breaks these tests.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include "fakes.h"
#include "filelists.h"
#include "forms.h"
#include "frm_gv.h"
#include "responder.h"
#include "twips.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// Members are destroyed in reverse order, so program and its forms go before root, responder and
// fakes.
class GvTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerViewerForms(program);
        // The browser form is replaced by a StandInBrowser, and the instance it creates is kept in
        // browser.
        program.registerForm("Frm_Browser", [this](Program&) {
            browser = new StandInBrowser;
            return browser;
        });
        // Only the path is kept here; tests fill the folder themselves before calling openOn.
        pics = root.subfolder("pics");
    }

    // Opens the viewer at the root folder (nothing is listed at load), then
    // opens `folder` in its folder list, which lists it.
    Frm_GV* openOn(const QString& folder) {
        root.makeCurrent();
        gv = qobject_cast<Frm_GV*>(program.showForm("Frm_GV"));
        EXPECT_TRUE(gv);
        // Checked so that any row counts seen later come only from the setPath below.
        EXPECT_EQ(grid()->MaxRows(), 0);
        EXPECT_TRUE(findControl<DirListBox>(gv, "Dir1")->setPath(folder));
        return gv;
    }
    Spread* grid() const { return findControl<Spread>(gv, "SS_IMGList"); }
    Spread* view() const { return findControl<Spread>(gv, "SS_IMG"); }
    PageView* page() const { return findControl<PageView>(gv, "WebBrowser1"); }
    QString shownName() const { return findControl<QLabel>(gv, "Lbl_File")->text(); }
    // Hidden controls are moved far down the form (see the twips(60000) checks), so the page view
    // counts as shown when its top lines up with the picture view's.
    bool pageInSight() const { return page()->y() == view()->y(); }
    void click(const char* name) { findControl<QPushButton>(gv, name)->click(); }
    // An interval of 0 is how the form marks the show as stopped, so tests use it as the running
    // flag.
    int interval() const { return gv->timer()->Interval(); }
    // For example, p("a.jpg") gives pics + "/a.jpg", the full path that the grid cells and
    // Navigate calls carry.
    QString p(const QString& name) const { return pics + "/" + name; }

    // a.jpg, b.htm, d.gif and E.BMP match; notes.txt does not.
    void makeMixedFolder() {
        root.picture("pics/a.jpg", 40, 20);
        // An .htm file is listed alongside the pictures; E.BMP shows that the extension match
        // ignores case.
        root.text("pics/b.htm");
        root.picture("pics/d.gif", 20, 40, Qt::blue);
        root.picture("pics/E.BMP", 30, 30, Qt::green);
        root.text("pics/notes.txt", "text");
    }

    FakeFactories fakes;
    ScriptedResponder responder;
    PictureFolder root;
    QString pics;
    Program program;
    StandInBrowser* browser = nullptr;
    Frm_GV* gv = nullptr;
};

TEST_F(GvTest, CaptionsAndTipsAsDesigned) {
    root.makeCurrent();
    gv = program.formAs<Frm_GV>("Frm_GV");
    EXPECT_EQ(gv->windowTitle(), "画像・ホームページビューアー");
    // An empty tip or text in this table means the control is expected to have none.
    const struct {
        const char* name;
        const char* text;
        const char* tip;
    } buttons[] = {{"Cmd_B", "<", "戻る"},
                   {"Cmd_F", ">", "進む"},
                   {"Cmd_Disp", "自動表示", ""},
                   {"Cmd_Stop", "||", "自動画像の表示を停止させる"},
                   {"Command1", "", "ペイントを起動させます"},
                   {"Cmd_Paint", "", "イメージングを起動させます"}};
    for (const auto& b : buttons) {
        auto* button = findControl<QPushButton>(gv, b.name);
        // ASSERT ends the test before a missing button is dereferenced below.
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tip)) << b.name;
    }
    EXPECT_EQ(findControl<QLineEdit>(gv, "Txt_Speed")->text(), "1");
    EXPECT_EQ(findControl<QLineEdit>(gv, "Txt_Speed")->toolTip(), "表示する速度（秒）");
    EXPECT_EQ(findControl<QScrollBar>(gv, "VScroll1")->value(), 0);
    EXPECT_EQ(findControl<QRadioButton>(gv, "Opt_file_0")->text(), "ファイル名");
    EXPECT_TRUE(findControl<QRadioButton>(gv, "Opt_file_0")->isChecked());
    EXPECT_EQ(findControl<QRadioButton>(gv, "Opt_file_1")->text(), "画像");
    EXPECT_EQ(findControl<QLabel>(gv, "Label5")->text(), "表示速度");
    EXPECT_EQ(findControl<QLabel>(gv, "Label3")->text(), "ファイル");
    EXPECT_EQ(findControl<QLabel>(gv, "Label4")->text(), "ファイル");
    EXPECT_EQ(interval(), 0);  // the show does not start at load
    // Out of sight from load on.
    EXPECT_GE(findControl<QWidget>(gv, "File1")->y(), twips(60000));
    EXPECT_GE(findControl<QWidget>(gv, "IMG")->y(), twips(60000));
    EXPECT_EQ(findControl<DirListBox>(gv, "Dir1")->Path(), root.path());
}

// The listing order is a.jpg, b.htm, d.gif, E.BMP, which ignores case: a plain byte order would
// put "E" (0x45) before "a" (0x61).
TEST_F(GvTest, PathModeListsPathsAndNavigatesOnlyAfterTheListing) {
    makeMixedFolder();
    openOn(pics);
    auto* fake = fakes.lastPageView;
    ASSERT_TRUE(fake);
    const QStringList names{"a.jpg", "b.htm", "d.gif", "E.BMP"};
    // Four rows: notes.txt is left out.
    ASSERT_EQ(grid()->MaxRows(), names.size());
    for (int r = 1; r <= names.size(); ++r) {
        const CellView shown = cellAt(grid(), 1, r);
        EXPECT_EQ(shown.kind, Spread::CellTypeEdit) << r;
        EXPECT_EQ(shown.text, p(names[r - 1])) << r;  // the name's own case
        EXPECT_EQ(cellAt(grid(), 2, r).text, p(names[r - 1])) << r;
        // 720 twips per row, which is 48 pixels at 15 twips per pixel.
        EXPECT_DOUBLE_EQ(grid()->RowHeight(r), 720);
    }
    // Selections made by the listing never navigated; then the first file is shown.
    EXPECT_EQ(fake->calls, QStringList{"Navigate:" + p("a.jpg")});
    EXPECT_EQ(shownName(), "a.jpg");
    EXPECT_TRUE(pageInSight());
    // The listing mark is cleared once the listing ends, so later clicks navigate again.
    EXPECT_EQ(gv->Flg_Listing(), "");

    // Clicking column 1 of row 4 selects E.BMP and makes it the active row.
    clickCell(grid(), 1, 4);
    EXPECT_EQ(fake->calls.last(), "Navigate:" + p("E.BMP"));
    EXPECT_EQ(shownName(), "E.BMP");
    EXPECT_EQ(grid()->ActiveRow(), 4);
}

TEST_F(GvTest, PictureModeShowsPicturesInTheViewAndPagesInThePageView) {
    makeMixedFolder();
    // The .jpg name matches but the content does not decode, so this row falls back to an edit
    // cell that shows its path.
    root.text("pics/f.jpg", "not a picture at all");
    openOn(pics);
    auto* fake = fakes.lastPageView;
    // Cleared so that only navigations caused by the mode switch are counted.
    fake->calls.clear();
    // Switching the mode lists the folder again, now with pictures.
    findControl<QRadioButton>(gv, "Opt_file_1")->click();

    // a.jpg, b.htm, d.gif, E.BMP, f.jpg: picture, text, picture, picture, text
    const struct {
        const char* name;
        bool picture;
    } rows[] = {{"a.jpg", true}, {"b.htm", false}, {"d.gif", true}, {"E.BMP", true}, {"f.jpg", false}};
    ASSERT_EQ(grid()->MaxRows(), 5);
    for (int r = 1; r <= 5; ++r) {
        const CellView shown = cellAt(grid(), 1, r);
        EXPECT_EQ(shown.picture, rows[r - 1].picture) << rows[r - 1].name;
        EXPECT_EQ(shown.kind, rows[r - 1].picture ? Spread::CellTypePicture : Spread::CellTypeEdit) << r;
        if (!rows[r - 1].picture) { EXPECT_EQ(shown.text, p(rows[r - 1].name)); }
        EXPECT_EQ(cellAt(grid(), 2, r).text, p(rows[r - 1].name));
    }
    // The first file is a picture: shown in the picture view, the page view out of sight.
    EXPECT_TRUE(fake->calls.isEmpty()) << fake->calls.join(",").toStdString();
    EXPECT_FALSE(pageInSight());
    EXPECT_GE(page()->y(), twips(60000));
    EXPECT_EQ(cellAt(view(), 1, 1).picture, true);
    // 40 by 20 is a.jpg's full size, so the view holds the whole picture and not a thumbnail.
    EXPECT_EQ(gv->IMG_Picture().size(), QSize(40, 20));

    // Selecting b.htm sends it to the page view and brings that view into sight.
    clickCell(grid(), 1, 2);
    EXPECT_EQ(fake->calls, QStringList{"Navigate:" + p("b.htm")});
    EXPECT_TRUE(pageInSight());

    // Back to a picture: the page view is hidden again and no new navigation is added.
    clickCell(grid(), 1, 3);
    EXPECT_FALSE(pageInSight());
    EXPECT_EQ(gv->IMG_Picture().size(), QSize(20, 40));  // d.gif, decoded whole for the view
    EXPECT_EQ(fake->calls.size(), 1);
    EXPECT_EQ(shownName(), "d.gif");
}

TEST_F(GvTest, AModeChangeDuringAListingTakesOver) {
    // Twenty-five pictures make the picture listing long enough to let events run partway through.
    root.pictures(25, "pics/p");
    openOn(pics);
    // Back to path mode as soon as the picture listing lets events run.
    QTimer::singleShot(0, gv, [this] { findControl<QRadioButton>(gv, "Opt_file_0")->click(); });
    // The click returns only after the listing work is done, including the interrupted one.
    findControl<QRadioButton>(gv, "Opt_file_1")->click();
    ASSERT_EQ(grid()->MaxRows(), 25);
    // Path mode holds: the interrupted picture listing must not resume
    // and fill the rows with pictures.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(cellAt(grid(), 1, r).kind, Spread::CellTypeEdit) << r;
    EXPECT_EQ(gv->Flg_Listing(), "");
    EXPECT_EQ(shownName(), "p000.jpg");
}

// The speed text is read as seconds and turned into milliseconds.
TEST_F(GvTest, SpeedTextSetsTheShowsInterval) {
    root.pictures(2, "pics/p");
    openOn(pics);
    auto* speed = findControl<QLineEdit>(gv, "Txt_Speed");
    const struct {
        const char* text;
        int interval;
    } cases[] = {{"0.5", 500}, {"1.5", 1500}, {"0", 0}, {"2", 2000}, {"", 0},
                 {"abc", 0},   {"-1", 0},     {"3", 3000}, {"100", 65535}};
    for (const auto& c : cases) {
        // typing starts (or stops) the show at once
        speed->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(interval(), c.interval) << c.text;
        // Stop always zeroes the interval, so the Cmd_Disp check below has to start the show again
        // from the same text.
        click("Cmd_Stop");
        EXPECT_EQ(interval(), 0);
        click("Cmd_Disp");
        EXPECT_EQ(interval(), c.interval) << c.text;
        // The timer runs only for a positive interval.
        EXPECT_EQ(gv->timer()->isRunning(), c.interval > 0);
        // Stopped before the next case, so each setText starts from a stopped show.
        click("Cmd_Stop");
    }
    // the scroll bar writes the speed text, which starts the show
    findControl<QScrollBar>(gv, "VScroll1")->setValue(3);
    EXPECT_EQ(speed->text(), "3");
    EXPECT_EQ(interval(), 3000);
}

// The show starts on p000.jpg, whose listing navigation is cleared below. Each tick then advances
// one file (p001, p002, p003), and the tick on the last file stops the show with no wrap-around.
TEST_F(GvTest, SlideShowWalksToTheLastFileAndStopsThere) {
    root.pictures(4, "pics/p");
    openOn(pics);
    auto* fake = fakes.lastPageView;
    fake->calls.clear();
    // 0.02 seconds gives a 20 ms interval, short enough for the whole walk to finish well inside
    // the 5000 ms wait.
    findControl<QLineEdit>(gv, "Txt_Speed")->setText("0.02");
    ASSERT_EQ(interval(), 20);
    ASSERT_TRUE(waitUntil([&] { return interval() == 0; }, 5000));
    EXPECT_EQ(shownName(), "p003.jpg");
    EXPECT_EQ(grid()->ActiveRow(), 4);
    EXPECT_EQ(fake->calls,
              (QStringList{"Navigate:" + p("p001.jpg"), "Navigate:" + p("p002.jpg"), "Navigate:" + p("p003.jpg")}));
}

// Before each press the show is started at 60 seconds, and every press, moving or not, must zero
// the interval.
TEST_F(GvTest, SteppingByHandStopsTheShow) {
    root.pictures(3, "pics/p");
    openOn(pics);
    auto* speed = findControl<QLineEdit>(gv, "Txt_Speed");
    const struct {
        const char* button;
        const char* expected;  // the file shown after the press
    } steps[] = {{"Cmd_B", "p000.jpg"},  // the first file: only stops
                 {"Cmd_F", "p001.jpg"}, {"Cmd_F", "p002.jpg"},
                 {"Cmd_F", "p002.jpg"},  // the last file: only stops
                 {"Cmd_B", "p001.jpg"}};
    for (const auto& s : steps) {
        speed->setText("60");
        ASSERT_EQ(interval(), 60000);
        click(s.button);
        EXPECT_EQ(shownName(), s.expected) << s.button;
        EXPECT_EQ(interval(), 0) << s.button;
        // Clearing the text stops the show, so the next case starts it again from stopped.
        speed->setText("");
    }
    EXPECT_EQ(grid()->ActiveRow(), 2);
}

TEST_F(GvTest, AnEmptyFolderHasNoRowsAndTheShowStopsAtOnce) {
    const QString empty = root.subfolder("empty");
    openOn(empty);
    EXPECT_EQ(grid()->MaxRows(), 0);
    findControl<QLineEdit>(gv, "Txt_Speed")->setText("0.01");
    // With no rows, the first tick has nothing to show and stops the show.
    EXPECT_TRUE(waitUntil([&] { return interval() == 0; }, 2000));
    click("Cmd_F");
    EXPECT_EQ(shownName(), "");
}

TEST_F(GvTest, ResizeFollowsTheRightAndBottomEdges) {
    root.makeCurrent();
    gv = qobject_cast<Frm_GV*>(program.showForm("Frm_GV"));
    // The margins around the picture view are measured in twips at load; every size checked below
    // keeps them.
    const int mgnW = toTwips(gv->width()) - toTwips(view()->width());
    const int mgnH = toTwips(gv->height()) - toTwips(view()->height());
    const struct {
        int w, h;
    } sizes[] = {{12000, 7500}, {10500, 6000}};
    for (const auto& s : sizes) {
        gv->resize(twips(s.w), twips(s.h));
        // Lets the resize event reach the form before the layout is checked.
        QApplication::processEvents();
        EXPECT_EQ(toTwips(view()->width()), s.w - mgnW);
        EXPECT_EQ(toTwips(view()->height()), s.h - mgnH);
        EXPECT_EQ(page()->size(), view()->size());
        // The view's single column spans the whole view.
        EXPECT_EQ(view()->ColWidth(1), toTwips(view()->width()));
        EXPECT_EQ(findControl<QWidget>(gv, "Frame1")->x(), twips(s.w - 6100));
        EXPECT_EQ(findControl<QWidget>(gv, "Lbl_File")->width(), twips(s.w - 8700));
        EXPECT_EQ(grid()->height(), twips(s.h - 3000 - 450));
    }
}

TEST_F(GvTest, ProgramButtonsHandTheSelectedFileToTheFirstProgramFound) {
    const QString spaced = root.subfolder("my pics");
    // A space in the folder and file name: the path is handed over as one argument, with no
    // quoting.
    root.picture("my pics/a b.jpg");
    root.picture("my pics/c.jpg");
    openOn(spaced);
    {
        // paint: kolourpaint is missing, pinta is next
        FakePrograms programs({"pinta", "gimp", "eog"});
        click("Command1");
        EXPECT_EQ(programs.arguments("pinta"), QStringList{spaced + "/a b.jpg"});
        EXPECT_FALSE(programs.ran("gimp"));
        EXPECT_FALSE(programs.ran("eog"));
    }
    {
        // imaging: its own programs first
        FakePrograms programs({"pinta", "eog"});
        // Selecting the second row makes c.jpg the selected file for the later presses.
        clickCell(grid(), 1, 2);
        click("Cmd_Paint");
        EXPECT_EQ(programs.arguments("eog"), QStringList{spaced + "/c.jpg"});
    }
    {
        // no imaging program: the paint program is the last resort
        FakePrograms programs({"kolourpaint"});
        click("Cmd_Paint");
        EXPECT_EQ(programs.arguments("kolourpaint"), QStringList{spaced + "/c.jpg"});
    }
    {
        // nothing selected: the folder followed by "/"
        FakePrograms programs({"kolourpaint"});
        // Clearing the hidden file box's selection changes the argument, so the program buttons
        // read that box and not the grid.
        findControl<FileListBox>(gv, "File1")->setCurrentRow(-1);
        click("Command1");
        EXPECT_EQ(programs.arguments("kolourpaint"), QStringList{spaced + "/"});
    }
}

}  // namespace
