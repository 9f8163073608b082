// Secondary windows: where they open, and the keys they answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "gui.h"
#include "placement.h"
#include "program.h"
#include "windowkeys.h"

namespace {

// The expected points agree with placing the frame at area.x + (area.width - frame.width) / 2 and
// likewise for y, then clamping into the screen. For the second case that gives x = 1000 + (200 -
// 400) / 2 = 900, pulled back to 1280 - 400 = 880, and y = 600 + (100 - 300) / 2 = 500, which fits
// because 500 + 300 = 800. The fifth case gives 1720, also clamped to 880.
TEST(Placement, CentredOverTheAreaAndKeptOnTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    const struct {
        QRect area;
        QSize frame;
        QPoint at;
    } cases[] = {
        {{0, 100, 1280, 700}, {400, 300}, {440, 300}},      // over the page area, below the toolbar
        {{1000, 600, 200, 100}, {400, 300}, {880, 500}},    // pushed back onto the screen
        {{-300, -200, 200, 100}, {400, 300}, {0, 0}},
        {{0, 0, 1280, 800}, {2000, 1000}, {0, 0}},          // larger than the screen: top-left stays on it
        {{1280, 0, 1280, 800}, {400, 300}, {880, 250}},     // the area on another screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(Placement::centredOver(c.area, c.frame, screen), c.at) << c.area.x() << "," << c.area.y();

    // keptInside moves a frame into the free area and shrinks it when it is larger. The
    // full-screen frame becomes 1280x770 below the 30-pixel panel. The frame at (1100, 700) moves
    // to (880, 500) so that it ends at x 1280 and y 800.
    const QRect freeArea(0, 30, 1280, 770);  // a panel along the top
    const struct {
        QRect frame;
        QRect kept;
    } kept[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // already inside
        {{0, 0, 1280, 800}, {0, 30, 1280, 770}},        // the restored main window: title bar on screen
        {{0, -30, 600, 400}, {0, 30, 600, 400}},
        {{1100, 700, 400, 300}, {880, 500, 400, 300}},
    };
    for (const auto& c : kept) EXPECT_EQ(Placement::keptInside(c.frame, freeArea), c.kept) << c.frame.y();
}

// A main window with a page area, and one secondary window.
struct Windows : ::testing::Test {
    // Owns the registered forms; SetUp creates the main window and the test form through it.
    Program program;
    QWidget* secondary = nullptr;
    QWidget* main = nullptr;

    // A do-nothing BrowserApi whose pageView() is null, so there is no page view to centre a
    // secondary window over.
    struct Main : QWidget, BrowserApi {
        QWidget* window() override { return this; }
        Inet* inet1() override { return nullptr; }
        PageView* pageView() override { return nullptr; }
        void Sub_PSENT(const QVariant&, const QString&) override {}
        QString addressText() const override { return {}; }
        QString scratchText() const override { return {}; }
        void setScratchText(const QString&) override {}
        void setCaption(const QString&) override {}
        void setBusyCursor(bool) override {}
        void Navigate(const QString&) override {}
        void Show() override { show(); }
    };

    // The main form must be registered and shown before the test form is created, so that there is
    // a window to open over.
    void SetUp() override {
        program.registerForm(kMainForm, [](Program&) {
            auto* m = new Main;
            m->setGeometry(100, 100, 900, 600);
            return m;
        });
        // The test form has a back button that hides the window, a deletable list, and a second
        // list that records the text of the last clicked item in its "clicked" property.
        program.registerForm("Frm_Test", [](Program&) {
            auto* w = new QWidget;
            w->resize(300, 200);
            auto* back = new QPushButton(QStringLiteral("戻　る"), w);
            back->setObjectName("OKButton");
            QObject::connect(back, &QPushButton::clicked, w, &QWidget::hide);
            auto* list = new QListWidget(w);
            list->setObjectName("List1");
            list->addItems({"a", "b"});
            // The value is the object name of the delete button made just below, the button the
            // Delete-key test expects to act on this list.
            list->setProperty("deleteButton", "Cmd_Del");
            auto* del = new QPushButton(QStringLiteral("削 除"), w);
            del->setObjectName("Cmd_Del");
            QObject::connect(del, &QPushButton::clicked, list, [list] { delete list->currentItem(); });
            auto* clicks = new QListWidget(w);
            clicks->setObjectName("List2");
            clicks->addItems({"x"});
            QObject::connect(clicks, &QListWidget::itemClicked, clicks,
                             [clicks](QListWidgetItem* i) { clicks->setProperty("clicked", i->text()); });
            return w;
        });
        // Shown now so that its global position is real when the secondary window is placed.
        main = program.browser()->window();
        main->show();
        // Created here but not shown; each test opens it with showForm.
        secondary = program.form("Frm_Test");
    }
};

TEST_F(Windows, ASecondaryWindowOpensOverThePageAreaThenWhereTheUserPutIt) {
    program.showForm("Frm_Test");
    // This main window has no page view: the window opens over its middle.
    const QRect area(main->mapToGlobal(QPoint(0, 0)), main->size());
    // A few pixels of slack allow for rounding when halving odd sizes and for the window frame.
    const QPoint offCentre = secondary->frameGeometry().center() - area.center();
    EXPECT_LE(offCentre.manhattanLength(), 4) << offCentre.x() << "," << offCentre.y();

    // The widget is deleted and then shown again, so the position it returns to must be kept
    // outside the widget itself.
    secondary->move(250, 260);
    secondary->hide();
    delete secondary;
    secondary = program.showForm("Frm_Test");
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(secondary->frameGeometry().topLeft(), QPoint(250, 260));
}

TEST_F(Windows, CloseKeysPressTheBackButtonAndListKeysActOnTheEntry) {
    for (const auto& keys : {std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)},
                             std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        program.showForm("Frm_Test");
        // Activation goes through the window system and may be late, so the test waits up to 5000
        // ms for it before sending keys.
        QApplication::setActiveWindow(secondary);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == secondary; }, 5000));
        // The key is sent to the list inside the window, so the close keys must still work while a
        // child has focus.
        QTest::keyClick(secondary->findChild<QListWidget*>("List1"), keys.first, keys.second);
        EXPECT_FALSE(secondary->isVisible()) << keys.first;
    }

    program.showForm("Frm_Test");
    auto* list = secondary->findChild<QListWidget*>("List1");
    // Row 1 is "b", so Delete should leave only "a".
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "a");
    // Delete with nothing chosen deletes nothing.
    list->setCurrentRow(-1);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->count(), 1);

    auto* clicks = secondary->findChild<QListWidget*>("List2");
    clicks->setCurrentRow(0);
    // Return on a chosen entry must act like clicking it, which sets "clicked" to the entry's
    // text.
    QTest::keyClick(clicks, Qt::Key_Return);
    EXPECT_EQ(clicks->property("clicked").toString(), "x");

    // The first two captions differ only by a full-width space, and both close. A longer word that
    // shares the first character does not close, and neither does the delete caption.
    const struct {
        const char* text;
        bool closes;
    } captions[] = {{"戻　る", true}, {"戻る", true}, {"閉じる", true}, {"キャンセル", true},
                    {"<", false}, {"戻り値", false}, {"削除", false}};
    for (const auto& c : captions) EXPECT_EQ(isCloseCaption(QString::fromUtf8(c.text)), c.closes) << c.text;
}

}  // namespace
