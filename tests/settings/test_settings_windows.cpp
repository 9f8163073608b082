// The settings window and the about window, as a user meets them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "about_rules.h"
#include "forms.h"
#include "frm_kankyou.h"
#include "frm_verinfo.h"
#include "gui.h"
#include "program.h"
#include "responder.h"
#include "stand_in_browser.h"
#include "transfer_engine.h"
#include "user_settings.h"
#include "workfile.h"

namespace {

class SettingsWindows : public ::testing::Test {
protected:
    // The main form is built before any test body runs and kept in `main`, so tests can compare
    // main->shows before and after a window closes.
    SettingsWindows() {
        program.registerForm(QString::fromLatin1(kMainForm), [this](Program&) -> QWidget* {
            main = new StandInBrowser;
            return main;
        });
        registerSettingsForms(program);
        program.form(QString::fromLatin1(kMainForm));
    }

    // Points PATH at `dir` while a test runs.
    void usePath(const QString& dir) {
        // Saved once and flagged, so the destructor restores PATH only for tests that changed it.
        m_oldPath = qgetenv("PATH");
        m_pathSet = true;
        qputenv("PATH", dir.toLocal8Bit());
    }
    ~SettingsWindows() override {
        if (m_pathSet) qputenv("PATH", m_oldPath);
    }

    // sendEvent delivers both events at once, without the event loop, to `target` whether or not
    // it has focus.
    void pressKey(QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    ScriptedResponder responder;
    Program program;
    // Set by the factory lambda when the constructor asks for the main form.
    StandInBrowser* main = nullptr;

private:
    QByteArray m_oldPath;
    bool m_pathSet = false;
};

// Share of pixels of an image close to a colour.
double shareOf(const QImage& image, QColor colour) {
    // Counts pixels whose red, green and blue each differ from `colour` by less than 40, then
    // divides by the pixel count: in a 100×20 image, 1200 hits gives 0.6.
    int hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // For example (20, 230, 15) counts as (0, 255, 0): differences 20, 25 and 15 are all
            // under 40.
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++hits;
        }
    return double(hits) / (image.width() * image.height());
}

}  // namespace

TEST_F(SettingsWindows, KankyouClosesEveryWayAndStartsAfreshNextTime) {
    const char* ways[] = {"Cmd_OK", "Cmd_Cancel", "close box"};
    // Starts from the current count, since the constructor's set-up may already have shown the
    // main window; each way of closing must add exactly one.
    int expectedShows = main->shows;
    for (const char* way : ways) {
        // A QPointer, because the window is deleted after closing and `w` then turns null.
        QPointer<QWidget> w = program.showForm(QStringLiteral("Frm_Kankyou"));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("環境設定"));
        auto* text1 = findControl<QLineEdit>(w, QStringLiteral("Text1"));
        ASSERT_TRUE(text1);
        // Each opening shows the initial text again, even though the previous pass typed a path,
        // so nothing carries over between openings.
        EXPECT_EQ(text1->text(), QStringLiteral("Text1")) << way;
        text1->setText(QStringLiteral("/usr/bin/thunderbird"));

        if (QByteArray(way) == "close box")
            w->close();
        else
            findControl<QPushButton>(w, QString::fromLatin1(way))->click();
        // waitUntil runs events until the window has been deleted.
        EXPECT_TRUE(waitUntil([&] { return w.isNull(); })) << way;
        EXPECT_EQ(main->shows, ++expectedShows) << way << ": the main window comes forward";
    }
    // No way of closing asks the user anything.
    EXPECT_TRUE(responder.questions().empty());
}

