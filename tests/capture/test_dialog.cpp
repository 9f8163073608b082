#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "dialog.h"
#include "fakes.h"
#include "filelists.h"
#include "frm_msave.h"
#include "gui.h"
#include "inet.h"
#include "program.h"
#include "responder.h"
#include "stand_in_browser.h"

namespace {

// The automatic-capture window, reduced to what the chooser writes into.
QWidget* makeStandInSave(Program&) {
    // A top-level window; WA_DeleteOnClose destroys the widget when it is closed, not just hides
    // it.
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QLineEdit(w);
    // The tests find the box by this object name through findControl, so the name must match the
    // real window's.
    box->setObjectName("Txt_Dir");
    // A marker value that no folder chosen in these tests produces.
    box->setText("/before/");
    return w;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the temporary folder could not be made, the fixture stops here instead of running
        // tests against a missing tree.
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath("sub/inner"));
        // The path exists by now, so canonicalFilePath does not come back empty.
        root = QFileInfo(folder.path()).canonicalFilePath();
        // Saved so TearDown can restore it and later tests do not start inside a deleted temporary
        // folder.
        m_oldCurrent = QDir::currentPath();
        QDir::setCurrent(root);
        program.registerForm(kMainForm, [](Program&) -> QWidget* { return new StandInBrowser(true); });
        program.registerForm("Frm_Save", makeStandInSave);
        registerMSaveForms(program);
    }
    void TearDown() override { QDir::setCurrent(m_oldCurrent); }

    // What the main window and the scanner do when they open a capture window.
    QWidget* openCapture(const QString& name) {
        // CaptureForm is set after each opening, so it always names the window opened last unless
        // a test changes it.
        QWidget* w = program.showForm(name);
        program.CaptureForm = w;
        return w;
    }
    Dialog* openChooser() {
        program.showForm("Dialog");
        return program.formAs<Dialog>("Dialog");
    }
    static QString dirText(QWidget* w) { return findControl<QLineEdit>(w, "Txt_Dir")->text(); }

    FakeFactories fakes;  // page views without a browser engine
    ScriptedResponder responder;
    QTemporaryDir folder;
    QString root;  // the folder without symbolic links, as the folder list shows it
    Program program;

private:
    QString m_oldCurrent;
};

// The chooser starts at the current folder set in SetUp, and its text box always holds the folder
// list's path plus a trailing "/".
TEST_F(DialogTest, StartsAtTheCurrentFolderAndFollowsTheFolderList) {
    openCapture("Frm_MSave");
    Dialog* d = openChooser();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ファイルを保存するフォルダ"));
    auto* dir = findControl<DirListBox>(d, "Dir1");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->Path(), root);
    EXPECT_EQ(dirText(d), dir->Path() + "/");

    struct { QString path; QString text; } cases[] = {
        {root + "/sub/inner", root + "/sub/inner/"},
        {root + "/sub", root + "/sub/"},
        // The root already ends in "/": it is not doubled.
        {"/", "/"},
    };
    for (const auto& c : cases) {
        // An ASSERT stops the loop at the first path the list refuses, and the streamed path shows
        // which one.
        ASSERT_TRUE(dir->setPath(c.path)) << c.path.toStdString();
        EXPECT_EQ(dirText(d), c.text);
    }
}

TEST_F(DialogTest, OkWritesIntoTheCaptureWindowOpenedMostRecently) {
    // Each order of opening: the chooser reports to the later window, and
    // the other keeps its folder.
    const QStringList orders[] = {{"Frm_Save", "Frm_MSave"}, {"Frm_MSave", "Frm_Save"}};
    // Both orders are run so the result depends on which window came last, not on which form it
    // is.
    for (const QStringList& order : orders) {
        QWidget* earlier = openCapture(order[0]);
        QWidget* later = openCapture(order[1]);
        findControl<QLineEdit>(earlier, "Txt_Dir")->setText("/earlier/");
        findControl<QLineEdit>(later, "Txt_Dir")->setText("/later/");
        // Hidden here so the check near the end of the loop shows that OK brings this window
        // forward again.
        later->hide();

        Dialog* d = openChooser();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(findControl<DirListBox>(d, "Dir1")->setPath(root + "/sub"));
        // The QPointer goes null when the Dialog is deleted, so the wait below checks the
        // unloading without touching a dangling pointer.
        QPointer<Dialog> guard(d);
        findControl<QPushButton>(d, "OKButton")->click();

        const QString chosen = root + "/sub/";
        EXPECT_EQ(dirText(later), chosen) << order.join(" then ").toStdString();
        EXPECT_EQ(dirText(earlier), "/earlier/") << order.join(" then ").toStdString();
        // The chooser is unloaded and the designated window brought forward.
        EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }, 2000));
        EXPECT_TRUE(later->isVisible());
    }
}

