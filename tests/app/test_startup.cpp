// Start-up as a user meets it: the command line, Qt's standard buttons in
// Japanese, boxes owned by the window that asks, and one running program
// that a later `torimo ADDRESS` hands its address to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLocalServer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <thread>

#include "../../src/shell/forms.h"
#include "dialogs.h"
#include "frm_browser.h"
#include "gui.h"
#include "history.h"
#include "pageview.h"
#include "startup.h"

namespace {

// "OK" is what Japanese desktops (and Qt's Japanese catalogue) write too.
bool isJapanese(const QString& text) {
    // A bare "OK" is accepted before the character scan, because it contains no Japanese character
    // but is still the expected Japanese caption.
    if (text == QLatin1String("OK")) return true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The ranges are Unicode's hiragana and katakana blocks and the common CJK ideographs. One
        // such character is enough, so "PDF ファイル" counts as Japanese while "Cancel" does not.
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF)) return true;
    }
    return false;
}

// Runs `ask` while a timer looks at the box it opened and closes it.
template <class Inspect>
void whileBoxIsOpen(Inspect inspect) {
    // A zero-delay single shot runs only once the event loop turns, which is inside the modal loop
    // of the box the caller opens right after this returns. If no modal widget appears within 5000
    // ms, `inspect` gets null, so every inspector checks for it.
    QTimer::singleShot(0, [inspect] {
        QWidget* box = nullptr;
        waitUntil([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 5000);
        inspect(box);
    });
}

}  // namespace

TEST(CommandLine, AddressAndOptions) {
    // The empty page.html must really exist in the folder: "page.html" is expected to become a
    // full path, while "example.com", which names no file there, stays as typed.
    QTemporaryDir dir;
    QFile page(dir.filePath("page.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    const QString cwd = dir.path();
    const struct {
        QStringList args;
        QString address;
        bool verbose;
        bool help;
        bool refused;
    } cases[] = {
        {{}, "", false, false, false},
        {{"https://example.com/a?b=c"}, "https://example.com/a?b=c", false, false, false},
        {{"example.com"}, "example.com", false, false, false},
        // a file of the working folder is opened by its full path
        {{"page.html"}, cwd + "/page.html", false, false, false},
        {{"./page.html"}, cwd + "/page.html", false, false, false},
        {{cwd + "/page.html"}, cwd + "/page.html", false, false, false},
        {{"file://" + cwd + "/page.html"}, "file://" + cwd + "/page.html", false, false, false},
        {{"--verbose", "torimo://home/"}, "torimo://home/", true, false, false},
        {{"torimo://home/", "-v"}, "torimo://home/", true, false, false},
        {{"--help"}, "", false, true, false},
        {{"--", "-odd-name"}, "-odd-name", false, false, false},
        // Qt's options with their values are left to Qt
        {{"-platform", "offscreen", "a.com"}, "a.com", false, false, false},
        {{"-style=fusion", "-reverse", "a.com"}, "a.com", false, false, false},
        {{"--nonsense"}, "", false, false, true},
        {{"a.com", "b.com"}, "a.com", false, false, true},
        {{"  "}, "", false, false, true},
    };
    // Each case is parsed against the same working folder. The joined arguments label every
    // failure, so a failing row can be found among the sixteen.
    for (const auto& c : cases) {
        const StartOptions o = parseCommandLine(c.args, cwd);
        const std::string label = c.args.join(' ').toStdString();
        EXPECT_EQ(o.address, c.address) << label;
        EXPECT_EQ(o.verbose, c.verbose) << label;
        EXPECT_EQ(o.help, c.help) << label;
        // A refused command line is one whose error text is non-empty. Address and flags are still
        // compared for refused rows, for example "a.com b.com" keeps "a.com".
        EXPECT_EQ(!o.error.isEmpty(), c.refused) << label;
        if (c.refused) {
            // The refusal is shown to the user, so the error text itself must pass the Japanese
            // check.
            EXPECT_TRUE(isJapanese(o.error)) << label;
        }
    }
}

// `torimo --help` in the session's language: under a Japanese locale no line
// of the English text is left over.
TEST(CommandLine, HelpHasNoEnglishLineLeftUnderAJapaneseLocale) {
    // LC_ALL and LC_MESSAGES take precedence over LANG, and LANGUAGE over the message locale. They
    // are removed so that LANG alone chooses the help's language.
    auto help = [](const char* lang) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.remove(QString::fromLatin1(name));
        env.insert("LANG", QString::fromLatin1(lang));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TORIMO_BINARY), {"--help"});
        // A hung child is killed after 15 s. Its exit code then fails the check below instead of
        // blocking the test.
        if (!p.waitForFinished(15000)) p.kill();
        EXPECT_EQ(p.exitCode(), 0) << lang;
        // Empty parts are dropped, so blank lines that both languages share are not reported as
        // untranslated.
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    // The C locale gives the untranslated English text that the Japanese lines are compared
    // against.
    const QStringList english = help("C.UTF-8");
    const QStringList japanese = help("ja_JP.UTF-8");
    // At least ten English lines are required, so an empty or nearly empty help cannot pass the
    // comparison trivially.
    ASSERT_GE(english.size(), 10);
    EXPECT_TRUE(english.join('\n').contains("--verbose"));
    EXPECT_TRUE(japanese.join('\n').contains("--verbose"));
    for (const QString& line : japanese)
        EXPECT_FALSE(english.contains(line)) << "untranslated: " << line.toStdString();
}