TEST_F(SettingsWindows, KankyouControlsSitInTheirFrame) {
    QWidget* w = program.showForm(QStringLiteral("Frm_Kankyou"));
    auto* frame = findControl<QWidget>(w, QStringLiteral("Frame1"));
    ASSERT_TRUE(frame);
    for (const char* name : {"Label1", "Text1", "Command1"}) {
        auto* c = findControl<QWidget>(w, QString::fromLatin1(name));
        ASSERT_TRUE(c) << name;
        EXPECT_EQ(c->parentWidget(), frame) << name;
        // The child's geometry is in its parent's coordinates, so containment in frame->rect()
        // means it lies wholly inside the frame.
        EXPECT_TRUE(frame->rect().contains(c->geometry())) << name;
    }
    EXPECT_EQ(findControl<QPushButton>(w, QStringLiteral("Cmd_OK"))->text(), QStringLiteral("Ｏ　Ｋ"));
    // The browse button does nothing yet: no box, the window stays.
    findControl<QPushButton>(w, QStringLiteral("Command1"))->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(responder.questions().empty());
}

// The capture choice: default classic, kept by OK (across a restart of the
// window, through our own settings file), dropped by Cancel, and never
// written into the Windows-format working files.
TEST_F(SettingsWindows, CaptureChoiceIsKeptOnlyInOurOwnSettings) {
    // Working files as the Windows program left them.
    const QDir fixtures(fixturePath("windows-working-files"));
    // Each *.tmp fixture is copied into GetWinDir()/temp, and its bytes are kept in `before` for
    // the check at the end.
    QDir().mkpath(GetWinDir() + "/temp");
    QHash<QString, QByteArray> before;
    for (const QString& name : fixtures.entryList({"*.tmp"}, QDir::Files)) {
        QFile in(fixtures.filePath(name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        before[name] = in.readAll();
        QFile out(GetWinDir() + "/temp/" + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(before[name]);
    }
    // Without fixtures the final comparison would pass on nothing.
    ASSERT_FALSE(before.isEmpty());

    const struct {
        const char* option;  // chosen before the button
        const char* button;
        const char* keptAfter;  // the option checked on the next opening
    } steps[] = {
        {nullptr, "Cmd_Cancel", "Opt_Classic"},  // the first run: classic
        {"Opt_Full", "Cmd_Cancel", "Opt_Classic"},
        {"Opt_Full", "Cmd_OK", "Opt_Full"},
        {"Opt_Full", "Cmd_OK", "Opt_Full"},
        {"Opt_Classic", "Cmd_Cancel", "Opt_Full"},
        {"Opt_Classic", "Cmd_OK", "Opt_Classic"},
    };
    // Steps depend on each other: what one keeps is where the next starts. Step five chooses
    // classic but cancels, so full, kept since step three, remains.
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.option ? step.option : "-") + " " + step.button);
        QPointer<QWidget> w = program.showForm(QStringLiteral("Frm_Kankyou"));
        ASSERT_TRUE(w);
        auto* frame = findControl<QGroupBox>(w, QStringLiteral("Frame2"));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->title(), QStringLiteral("取込の設定"));
        auto* classic = findControl<QRadioButton>(w, QStringLiteral("Opt_Classic"));
        auto* full = findControl<QRadioButton>(w, QStringLiteral("Opt_Full"));
        ASSERT_TRUE(classic && full);
        EXPECT_EQ(classic->text(), QStringLiteral("従来の検索 (jpg・gif・bmp・mid・mpg・mp3・mov・ram)"));
        EXPECT_EQ(full->text(), QStringLiteral("すべてのメディア (png・webp・mp4 なども)"));
        if (step.option) findControl<QRadioButton>(w, QString::fromLatin1(step.option))->click();
        findControl<QPushButton>(w, QString::fromLatin1(step.button))->click();
        ASSERT_TRUE(waitUntil([&] { return w.isNull(); }));

        // Reopening after the first window is gone shows what was kept, not what the closed window
        // displayed.
        QPointer<QWidget> again = program.showForm(QStringLiteral("Frm_Kankyou"));
        EXPECT_TRUE(findControl<QRadioButton>(again, QString::fromLatin1(step.keptAfter))->isChecked());
        // UserSettings must report the same choice the reopened window shows.
        EXPECT_EQ(UserSettings::scanChoice(), QByteArray(step.keptAfter) == "Opt_Full"
                                                  ? UserSettings::ScanChoice::Full
                                                  : UserSettings::ScanChoice::Classic);
        again->close();
        ASSERT_TRUE(waitUntil([&] { return again.isNull(); }));
    }
    // Every working file is still byte for byte what the fixture held.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile f(GetWinDir() + "/temp/" + it.key());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), it.value()) << it.key().toStdString();
    }
    // No new file appeared in that folder either.
    EXPECT_EQ(QDir(GetWinDir() + "/temp").entryList(QDir::Files).size(), before.size());
    // The settings file exists because steps three, four and six pressed OK.
    EXPECT_TRUE(QFile::exists(UserSettings::filePath()));
}