// Opening the chooser from Cmd_Dlog makes that window the target even when another capture window
// was opened after it.
TEST_F(DialogTest, TheFolderButtonMakesItsOwnWindowTheOneReportedTo) {
    QWidget* msave = openCapture("Frm_MSave");
    QWidget* save = openCapture("Frm_Save");  // opened later
    findControl<QLineEdit>(save, "Txt_Dir")->setText("/other/");
    findControl<QPushButton>(msave, "Cmd_Dlog")->click();
    EXPECT_EQ(program.CaptureForm.data(), msave);
    Dialog* d = program.formAs<Dialog>("Dialog");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(findControl<DirListBox>(d, "Dir1")->setPath(root + "/sub"));
    findControl<QPushButton>(d, "OKButton")->click();
    EXPECT_EQ(dirText(msave), root + "/sub/");
    EXPECT_EQ(dirText(save), "/other/");
}

// Both ways out are run with the same setup: the capture window is hidden first, and either way
// must show it again and leave its text alone.
TEST_F(DialogTest, CancelAndCloseBoxChangeNothingButShowTheWindow) {
    for (const char* how : {"CancelButton", "close box"}) {
        QWidget* capture = openCapture("Frm_MSave");
        findControl<QLineEdit>(capture, "Txt_Dir")->setText("/kept/");
        Dialog* d = openChooser();
        ASSERT_NE(d, nullptr);
        capture->hide();
        // Text typed into the chooser's own box is dropped on cancel or close.
        findControl<QLineEdit>(d, "Txt_Dir")->setText("/typed/but/not/taken/");
        QPointer<Dialog> guard(d);
        if (QString(how) == "CancelButton")
            findControl<QPushButton>(d, "CancelButton")->click();
        else
            d->close();
        EXPECT_EQ(dirText(capture), "/kept/") << how;
        EXPECT_TRUE(capture->isVisible()) << how;
        EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }, 2000)) << how;
    }
}

// The typed folder does not exist; it is still copied over unchanged rather than checked against
// the folder list.
TEST_F(DialogTest, TypedFolderIsPassedOnAsTyped) {
    QWidget* capture = openCapture("Frm_Save");
    Dialog* d = openChooser();
    ASSERT_NE(d, nullptr);
    findControl<QLineEdit>(d, "Txt_Dir")->setText("/srv/pictures/new/");
    findControl<QPushButton>(d, "OKButton")->click();
    EXPECT_EQ(dirText(capture), "/srv/pictures/new/");
}

// Choosing a volume that cannot be read gives one OK-only message through the responder and leaves
// the folder list and text box unchanged, while the drive list keeps showing the choice.
TEST_F(DialogTest, VolumeThatCannotBeReadKeepsTheFolder) {
    openCapture("Frm_MSave");
    Dialog* d = openChooser();
    ASSERT_NE(d, nullptr);
    auto* drive = findControl<DriveListBox>(d, "Drive1");
    auto* dir = findControl<DirListBox>(d, "Dir1");
    ASSERT_TRUE(drive && dir);
    const QString before = dir->Path();
    const QString textBefore = dirText(d);

    // Choosing the added last entry fires the drive list's change handler, as a user's pick would.
    drive->addItem("/no-such-volume-for-torimo");
    drive->setCurrentIndex(drive->count() - 1);

    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].prompt, QStringLiteral("ドライブの準備ができていません！"));
    EXPECT_EQ(responder.questions()[0].style, vbOKOnly);
    EXPECT_EQ(dir->Path(), before);
    EXPECT_EQ(dirText(d), textBefore);
    EXPECT_EQ(drive->Drive(), "/no-such-volume-for-torimo");

    // A volume that can be read moves the folder list to its root.
    drive->setCurrentIndex(drive->findText("/"));
    EXPECT_EQ(dir->Path(), "/");
    EXPECT_EQ(dirText(d), "/");
    EXPECT_EQ(responder.questions().size(), 1u);
}

// The capture window is closed and deleted while the chooser is open. OK must then load Frm_MSave
// again, make it the target, and show it with the chosen text.
TEST_F(DialogTest, CaptureWindowClosedMeanwhileIsOpenedAgain) {
    QWidget* capture = openCapture("Frm_MSave");
    Dialog* d = openChooser();
    ASSERT_NE(d, nullptr);
    QPointer<QWidget> old(capture);
    capture->close();
    // Waits for the deletion itself so that loadedForm below returns a new window, not the closed
    // one.
    ASSERT_TRUE(waitUntil([&] { return old.isNull(); }, 2000));

    findControl<QLineEdit>(d, "Txt_Dir")->setText("/again/");
    findControl<QPushButton>(d, "OKButton")->click();
    QWidget* reopened = program.loadedForm("Frm_MSave");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(program.CaptureForm.data(), reopened);
    EXPECT_EQ(dirText(reopened), "/again/");
    EXPECT_TRUE(reopened->isVisible());
}

}  // namespace
