/*
 * Tests the enlarged-image viewer with a fixed list of three addresses. It covers opening the
 * viewer the way the capture windows do, stepping with the back and forward buttons, the speed box
 * and scroll bar that set Timer1, ticks that wait while the page view is busy, the return button
 * and resizing. Most tests set the timer interval by hand and emit timeout directly, so ticks
 * happen at once; one test uses the real timer. Navigations are read from the fake page view's
 * call log, and Frm_Save is registered as a plain window so the return button's effect can be
 * seen.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <memory>

#include "events.h"
#include "fakes.h"
#include "frm_ishow.h"
#include "gui.h"
#include "program.h"
#include "twips.h"

namespace {

// Three entries, so index 0 is the first end and index 2 the last.
const QStringList kEntries = {"http://h/a1.jpg", "http://h/a2.jpg", "http://h/a3.jpg"};

class IShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerIShowForm(program);
        // The automatic-capture window the return button brings back.
        program.registerForm("Frm_Save", [](Program&) -> QWidget* { return new QWidget(nullptr, Qt::Window); });
    }

    // Opens the viewer the way the capture windows do: refill the file box,
    // choose the first selected entry (or entry 0), then show it.
    Frm_IShow* open(const QStringList& entries, int selected) {
        auto* viewer = program.formAs<Frm_IShow>("Frm_IShow");
        if (!viewer) return nullptr;
        auto* files = findControl<QComboBox>(viewer, "Cbo_File");
        // The combo box is filled before the form is shown, so showing navigates only to the
        // chosen entry.
        files->clear();
        files->addItems(entries);
        if (selected >= 0) files->setCurrentText(entries.at(selected));
        // Falls back to the first entry when nothing is chosen; an empty list leaves the index at
        // -1.
        if (files->currentText().isEmpty() && files->count() > 0) files->setCurrentIndex(0);
        program.showForm("Frm_IShow");
        return viewer;
    }

    QComboBox* files(QWidget* v) { return findControl<QComboBox>(v, "Cbo_File"); }
    Timer* timer(QWidget* v) { return v->findChild<Timer*>("Timer1"); }
    FakePageView* view() { return fakes.lastPageView; }
    QStringList navigations() {
        QStringList out;
        for (const QString& c : view()->calls)
            if (c.startsWith("Navigate:")) out << c.mid(9);
        return out;
    }
    void click(QWidget* v, const char* name) { findControl<QPushButton>(v, name)->click(); }

    FakeFactories fakes;
    Program program;
};

TEST_F(IShowTest, OpensOnTheSelectedEntryOrTheFirst) {
    // A selection of -1 means none was chosen, so entry 0 is shown.
    struct { int selected; int shown; } cases[] = {{1, 1}, {-1, 0}, {2, 2}};
    for (const auto& c : cases) {
        Frm_IShow* v = open(kEntries, c.selected);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->windowTitle(), QStringLiteral("画像の最大表示"));
        EXPECT_EQ(files(v)->currentIndex(), c.shown);
        // Only the chosen entry is loaded: filling the list shows nothing by itself.
        EXPECT_EQ(navigations(), QStringList{kEntries.at(c.shown)}) << "selected " << c.selected;
        // Cleared so each case sees only its own navigation.
        view()->calls.clear();
    }
}

TEST_F(IShowTest, SteppingAndItsEnds) {
    Frm_IShow* v = open(kEntries, 0);
    ASSERT_NE(v, nullptr);
    Timer* t = timer(v);
    ASSERT_NE(t, nullptr);

    // Cmd_B on the first entry and Cmd_F on the last only stop the show.
    t->setInterval(1000);
    click(v, "Cmd_B");
    EXPECT_EQ(files(v)->currentIndex(), 0);
    EXPECT_EQ(t->Interval(), 0);

    t->setInterval(1000);
    click(v, "Cmd_F");
    EXPECT_EQ(files(v)->currentIndex(), 1);
    EXPECT_EQ(t->Interval(), 0);
    click(v, "Cmd_F");
    EXPECT_EQ(files(v)->currentIndex(), 2);

    view()->calls.clear();
    t->setInterval(1000);
    click(v, "Cmd_F");
    EXPECT_EQ(files(v)->currentIndex(), 2);
    EXPECT_EQ(t->Interval(), 0);
    // Forward on the last entry neither moves nor navigates.
    EXPECT_TRUE(navigations().isEmpty());

    click(v, "Cmd_B");
    EXPECT_EQ(files(v)->currentIndex(), 1);
    EXPECT_EQ(navigations(), QStringList{kEntries.at(1)});
}

TEST_F(IShowTest, EmptyListOnlyStops) {
    Frm_IShow* v = open({}, -1);
    ASSERT_NE(v, nullptr);
    Timer* t = timer(v);
    for (const char* button : {"Cmd_F", "Cmd_B"}) {
        t->setInterval(500);
        click(v, button);
        EXPECT_EQ(t->Interval(), 0) << button;
    }
    t->setInterval(500);
    // A tick with an empty list stops the show, just as the buttons do.
    emit t->timeout();
    EXPECT_EQ(t->Interval(), 0);
    EXPECT_EQ(files(v)->currentIndex(), -1);
    EXPECT_TRUE(navigations().isEmpty());
}

TEST_F(IShowTest, SpeedTextStartsOrStopsTheShow) {
    Frm_IShow* v = open(kEntries, 0);
    ASSERT_NE(v, nullptr);
    auto* speed = findControl<QLineEdit>(v, "Txt_Speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->text(), "1");
    EXPECT_EQ(timer(v)->Interval(), 0);  // stopped at load

    struct { const char* text; int interval; } cases[] = {
        {"2", 2000}, {"", 0}, {"abc", 0}, {"0", 0}, {"-3", 0}, {"1.5", 1500},
        {"65.535", 65535}, {"70", 65535}, {"1e300", 65535}, {"２", 2000},
    };
    for (const auto& c : cases) {
        // 777 is set first, so a handler that left the interval alone would fail the check.
        timer(v)->setInterval(777);  // a value no case produces
        speed->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(timer(v)->Interval(), c.interval) << "typed '" << c.text << "'";
        // 自動表示 reads the same text the same way.
        timer(v)->setInterval(777);
        click(v, "Cmd_Disp");
        EXPECT_EQ(timer(v)->Interval(), c.interval) << "自動表示 with '" << c.text << "'";
    }

    click(v, "Cmd_Stop");
    EXPECT_EQ(timer(v)->Interval(), 0);

    // The scroll bar writes its value into the speed box, which starts the show.
    auto* bar = findControl<QScrollBar>(v, "VScroll1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 99);
    bar->setValue(3);
    EXPECT_EQ(speed->text(), "3");
    EXPECT_EQ(timer(v)->Interval(), 3000);
    bar->setValue(99);
    // 99 seconds is over the cap, so the interval is 65535.
    EXPECT_EQ(timer(v)->Interval(), 65535);
    bar->setValue(0);
    EXPECT_EQ(timer(v)->Interval(), 0);
}

TEST_F(IShowTest, TimerWaitsWhileBusyAndStopsOnTheLast) {
    Frm_IShow* v = open(kEntries, 0);
    ASSERT_NE(v, nullptr);
    Timer* t = timer(v);

    // Ticks while the page view is busy change nothing.
    view()->busy = true;
    t->setInterval(1000);
    // Ticks while the page view is busy neither advance nor stop the show.
    for (int i = 0; i < 5; ++i) emit t->timeout();
    EXPECT_EQ(files(v)->currentIndex(), 0);
    EXPECT_EQ(t->Interval(), 1000);

    view()->busy = false;
    emit t->timeout();
    EXPECT_EQ(files(v)->currentIndex(), 1);
    emit t->timeout();
    EXPECT_EQ(files(v)->currentIndex(), 2);
    EXPECT_EQ(t->Interval(), 1000);
    // The show moves from a1 to a3, one navigation per entry, then stops at the last.
    emit t->timeout();  // on the last entry: the show ends, no wrap-around
    EXPECT_EQ(files(v)->currentIndex(), 2);
    EXPECT_EQ(t->Interval(), 0);
    EXPECT_EQ(navigations(), kEntries);
}

TEST_F(IShowTest, RunningShowOnTheRealTimer) {
    Frm_IShow* v = open(kEntries, 0);
    ASSERT_NE(v, nullptr);
    auto* speed = findControl<QLineEdit>(v, "Txt_Speed");

    view()->busy = true;
    speed->setText("0.02");  // 20 ms
    ASSERT_TRUE(timer(v)->isRunning());
    // A page that never finishes holds the show on its entry.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(files(v)->currentIndex(), 0);

    view()->busy = false;
    EXPECT_TRUE(waitUntil([&] { return timer(v)->Interval() == 0; }, 5000));
    EXPECT_EQ(files(v)->currentIndex(), 2);
    EXPECT_FALSE(timer(v)->isRunning());
}

TEST_F(IShowTest, ReturnHidesAndShowsTheCaptureWindow) {
    Frm_IShow* v = open(kEntries, 1);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->isVisible());
    // Frm_Save is not loaded until the return button brings it up.
    ASSERT_EQ(program.loadedForm("Frm_Save"), nullptr);

    click(v, "OKButton");
    EXPECT_FALSE(v->isVisible());
    QWidget* save = program.loadedForm("Frm_Save");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isVisible());
    // Hidden, not unloaded: the list and the choice are kept.
    EXPECT_EQ(program.loadedForm("Frm_IShow"), v);
    EXPECT_EQ(files(v)->count(), 3);
    EXPECT_EQ(files(v)->currentIndex(), 1);

    // The close box unloads it and shows no other window.
    save->hide();
    QPointer<Frm_IShow> guard(v);
    program.showForm("Frm_IShow");
    v->close();
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }, 2000));
    EXPECT_FALSE(save->isVisible());
}

TEST_F(IShowTest, ResizeFollowsTheEdgesAndSurvivesTinySizes) {
    Frm_IShow* v = open(kEntries, 0);
    ASSERT_NE(v, nullptr);
    QWidget* page = view();
    auto* ok = findControl<QPushButton>(v, "OKButton");
    QWidget* frame = findControl<QWidget>(v, "Frame1");
    QWidget* combo = files(v);
    ASSERT_TRUE(page && ok && frame && combo);

    const QSize before = v->size();
    const QSize pageBefore = page->size();
    const QPoint okBefore = ok->pos();
    const int frameBefore = frame->x();
    const int comboBefore = combo->width();

    v->resize(before.width() + 150, before.height() + 90);
    QCoreApplication::processEvents();
    // A tolerance of one pixel allows for rounding when the positions are computed in twips.
    EXPECT_NEAR(page->width(), pageBefore.width() + 150, 1);
    EXPECT_NEAR(page->height(), pageBefore.height() + 90, 1);
    EXPECT_NEAR(ok->x(), okBefore.x() + 150, 1);
    EXPECT_NEAR(ok->y(), okBefore.y() + 90, 1);
    EXPECT_NEAR(frame->x(), frameBefore + 150, 1);
    EXPECT_NEAR(combo->width(), comboBefore + 150, 1);

    // Smaller than the margins: nothing is given a size below zero.
    v->resize(20, 20);
    QCoreApplication::processEvents();
    EXPECT_GE(page->width(), 0);
    EXPECT_GE(page->height(), 0);
    EXPECT_GE(ok->x(), 0);
    EXPECT_GE(combo->width(), 0);
}

}  // namespace