// The connections to one server: 4 until chosen, kept by OK in our own
// settings and used by the transfers that start afterwards; Cancel keeps
// the number as it was.
TEST_F(SettingsWindows, ConnectionsPerHostAreKeptAndUsed) {
    const struct {
        int chosen;  // 0: nothing chosen
        const char* button;
        int keptAfter;
    } steps[] = {
        {0, "Cmd_OK", 4},
        {8, "Cmd_Cancel", 4},
        {8, "Cmd_OK", 8},
        {1, "Cmd_OK", 1},
        {6, "Cmd_Cancel", 1},
    };
    // Steps chain: step two picks 8 and cancels, so 4 stays; step five picks 6 and cancels, so 1
    // stays.
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.chosen) + " " + step.button);
        QPointer<QWidget> w = program.showForm(QStringLiteral("Frm_Kankyou"));
        ASSERT_TRUE(w);
        auto* frame = findControl<QGroupBox>(w, QStringLiteral("Frame2"));
        auto* combo = findControl<QComboBox>(w, QStringLiteral("Cmb_PerHost"));
        ASSERT_TRUE(frame && combo);
        EXPECT_EQ(combo->parentWidget(), frame);
        EXPECT_TRUE(frame->rect().contains(combo->geometry()));
        EXPECT_EQ(combo->count(), 8);
        // findData looks the number up in the items' data, not by position.
        if (step.chosen) combo->setCurrentIndex(combo->findData(step.chosen));
        findControl<QPushButton>(w, QString::fromLatin1(step.button))->click();
        ASSERT_TRUE(waitUntil([&] { return w.isNull(); }));
        EXPECT_EQ(UserSettings::connectionsPerHost(), step.keptAfter);
        // The transfer side's per-host limit follows the kept number at once.
        EXPECT_EQ(transfer::ConnectionLimits::perHost(), step.keptAfter);
        QPointer<QWidget> again = program.showForm(QStringLiteral("Frm_Kankyou"));
        EXPECT_EQ(findControl<QComboBox>(again, QStringLiteral("Cmb_PerHost"))->currentData().toInt(), step.keptAfter);
        again->close();
        ASSERT_TRUE(waitUntil([&] { return again.isNull(); }));
    }
    // Resets the shared transfer limit to its constant so later tests do not inherit 1.
    transfer::ConnectionLimits::setPerHost(transfer::ConnectionLimits::kPerHost);
}