TEST(StandardDialogs, ButtonsAndLabelsAreJapaneseAndBoxesBelongToTheAskingWindow) {
    // This returns false when the system lacks Qt's Japanese catalogue. The message names the
    // package to install.
    ASSERT_TRUE(loadJapaneseTranslations(*qApp)) << "Qt's translations (qt6-translations-l10n) are not installed";
    QWidget asker;
    asker.setWindowTitle("asker");
    asker.resize(400, 300);
    asker.show();
    asker.activateWindow();
    // Each box is expected to take the active window as its parent, so `asker` must be active
    // before any box is opened.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &asker; }, 5000));

    // Yes / No question.
    QStringList texts;
    QWidget* owner = nullptr;
    whileBoxIsOpen([&](QWidget* box) {
        if (!box) return;
        owner = box->parentWidget();
        for (auto* b : box->findChildren<QAbstractButton*>()) texts << b->text();
        // Pressing No is what makes MsgBox return vbNo below. The texts are gathered first, while
        // the box still exists.
        if (auto* m = qobject_cast<QMessageBox*>(box)) m->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MsgBox(QStringLiteral("よろしいですか？"), vbYesNo | vbQuestion), vbNo);
    EXPECT_EQ(owner, &asker);
    // A Yes/No box must show exactly its two buttons.
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    for (const QString& t : texts) EXPECT_TRUE(isJapanese(t)) << t.toStdString();

    // OK / Cancel of the input box.
    texts.clear();
    owner = nullptr;
    whileBoxIsOpen([&](QWidget* box) {
        if (!box) return;
        owner = box->parentWidget();
        for (auto* b : box->findChildren<QPushButton*>()) texts << b->text();
        // Rejecting the input box must give an empty string, not the default value passed in.
        if (auto* d = qobject_cast<QDialog*>(box)) d->reject();
    });
    EXPECT_EQ(InputBox(QStringLiteral("名前"), QString(), QStringLiteral("既定")), QString());
    EXPECT_EQ(owner, &asker);
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    for (const QString& t : texts) EXPECT_TRUE(isJapanese(t)) << t.toStdString();

    // The file dialog: its buttons and the labels in front of its fields.
    texts.clear();
    owner = nullptr;
    whileBoxIsOpen([&](QWidget* box) {
        if (!box) return;
        owner = box->parentWidget();
        // The file dialog holds hidden and empty buttons and labels. Only visible ones with text
        // are judged, as the user sees them.
        for (auto* b : box->findChildren<QPushButton*>())
            if (b->isVisible() && !b->text().isEmpty()) texts << b->text();
        for (auto* l : box->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty()) texts << l->text();
        if (auto* d = qobject_cast<QDialog*>(box)) d->reject();
    });
    CommonDialog dialog;
    dialog.Filter = QStringLiteral("PDF ファイル (*.pdf)|*.pdf");
    dialog.DialogTitle = QStringLiteral("保存");
    // ShowSave reports false when the dialog is rejected, as the timer does.
    EXPECT_FALSE(dialog.ShowSave());
    EXPECT_EQ(owner, &asker);
    // At least four texts are required, so a dialog whose widgets were not found cannot pass with
    // an empty list.
    ASSERT_GE(texts.size(), 4) << texts.join('|').toStdString();
    for (const QString& t : texts) EXPECT_TRUE(isJapanese(t)) << t.toStdString();
}

TEST(OneProgram, NoRunningProgramAndAStaleSocket) {
    // Nobody listens: the address is not taken, quickly.
    EXPECT_FALSE(SingleInstance::forward("https://example.com/", 500));
    // A socket file left by a program that crashed does not stop the next one.
    QFile leftover(SingleInstance::socketPath());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance first;
    EXPECT_TRUE(first.listen());
    // ... and a program that listens is not mistaken for a crashed one.
    SingleInstance second;
    // `first` stays alive to the end of the scope, so its socket is still held when `second`
    // tries.
    EXPECT_FALSE(second.listen());
}

TEST(OneProgram, ASecondStartHandsItsAddressToTheRunningProgram) {
    QTemporaryDir site;
    // The lambda returns an empty string when the file cannot be created.
    auto writePage = [&](const QString& name, const char* title) {
        QFile f(site.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return QString();
        f.write(QByteArray("<html><head><meta charset=\"utf-8\"><title>") + title + "</title></head><body>x</body></html>");
        return f.fileName();
    };
    const QString first = writePage("first.html", "first page");
    const QString second = writePage("second.html", "\xe4\xba\x8c\xe3\x81\xa4\xe7\x9b\xae");  // 二つ目

    // The running program, put together as main() does it.
    Program program;
    // The running program opens the first page at start, which the wait below checks.
    program.CommandLineAddress = first;
    registerShellForms(program);
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    // This hands forwarded addresses to the browser the same way main() does. Without it, the
    // second start's address would arrive and go nowhere.
    QObject::connect(&instance, &SingleInstance::addressReceived, &program,
                     [&program](const QString& a) { openForwardedAddress(program, a); });
    auto* main = dynamic_cast<Frm_Browser*>(program.browser());
    ASSERT_NE(main, nullptr);
    main->Show();
    const QString firstUrl = QUrl::fromLocalFile(first).toString();
    // Waiting until the first page is fully loaded means the later change of address can only come
    // from the second start.
    ASSERT_TRUE(waitUntil([&] { return !main->brwWebBrowser->Busy() && main->brwWebBrowser->LocationURL() == firstUrl; },
                          30000))
        << main->brwWebBrowser->LocationURL().toStdString();

    // `torimo second.html` from the site's folder, while the first runs.
    QProcess later;
    later.setWorkingDirectory(site.path());
    // A relative name, resolved against the working folder as the command-line test shows, so the
    // running program receives the full path.
    later.start(QStringLiteral(TORIMO_BINARY), {"second.html"});
    ASSERT_TRUE(later.waitForStarted(5000));
    // A second start that became a program of its own would not end by itself within 15 s.
    const bool ended = waitUntil([&] { return later.state() == QProcess::NotRunning; }, 15000);
    if (!ended) later.kill();
    ASSERT_TRUE(ended) << "the second start did not end: it ran a program of its own";
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    // It wrote no history of its own.
    EXPECT_FALSE(QFile::exists(History::filePath()));

    const QString secondUrl = QUrl::fromLocalFile(second).toString();
    ASSERT_TRUE(waitUntil([&] { return !main->brwWebBrowser->Busy() && main->brwWebBrowser->LocationURL() == secondUrl; },
                          30000))
        << main->brwWebBrowser->LocationURL().toStdString();
    // The title is taken from the second page's title element once that page is shown.
    ASSERT_TRUE(waitUntil([&] { return main->windowTitle() == QString::fromUtf8("二つ目"); }, 5000));

    // One history, written by the running program when it ends, with both pages.
    main->close();
    const QStringList written = History::read();
    EXPECT_TRUE(written.contains(History::entryFor(secondUrl, QString::fromUtf8("二つ目")))) << written.join('\n').toStdString();
    EXPECT_TRUE(written.contains(History::entryFor(firstUrl, "first page"))) << written.join('\n').toStdString();
}

TEST(TerminalOutput, PageScriptChatterOnlyWithVerbose) {
    QTemporaryDir site;
    QFile page(site.filePath("noisy.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The query string tags each load, so messages from the quiet load and the verbose load can be
    // told apart.
    page.write("<html><head><title>noisy</title><script>console.warn('torimo-probe ' + location.search);"
               "console.error('torimo-probe ' + location.search);</script></head><body>x</body></html>");
    page.close();

    // The list is static because the handlers are captureless lambdas: only those convert to the
    // QtMessageHandler function pointer.
    static QStringList messages;
    messages.clear();
    // The handler that was installed before is kept so it can be put back after each capture.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        messages << m;
    });
    std::unique_ptr<PageView> view(PageView::create(nullptr));
    view->resize(400, 300);
    view->show();
    auto load = [&](const char* query) {
        const QString url = QUrl::fromLocalFile(page.fileName()).toString() + QString::fromLatin1(query);
        view->Navigate(url);
        return waitUntil([&] { return !view->Busy() && view->LocationURL() == url; }, 30000);
    };
    // filter() matches substrings, so each probe message counts whatever prefix the page view adds
    // to it.
    auto probes = [](const char* query) {
        return messages.filter(QStringLiteral("torimo-probe ") + QString::fromLatin1(query)).size();
    };

    setUpTerminalOutput(false);
    const bool quietLoaded = load("?quiet");
    setUpTerminalOutput(true);
    const bool verboseLoaded = load("?verbose");
    // Console messages may arrive after the load ends. Waiting for both verbose probes also gives
    // any quiet probe time to show up before it is counted.
    waitUntil([&] { return probes("?verbose") >= 2; }, 5000);
    qInstallMessageHandler(previous);

    ASSERT_TRUE(quietLoaded);
    ASSERT_TRUE(verboseLoaded);
    EXPECT_EQ(probes("?quiet"), 0) << messages.join('\n').toStdString();
    // Exactly two: one from console.warn and one from console.error.
    EXPECT_EQ(probes("?verbose"), 2) << messages.join('\n').toStdString();
    // Our own warnings stay on in the quiet mode.
    setUpTerminalOutput(false);
    messages.clear();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    // The program's own warning must arrive exactly once and unchanged while quiet mode is on.
    qWarning("torimo-own-warning");
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, QStringList{"torimo-own-warning"});
}

TEST(TerminalOutput, QuietNoiseIsQtsOwnNoteAndNeverAnError) {
    // Only a warning in the "default" category with this exact Qt note counts as noise.
    const char* const runtime = "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-u'";
    const struct {
        QtMsgType type;
        const char* category;
        const char* message;
        bool noise;
    } cases[] = {
        {QtWarningMsg, "default", runtime, true},
        {QtCriticalMsg, "default", runtime, false},
        {QtFatalMsg, "default", runtime, false},
        {QtWarningMsg, "qt.qpa.xcb", runtime, false},
        {QtWarningMsg, nullptr, runtime, false},
        {QtWarningMsg, "default", "QStandardPaths: wrong permissions on runtime directory /run/user/0", false},
        {QtWarningMsg, "default", "torimo: XDG_RUNTIME_DIR not set", false},
        {QtWarningMsg, "default", "", false},
    };
    // The rows show each condition on its own: the same note as critical or fatal, from another
    // category, or with no category is not noise; a different QStandardPaths warning, the same
    // words from another source, and an empty message are not noise either.
    for (const auto& c : cases)
        EXPECT_EQ(isQuietNoise(c.type, c.category, QString::fromUtf8(c.message)), c.noise)
            << c.type << " " << (c.category ? c.category : "(none)") << " " << c.message;
}

// Without XDG_RUNTIME_DIR Qt notes where it puts the runtime folder; the
// quiet terminal leaves the note out from the very first line, --verbose
// shows it. A runtime folder that others may read is a real warning and is
// shown either way. The program is run as a second start, which ends at once.
TEST(TerminalOutput, RuntimeFolderNoteOnlyWhenVerboseRealWarningsAlways) {
    QTemporaryDir open;
    // Group and others may read and enter this folder, which Qt's standard paths report as wrong
    // permissions for a runtime directory.
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                       QFile::ExeOther));
    const struct {
        const char* runtime;  // nullptr: not set
        const char* text;
        bool quietShows;
    } cases[] = {
        {nullptr, "XDG_RUNTIME_DIR not set", false},
        {"open", "wrong permissions on runtime directory", true},
    };
    // The test process's own value is kept so it can be restored after each listen().
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // An empty value stands for "not set" in the first case.
        const QByteArray runtime = c.runtime ? open.path().toLocal8Bit() : QByteArray();
        auto setRuntime = [&](const QByteArray& value) {
            if (value.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
            else qputenv("XDG_RUNTIME_DIR", value);
        };
        // The running program, in the same session as the second start.
        setRuntime(runtime);
        SingleInstance running;
        const bool listening = running.listen();
        // The variable is changed only around listen() and restored at once, so the rest of this
        // process keeps its own runtime folder.
        setRuntime(ownRuntime);
        ASSERT_TRUE(listening);

        auto start = [&](const QStringList& arguments) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The child gets the case's runtime folder or none. Any QT_LOGGING_RULES inherited
            // from the session is dropped, so such rules cannot hide or reveal the messages.
            env.remove("XDG_RUNTIME_DIR");
            if (!runtime.isEmpty()) env.insert("XDG_RUNTIME_DIR", QString::fromLocal8Bit(runtime));
            env.remove("QT_LOGGING_RULES");
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(TORIMO_BINARY), arguments);
            // The start counts as ended only if the process started within 5 s and then stopped
            // within 15 s.
            const bool ended = p.waitForStarted(5000) &&
                               waitUntil([&] { return p.state() == QProcess::NotRunning; }, 15000);
            if (!ended) p.kill();
            EXPECT_TRUE(ended) << "the second start did not end";
            EXPECT_EQ(p.exitCode(), 0);
            return QString::fromLocal8Bit(p.readAllStandardError());
        };
        const QString quiet = start({"about:blank"});
        const QString verbose = start({"--verbose", "about:blank"});
        // In quiet mode, the text must appear only for the permission warning. With --verbose it
        // must appear in both cases.
        EXPECT_EQ(quiet.contains(QLatin1String(c.text)), c.quietShows) << quiet.toStdString();
        EXPECT_TRUE(verbose.contains(QLatin1String(c.text))) << verbose.toStdString();
    }
}

