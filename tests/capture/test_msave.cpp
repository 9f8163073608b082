/*
 * Drives the Frm_MSave capture window end to end against a local HTTP server. The server's picture
 * route can answer 404 for one number, cut the body short for another, or hold a third behind a
 * gate. SetUp keeps the fake page view the window creates, registers that route and the forms,
 * then opens the window. Helpers type a run's first and last address, generate it into List1, move
 * it to List2 and set the folder. Tests then press buttons by object name and check the lists, the
 * count box, SaveState, the prompts the responder kept and the files on disk.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "fakes.h"
#include "frm_msave.h"
#include "gui.h"
#include "inet.h"
#include "numbered_run.h"
#include "pageview.h"
#include "program.h"
#include "responder.h"
#include "test_server.h"
#include "stand_in_browser.h"

namespace {

// The body served for picture n: binary, different per picture.
std::string pictureBytes(int n) {
    // Four fixed leading bytes, then the decimal n, then 500 + n zero bytes, then two fixed
    // trailing bytes, so each picture differs in content and length. For n = 7 that is 4 + 1 + 507
    // + 2 = 514 bytes. The zero run makes the body binary, so a copy that stops at the first zero
    // byte would be caught.
    std::string body = "\xff\xd8\xff\xe0";
    body += std::to_string(n);
    body.append(static_cast<size_t>(500 + n), '\0');
    body += "\xff\xd9";
    return body;
}

// A route that holds picture `held` until the test lets it go.
struct Gate {
    // The server thread sets entered when the held picture's request arrives, and the main thread
    // sets released. Atomics are used because httplib handlers run on server threads, not on the
    // Qt main thread.
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

// Each test gets a fresh server, responder, temporary save folder, Program and window. missing,
// broken and held are read on every request, so a test sets them before it presses Cmd_Save.
class MSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A page view without a browser engine; the transfer control stays real.
        PageView::setFactory([this](QWidget* parent) -> PageView* {
            // Only the most recently created view is kept, so view->calls shows the preview of the
            // current window.
            view = new FakePageView(parent);
            return view;
        });
        // A fatal failure in SetUp skips the test body, so no test runs without its temporary
        // folder.
        ASSERT_TRUE(saveRoot.isValid());
        // The regex captures the digits of the name, so "/aaa/a013.jpg" gives matches[1] == "013",
        // and stoi turns that into 13.
        server.server().Get(R"(/aaa/a(\d+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1].str());
            // Digits never parse to -1, so the default -1 in missing, broken and held turns each
            // of these cases off.
            if (n == missing) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            if (n == broken) {
                // Promises more than it sends, then hangs up.
                res.set_content_provider(100000, "image/jpeg", [](size_t, size_t, httplib::DataSink& sink) {
                    static const char part[] = "\xff\xd8 only a part";
                    sink.write(part, sizeof part - 1);
                    return false;
                });
                return;
            }
            // The handler waits in 10 ms steps for at most 500 steps, about five seconds, so an
            // unreleased gate cannot stall the server forever. After the wait it serves the normal
            // body.
            if (n == held) {
                gate.entered = true;
                for (int i = 0; i < 500 && !gate.released; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            res.set_content(pictureBytes(n), "image/jpeg");
        });
        server.start();
        program.registerForm(kMainForm, [](Program&) -> QWidget* { return new StandInBrowser(true); });
        registerMSaveForms(program);
        // The window is fetched by form name after it is shown. A null result stops SetUp before
        // any test touches it.
        program.CaptureForm = program.showForm("Frm_MSave");
        window = program.formAs<Frm_MSave>("Frm_MSave");
        ASSERT_NE(window, nullptr);
    }
    // Releasing first lets a held handler return at once while the server shuts down. Clearing the
    // factory matters because the factory captures this fixture, which is destroyed after the
    // test.
    void TearDown() override {
        gate.released = true;
        PageView::setFactory({});
    }

    // A missing control records a failure naming it but still returns null, so a caller that
    // dereferences it fails right after that message.
    template <class T>
    T* control(const char* name) {
        T* c = findControl<T>(window, name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(const char* name) { control<QPushButton>(name)->click(); }
    // Pads n to three digits when n is below 100: 1 gives "a001.jpg" and 13 gives "a013.jpg".
    // Numbers of 100 or more get a single leading zero.
    QString address(int n) const { return server.qurl("/aaa/a" + std::string(n < 10 ? "00" : "0") + std::to_string(n) + ".jpg"); }
    QStringList entries(const char* list) {
        QStringList out;
        auto* l = control<QListWidget>(list);
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
    // Generates the run first..last and puts all of it into the save list.
    void prepareRun(int first, int last, const QString& folder) {
        control<QLineEdit>("Txt_File1")->setText(address(first));
        control<QLineEdit>("Txt_File2")->setText(address(last));
        click("Cmd_Sakusei");
        control<QListWidget>("List1")->selectAll();
        click("Cmd_Move");
        control<QLineEdit>("Txt_Dir")->setText(folder);
    }
    // Only prompts that begin with the completion text are kept. A finished run shows exactly one
    // of them, and a cancelled or closed run shows none.
    QStringList finalMessages() const {
        QStringList out;
        for (const auto& q : responder.questions())
            if (q.prompt.startsWith(QStringLiteral("取込が終了しました。"))) out << q.prompt;
        return out;
    }
    // Hidden files are listed too, so a dot-named temporary file would be counted. The listing is
    // sorted by name, which puts "a001(1).jpg" before "a001.jpg".
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // -1 means no picture gets that treatment.
    int missing = -1;
    int broken = -1;
    int held = -1;
    Gate gate;
    TestHttpServer server;
    ScriptedResponder responder;
    QTemporaryDir saveRoot;
    Program program;
    FakePageView* view = nullptr;
    Frm_MSave* window = nullptr;
};

TEST_F(MSaveTest, OpensReadyForARun) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("画像ファイルの取込"));
    EXPECT_EQ(control<QLineEdit>("Txt_File1")->text(), "http://");
    EXPECT_EQ(control<QLineEdit>("Txt_File2")->text(), "http://");
    EXPECT_EQ(control<QLineEdit>("Txt_Suu")->text(), "0");
    EXPECT_EQ(control<QLineEdit>("Txt_Dir")->text(), QDir::currentPath() + "/");
    EXPECT_FALSE(control<QCheckBox>("Chk_FileName")->isChecked());
    EXPECT_TRUE(window->SaveState.isEmpty());
    EXPECT_EQ(control<QListWidget>("List1")->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// Pictures 13 (404) and 27 (cut short) fail, so of 50 entries exactly 48 files are written. The
// final message reports 2 with the exclamation style, and the folder, which did not exist, is
// created.
TEST_F(MSaveTest, FiftyPicturesDownloadedFailuresCountedNothingPartial) {
    missing = 13;
    broken = 27;
    // Typed without the closing "/" and not there yet.
    const QString folder = saveRoot.path() + "/run";
    prepareRun(1, 50, folder);
    ASSERT_EQ(entries("List1").size(), 50);
    EXPECT_EQ(entries("List1").front(), address(1));
    EXPECT_EQ(entries("List1").back(), address(50));
    // List2 equals List1 because prepareRun selects everything before moving it.
    EXPECT_EQ(entries("List2"), entries("List1"));
    // torimo-capture run prints the very same list.
    EXPECT_EQ(numberedRunForCommandLine(address(1), address(50)).addresses, entries("List1"));
    EXPECT_EQ(control<QLineEdit>("Txt_Suu")->text(), "50");

    click("Cmd_Save");

    // After the save, the folder box holds the typed path with "/" appended.
    EXPECT_EQ(control<QLineEdit>("Txt_Dir")->text(), folder + "/");
    EXPECT_TRUE(window->SaveState.isEmpty());
    EXPECT_EQ(finalMessages(),
              QStringList{QStringLiteral("取込が終了しました。\n取り込めなかったファイルが 2 件あります。")});
    ASSERT_FALSE(responder.questions().empty());
    EXPECT_EQ(responder.questions().back().style, vbExclamation);

    const QStringList written = filesIn(folder);
    EXPECT_EQ(written.size(), 48) << written.join(",").toStdString();
    for (int n = 1; n <= 50; ++n) {
        // The same three-digit padding as address(), so 7 gives "a007.jpg", the name the server
        // path ends with.
        const QString name = QStringLiteral("a%1.jpg").arg(n, 3, 10, QLatin1Char('0'));
        QFile f(folder + "/" + name);
        if (n == missing || n == broken) {
            EXPECT_FALSE(f.exists()) << name.toStdString();
            continue;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const std::string served = pictureBytes(n);
        // Comparing every byte, including the zero run, shows the binary body was saved unchanged.
        EXPECT_EQ(f.readAll(), QByteArray(served.data(), static_cast<qsizetype>(served.size()))) << name.toStdString();
    }
    // No temporary or half-written file is left in the folder.
    for (const QString& name : written) EXPECT_TRUE(name.endsWith(".jpg")) << name.toStdString();
}

// Moving the same two entries twice gives four entries. The second copy of each is saved under a
// "(1)" name next to the first, not over it.
TEST_F(MSaveTest, SameEntryTwiceAndAddressNames) {
    const QString folder = saveRoot.path() + "/";
    prepareRun(1, 2, folder);
    click("Cmd_Move");  // the same two again
    EXPECT_EQ(control<QLineEdit>("Txt_Suu")->text(), "4");
    click("Cmd_Save");
    EXPECT_EQ(filesIn(folder), (QStringList{"a001(1).jpg", "a001.jpg", "a002(1).jpg", "a002.jpg"}));

    // With the option, the name comes from the address's tail.
    const QString other = saveRoot.path() + "/tails";
    // Clearing List2 first means the second save handles only pictures 3 and 4. With the option
    // checked, the path tail "aaa/a003.jpg" becomes "aaa_a003.jpg".
    click("Cmd_Clear");
    prepareRun(3, 4, other);
    control<QCheckBox>("Chk_FileName")->setChecked(true);
    click("Cmd_Save");
    EXPECT_EQ(filesIn(other), (QStringList{"aaa_a003.jpg", "aaa_a004.jpg"}));
}

TEST_F(MSaveTest, MoveClearAndCount) {
    control<QLineEdit>("Txt_File1")->setText("http://h/p/a001.jpg");
    control<QLineEdit>("Txt_File2")->setText("http://h/p/a005.jpg");
    click("Cmd_Sakusei");
    auto* list1 = control<QListWidget>("List1");
    ASSERT_EQ(list1->count(), 5);

    // Nothing selected: nothing moves; the count, typed or not, becomes the
    // save list's length.
    control<QLineEdit>("Txt_Suu")->setText("abc");
    click("Cmd_Move");
    EXPECT_TRUE(entries("List2").isEmpty());
    EXPECT_EQ(control<QLineEdit>("Txt_Suu")->text(), "0");

    // Selected in reverse order, moved in list order; the count is the save
    // list's length whatever the box held.
    list1->item(3)->setSelected(true);
    list1->item(1)->setSelected(true);
    click("Cmd_Move");
    EXPECT_EQ(entries("List2"), (QStringList{"http://h/p/a002.jpg", "http://h/p/a004.jpg"}));
    EXPECT_EQ(control<QLineEdit>("Txt_Suu")->text(), "2");
    // A typed "5" is ignored: a second move of the same two entries gives 4.
    control<QLineEdit>("Txt_Suu")->setText("5");
    click("Cmd_Move");
    EXPECT_EQ(entries("List2").size(), 4);
    EXPECT_EQ(control<QLineEdit>("Txt_Suu")->text(), "4");
    EXPECT_EQ(list1->selectedItems().size(), 2);  // the source keeps its selection

    // A new run replaces List1 and leaves the save list alone.
    control<QLineEdit>("Txt_File2")->setText("http://h/p/a002.jpg");
    click("Cmd_Sakusei");
    EXPECT_EQ(entries("List1"), (QStringList{"http://h/p/a001.jpg", "http://h/p/a002.jpg"}));
    EXPECT_EQ(entries("List2").size(), 4);

    // Clicking an entry previews it.
    list1->setCurrentRow(1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->calls.back(), "Navigate:http://h/p/a002.jpg");

    click("Cmd_Clear");
    EXPECT_TRUE(entries("List2").isEmpty());
    EXPECT_EQ(control<QLineEdit>("Txt_Suu")->text(), "0");
}

TEST_F(MSaveTest, CancelWhileIdleAsksAndChangesNothingForTheNextDownload) {
    // No leaves SaveState empty and Yes sets it to "1". Each round clears SaveState and the
    // responder, so each round sees exactly one question.
    struct { int answer; const char* state; } cases[] = {{vbNo, ""}, {vbYes, "1"}};
    for (const auto& c : cases) {
        window->SaveState.clear();
        responder.clear();
        responder.answerMsgBox(c.answer);
        click("Cmd_Cancel");
        ASSERT_EQ(responder.questions().size(), 1u);
        EXPECT_EQ(responder.questions()[0].prompt, QStringLiteral("処理を中止しますか？"));
        EXPECT_EQ(responder.questions()[0].style, vbYesNo | vbExclamation);
        EXPECT_EQ(window->SaveState, QString::fromLatin1(c.state));
    }
    // After a Yes, cancel asks nothing more...
    responder.clear();
    click("Cmd_Cancel");
    EXPECT_TRUE(responder.questions().empty());

    // ...and the next download runs to its end.
    const QString folder = saveRoot.path() + "/after-cancel/";
    // The "1" left over from the cancel does not stop this run. All three files are saved, the
    // completion message is shown, and SaveState ends empty.
    prepareRun(1, 3, folder);
    click("Cmd_Save");
    EXPECT_EQ(filesIn(folder), (QStringList{"a001.jpg", "a002.jpg", "a003.jpg"}));
    EXPECT_EQ(finalMessages(), QStringList{QStringLiteral("取込が終了しました。")});
    EXPECT_TRUE(window->SaveState.isEmpty());
}

TEST_F(MSaveTest, CancelDuringADownloadCancelsTheEntriesUnderWay) {
    held = 2;
    const QString folder = saveRoot.path() + "/cancelled/";
    prepareRun(1, 4, folder);
    // While picture 2 is on its way (picture 1 already saved), the user
    // cancels and says Yes.
    QTimer poll;
    poll.setInterval(5);
    bool busyMeanwhile = false;
    auto* saveList = control<QListWidget>("List2");
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        if (!gate.entered || gate.released || !saveList->item(0)->isSelected()) return;
        // The loop keeps the main window (and its transfer control) alive.
        busyMeanwhile = program.isBusy();
        click("Cmd_Cancel");
        // Releasing after the cancel lets the held handler serve its body instead of waiting out
        // its five seconds.
        gate.released = true;
    });
    poll.start();
    click("Cmd_Save");
    poll.stop();
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(program.isBusy());

    // Picture 2 was cancelled on its way; 3 and 4, downloaded meanwhile,
    // get no name after the stop. Nothing else is left in the folder.
    EXPECT_EQ(filesIn(folder), QStringList{"a001.jpg"});
    EXPECT_EQ(window->SaveState, "1");
    EXPECT_TRUE(finalMessages().isEmpty());
    EXPECT_TRUE(responder.prompts().contains(QStringLiteral("処理を中止しますか？")));
}

// Cmd_Retuen during a held download must end the download loop, delete the window and show the
// browser once. The QPointer turns null when the window is deleted, and waitUntil gives that up to
// 3000 ms.
TEST_F(MSaveTest, ClosingDuringADownloadStopsTheLoopFirst) {
    held = 2;
    const QString folder = saveRoot.path() + "/closed/";
    prepareRun(1, 4, folder);
    auto* browser = dynamic_cast<StandInBrowser*>(program.browser());
    ASSERT_NE(browser, nullptr);
    const int showsBefore = browser->shows;
    QPointer<Frm_MSave> guard(window);
    QTimer poll;
    poll.setInterval(5);
    auto* saveList = control<QListWidget>("List2");
    // The browser, not the window, is the connection's context, because Qt drops a connection when
    // its context object is destroyed, and this click destroys the window.
    QObject::connect(&poll, &QTimer::timeout, browser, [&] {
        if (!gate.entered || gate.released || !saveList->item(0)->isSelected()) return;
        click("Cmd_Retuen");
        gate.released = true;
    });
    poll.start();
    click("Cmd_Save");
    poll.stop();

    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }, 3000));
    EXPECT_EQ(filesIn(folder), QStringList{"a001.jpg"});
    EXPECT_EQ(browser->shows, showsBefore + 1);
    EXPECT_TRUE(finalMessages().isEmpty());
}

TEST_F(MSaveTest, ViewerReceivesTheRunAndTheFirstSelectedEntry) {
    // The viewer belongs to another folder; a stand-in with its file box.
    program.registerForm("Frm_IShow", [](Program&) -> QWidget* {
        auto* w = new QWidget(nullptr, Qt::Window);
        auto* box = new QComboBox(w);
        box->setObjectName("Cbo_File");
        box->setPlaceholderText(" ");
        return w;
    });
    control<QLineEdit>("Txt_File1")->setText("http://h/b1.png");
    control<QLineEdit>("Txt_File2")->setText("http://h/b3.png");
    click("Cmd_Sakusei");
    auto* list1 = control<QListWidget>("List1");

    // Each case lists the selected rows and the expected current index: row 1 gives 1, nothing
    // gives 0, and rows 2 then 1 give 1. So the first selected row in list order wins, not the
    // order of selection.
    struct { QList<int> selected; int shown; } cases[] = {{{1}, 1}, {{}, 0}, {{2, 1}, 1}};
    for (const auto& c : cases) {
        list1->clearSelection();
        for (int i : c.selected) list1->item(i)->setSelected(true);
        click("Cmd_Maximg");
        QWidget* viewer = program.loadedForm("Frm_IShow");
        ASSERT_NE(viewer, nullptr);
        auto* box = findControl<QComboBox>(viewer, "Cbo_File");
        ASSERT_EQ(box->count(), 3);
        EXPECT_EQ(box->itemText(2), "http://h/b3.png");
        EXPECT_EQ(box->currentIndex(), c.shown);
        EXPECT_TRUE(viewer->isVisible());
    }

    // An empty run opens an empty viewer.
    control<QLineEdit>("Txt_File2")->setText("http://h/b1.png");
    click("Cmd_Sakusei");
    click("Cmd_Maximg");
    auto* box = findControl<QComboBox>(program.loadedForm("Frm_IShow"), "Cbo_File");
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->currentIndex(), -1);
}

TEST_F(MSaveTest, ChooserAndReturn) {
    // Cmd_Dlog loads the form named "Dialog" and shows it.
    click("Cmd_Dlog");
    QWidget* chooser = program.loadedForm("Dialog");
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());

    auto* browser = dynamic_cast<StandInBrowser*>(program.browser());
    ASSERT_NE(browser, nullptr);
    const int showsBefore = browser->shows;
    QPointer<Frm_MSave> guard(window);
    // Returning deletes the window within 2000 ms and shows the browser exactly once more.
    click("Cmd_Retuen");
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }, 2000));
    EXPECT_EQ(browser->shows, showsBefore + 1);
}

}  // namespace