TEST_F(SettingsWindows, AboutWindowShowsTitleInGreenOnBlackMincho) {
    QWidget* w = program.showForm(QStringLiteral("Frm_VerInfo"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Torimoのﾊﾞｰｼﾞｮﾝ情報"));
    auto* title = findControl<QLabel>(w, QStringLiteral("lblTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("T o r i m o"));
    // QFontInfo gives the family actually resolved, so this fails if that font cannot be matched.
    EXPECT_EQ(QFontInfo(title->font()).family(), QStringLiteral("Noto Serif CJK JP"));

    // Renders the label: over half its pixels must be near black and at least 2% near pure green.
    const QImage image = title->grab().toImage();
    EXPECT_GT(shareOf(image, Qt::black), 0.5);
    EXPECT_GT(shareOf(image, QColor(0, 255, 0)), 0.02);

    const QImage description = findControl<QLabel>(w, QStringLiteral("lblDescription"))->grab().toImage();
    EXPECT_GT(shareOf(description, Qt::cyan), 0.5);
    EXPECT_EQ(findControl<QLabel>(w, QStringLiteral("lblVersion"))->text(),
              QStringLiteral("自動画像・音楽・動画検索ダウンロードシステム"));
    EXPECT_TRUE(findControl<QLabel>(w, QStringLiteral("lblDisclaimer"))->text().contains(kSupportAddress));

    // Every text is shown whole, none cut off at its label's edge.
    for (const char* name : {"lblTitle", "lblVersion", "lblDescription", "lblDisclaimer"}) {
        auto* label = findControl<QLabel>(w, QString::fromLatin1(name));
        const QRect area = label->contentsRect();
        // The rectangle the text needs with word wrap and the label's alignment; if it is taller
        // or wider than the contents rect, part of the text is cut off.
        const QRect need = QFontMetrics(label->font())
                               .boundingRect(area, Qt::TextWordWrap | label->alignment(), label->text());
        EXPECT_LE(need.height(), area.height()) << name;
        EXPECT_LE(need.width(), area.width()) << name;
    }
}

TEST_F(SettingsWindows, AboutWindowClosesOnEnterAndEscWithoutShowingTheMainWindow) {
    const int keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape};
    for (int key : keys) {
        // Taken per key: closing the about window must not bring the main window forward, unlike
        // the settings window.
        const int showsBefore = main->shows;
        QPointer<QWidget> w = program.showForm(QStringLiteral("Frm_VerInfo"));
        ASSERT_TRUE(w);
        // The key goes where the keyboard is: the focused control, or the window.
        QWidget* target = w->focusWidget() ? w->focusWidget() : w.data();
        pressKey(target, key);
        EXPECT_TRUE(waitUntil([&] { return w.isNull(); })) << "key " << key;
        EXPECT_EQ(main->shows, showsBefore) << "key " << key;
    }
    EXPECT_TRUE(responder.questions().empty());
}

TEST_F(SettingsWindows, SystemInfoWithoutAProgramSaysSoOnceAndStaysOpen) {
    QTemporaryDir emptyDir;
    // An empty folder as PATH, so no system-information program can be found.
    usePath(emptyDir.path());
    QPointer<QWidget> w = program.showForm(QStringLiteral("Frm_VerInfo"));
    auto* sysInfo = findControl<QPushButton>(w, QStringLiteral("cmdSysInfo"));
    ASSERT_TRUE(sysInfo);
    EXPECT_EQ(sysInfo->text(), QStringLiteral("ｼｽﾃﾑ情報(&S)..."));
    sysInfo->click();
    // Exactly one box, OK only, with the prompt checked below.
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].prompt, QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"));
    EXPECT_EQ(responder.questions()[0].style, vbOKOnly);
    // Lets any deferred close run before the window is checked.
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());

    // Enter on the focused system-information button presses that button, not OK.
    responder.clear();
    // After clear(), a count of one means Return pressed the focused button again instead of
    // closing the window.
    sysInfo->setFocus();
    pressKey(w, Qt::Key_Return);
    EXPECT_EQ(responder.questions().size(), 1u);
    EXPECT_FALSE(w.isNull());
}

TEST_F(SettingsWindows, SystemInfoStartsTheProgramFoundOnPath) {
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("started"));
    QFile script(bin.filePath(QStringLiteral("gnome-system-monitor")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its argument count into the marker file, whose path is single-quoted in
    // the script.
    script.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toLocal8Bit());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    usePath(bin.path());

    QPointer<QWidget> w = program.showForm(QStringLiteral("Frm_VerInfo"));
    findControl<QPushButton>(w, QStringLiteral("cmdSysInfo"))->click();
    QByteArray written;
    // Polls for up to five seconds, since the program runs as a separate process; `written` stays
    // empty until the file has content.
    EXPECT_TRUE(waitUntil([&] {
        QFile out(marker);
        if (out.open(QIODevice::ReadOnly)) written = out.readAll();
        return !written.isEmpty();
    }, 5000));
    // A count of 0 means the program was started with no arguments.
    EXPECT_EQ(written.trimmed(), QByteArray("0")) << "started without arguments";
    EXPECT_TRUE(responder.questions().empty());
    EXPECT_FALSE(w.isNull());
}