// Image plugins opened by a start-up thread that has ended still read
// pictures for the windows, by name and by content.
TEST(StartUp, ImagePluginsOpenedOnAnotherThreadServeTheWindows) {
    // The plugins are opened on a thread that has ended before any reader is made on this thread.
    std::thread early(openImagePlugins);
    early.join();
    for (const char* format : {"jpeg", "gif", "png", "svg"}) {
        SCOPED_TRACE(format);
        QByteArray bytes;
        // SVG is given as text, and the GIF as fixed bytes, since Qt has no GIF writer. JPEG and
        // PNG are written from an 8 by 6 red picture.
        if (QByteArray(format) == "svg") {
            bytes = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='6'><rect width='8' height='6'/></svg>";
        } else if (QByteArray(format) != "gif") {
            QImage picture(8, 6, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            ASSERT_TRUE(QImageWriter(&out, format).write(picture));
        } else {
            // The smallest GIF: 1 x 1, one colour.
            bytes = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=");
        }
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        // No format is given, so the reader must recognise the format from the bytes alone; the
        // next line checks the name it recognised.
        QImageReader reader(&in);
        EXPECT_EQ(reader.format(), QByteArray(format));
        const QImage read = reader.read();
        // A null image means the read failed. The reader's error text explains why.
        EXPECT_FALSE(read.isNull()) << reader.errorString().toStdString();
    }
}
