#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "fakes.h"
#include "filelists.h"
#include "forms.h"
#include "frm_image.h"
#include "responder.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// What both image windows share: the drive and folder pane, and showing the
// main window when they close.
class PaneTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        registerViewerForms(program);
        program.registerForm("Frm_Browser", [this](Program&) {
            browser = new StandInBrowser;
            return browser;
        });
        pics = root.subfolder("pics");
        root.picture("pics/a.jpg");
        root.picture("pics/b.jpg");
        root.makeCurrent();
        window = program.showForm(GetParam());
        ASSERT_TRUE(window);
        if (auto* image = qobject_cast<Frm_Image*>(window)) {
            // Frm_Image counts finished layouts; waiting for the first one lets tests read a
            // filled grid.
            ASSERT_TRUE(waitUntil([&] { return image->layoutsEnded() >= 1; }));
        }
    }
    Spread* grid() const { return findControl<Spread>(window, "SS_IMGList"); }
    // Counts the cells in rows 1..MaxRows and columns 1..MaxCols that hold a picture or non-empty
    // text.
    int pictureOrTextCells() const {
        int n = 0;
        for (int r = 1; r <= grid()->MaxRows(); ++r)
            for (int c = 1; c <= grid()->MaxCols(); ++c) {
                const CellView v = cellAt(grid(), c, r);
                if (v.picture || !v.text.isEmpty()) ++n;
            }
        return n;
    }

    // These members are built before program and destroyed after it, so the fakes and the
    // responder outlive every form it loads.
    FakeFactories fakes;
    ScriptedResponder responder;
    PictureFolder root;
    QString pics;
    Program program;
    StandInBrowser* browser = nullptr;
    QWidget* window = nullptr;
};

TEST_P(PaneTest, AVolumeThatCannotBeReadIsReportedOnceAndTheFolderStays) {
    auto* dir = findControl<DirListBox>(window, "Dir1");
    auto* drive = findControl<DriveListBox>(window, "Drive1");
    ASSERT_TRUE(dir->setPath(pics));
    if (auto* image = qobject_cast<Frm_Image*>(window)) { ASSERT_FALSE(image->isLayingOut()); }
    // Rows and cells are taken before the drive change, so the check below can show the grid was
    // left as it was.
    const int rows = grid()->MaxRows();
    const int cells = pictureOrTextCells();
    ASSERT_GT(cells, 0);

    // A volume that went away after the list was filled.
    drive->addItem(root.path() + "/unplugged");
    drive->setCurrentIndex(drive->count() - 1);

    EXPECT_EQ(responder.prompts(), QStringList{"ドライブの準備ができていません！"});
    EXPECT_EQ(responder.questions()[0].style, vbOKOnly);
    EXPECT_EQ(dir->Path(), pics);
    EXPECT_EQ(grid()->MaxRows(), rows);
    EXPECT_EQ(pictureOrTextCells(), cells);
}

TEST_P(PaneTest, AReadableVolumeOpensItsRootAndListsIt) {
    auto* dir = findControl<DirListBox>(window, "Dir1");
    auto* drive = findControl<DriveListBox>(window, "Drive1");
    drive->addItem(pics);  // stands for a mounted volume whose root is the pictures folder
    drive->setCurrentIndex(drive->count() - 1);
    if (auto* image = qobject_cast<Frm_Image*>(window)) {
        ASSERT_TRUE(waitUntil([&] { return !image->isLayingOut(); }));
    }
    EXPECT_TRUE(responder.prompts().isEmpty());
    EXPECT_EQ(dir->Path(), pics);
    EXPECT_EQ(grid()->DataRowCnt(), qobject_cast<Frm_Image*>(window) ? 1 : 2);
}

TEST_P(PaneTest, ClosingShowsTheMainWindow) {
    ASSERT_EQ(browser, nullptr);
    if (auto* ok = findControl<QPushButton>(window, "OKButton"))
        ok->click();
    else
        window->close();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->shows, 1);
    // Deletes posted by the closing window run here, so loadedForm sees the unloaded state.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(program.loadedForm(GetParam()), nullptr);  // unloaded: the next opening starts afresh
}

TEST_P(PaneTest, ClosingWhileAFolderIsListedEndsTheListing) {
    const QString many = root.subfolder("many");
    root.pictures(30, "many/p");
    const QPointer<QWidget> alive(window);
    int filesSelectedAfterClose = -1;
    auto* file1 = findControl<FileListBox>(window, "File1");
    // The counter starts at -1 and only this lambda sets it to 0. The check below therefore holds
    // only if the window closed while the setPath listing was still running.
    QTimer::singleShot(0, window, [&] {
        window->close();
        QObject::connect(file1, &QListWidget::currentRowChanged, file1, [&] { ++filesSelectedAfterClose; });
        filesSelectedAfterClose = 0;
    });
    findControl<DirListBox>(window, "Dir1")->setPath(many);
    EXPECT_EQ(filesSelectedAfterClose, 0);  // the listing went no further
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->shows, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Each test runs once per window name; GetParam() gives the name to SetUp and loadedForm.
INSTANTIATE_TEST_SUITE_P(Windows, PaneTest, ::testing::Values("Frm_GV", "Frm_Image"));

}  // namespace
