// Page open (toolbar 6) and save (toolbar 7) through the main window, with
// the real transfer control against the loopback server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QTemporaryDir>

#include <iconv.h>

#include <atomic>
#include <optional>

#include "fakes.h"
#include "frm_browser.h"
#include "frm_source.h"
#include "gui.h"
#include "inet.h"
#include "page_rules.h"
#include "program.h"
#include "responder.h"
#include "test_server.h"

namespace {

// Converts text to the named charset with iconv. The output buffer is four times the UTF-8 size
// plus 16 bytes. An unknown charset or an unconvertible character returns an empty array, which
// the save test catches through its non-empty check on the served body.
QByteArray encodeAs(const QString& text, const char* charset) {
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray in = utf8;
    QByteArray out(in.size() * 4 + 16, '\0');
    char* src = in.data();
    size_t srcLeft = static_cast<size_t>(in.size());
    char* dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return {};
    // dstLeft is the part of the buffer iconv did not fill, so cutting it off leaves only the
    // converted bytes.
    out.truncate(out.size() - static_cast<qsizetype>(dstLeft));
    return out;
}

// "<missing>" stands for a file that could not be opened, so tests can state "no file" as an
// expected value.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// The same page is served as CP932, EUC-JP and UTF-8. It holds CRLF line breaks, Japanese text and
// a backslash, so any re-encoding or line-ending change on save would alter the bytes.
const QString kPageText = QStringLiteral(
    "<html><head><title>日本語</title></head>\r\n<body>\r\n"
    "<p>日本語のページです。ソース表示\\円記号</p>\r\n</body></html>");

class PageCommands : public ::testing::Test {
protected:
    // The factory is installed before program.browser() is called, so the FakePageView the window
    // creates is kept in view. Routes are registered before server.start(), and each body is also
    // stored in bodies for comparison.
    PageCommands() {
        PageView::setFactory([this](QWidget* parent) -> PageView* {
            view = new FakePageView(parent);
            return view;
        });
        page("/pages/sjis.html", encodeAs(kPageText, "CP932"), "text/html");
        page("/pages/euc.htm", encodeAs(kPageText, "EUC-JP"), "text/html; charset=EUC-JP");
        page("/pages/utf8.html", kPageText.toUtf8(), "text/html; charset=utf-8");
        page("/pages/dir/", "<html>index</html>\n", "text/html");
        page("/pages/empty.html", "", "text/html");
        page("/pages/big.html", "<html>" + QByteArray(300 * 1024, 'x') + "</html>", "text/html");
        server.start();

        program.registerForm(QString::fromLatin1(kMainForm),
                             [](Program& p) -> QWidget* { return new Frm_Browser(p); });
        registerSourceForm(program);
        browser = dynamic_cast<Frm_Browser*>(program.browser());
    }
    // The factory lambda captures this fixture, so it is cleared before the fixture goes away.
    ~PageCommands() override {
        PageView::setFactory({});
    }

    // Each route counts its hits in requests. The cancel test uses this count to prove nothing was
    // fetched.
    void page(const std::string& path, const QByteArray& body, const std::string& type) {
        bodies.insert(QByteArray::fromStdString(path), body);
        server.server().Get(path, [this, body, type](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content(body.toStdString(), type);
        });
    }

    // The page view finished loading an address: the address box follows it.
    void showPage(const QString& url, const QString& title = QStringLiteral("ページ")) {
        view->finishLoad(url, title);
        ASSERT_EQ(browser->Txt_Address->text(), url);
        ASSERT_TRUE(browser->AddressEdited.isEmpty());
    }

    ScriptedResponder responder;
    TestHttpServer server;
    std::atomic<int> requests{0};
    QHash<QByteArray, QByteArray> bodies;  // what each page route serves
    Program program;
    FakePageView* view = nullptr;
    Frm_Browser* browser = nullptr;
    // QTemporaryDir deletes its folder and everything in it when the fixture is destroyed, so
    // saved files do not outlive the test.
    QTemporaryDir out;
};

}  // namespace

// The proposed name is the last path segment, and it is empty for a directory address such as
// "/pages/dir/". Each save asks exactly two questions: the save dialog, then an exclamation
// message. The file gets the served bytes unchanged with one CRLF added.
TEST_F(PageCommands, SaveWritesTheServedBytesPlusOneCrLf) {
    const struct {
        const char* path;
        const char* proposed;
    } cases[] = {
        {"/pages/sjis.html", "sjis.html"},
        {"/pages/euc.htm", "euc.htm"},
        {"/pages/utf8.html", "utf8.html"},
        {"/pages/dir/", ""},
    };
    ASSERT_NE(browser, nullptr);
    for (const auto& c : cases) {
        showPage(server.qurl(c.path));
        const QByteArray served = bodies.value(QByteArray(c.path));
        ASSERT_FALSE(served.isEmpty());
        const QString target = out.filePath(QStringLiteral("saved_%1.html").arg(QString::fromLatin1(c.proposed)));
        // Clearing before each case makes questions() start at index 0 for that case.
        responder.clear();
        responder.answerFile(target);

        browser->Cmd_Click(7);

        const auto& q = responder.questions();
        ASSERT_EQ(q.size(), 2u) << c.path;
        EXPECT_EQ(q[0].kind, QStringLiteral("save"));
        EXPECT_EQ(q[0].prompt, pageSaveFilter());
        EXPECT_EQ(q[0].defaultText, QString::fromLatin1(c.proposed)) << c.path;
        EXPECT_EQ(q[1].prompt, QStringLiteral("保存が終了しました\r\n画像データは、保存できませんので、「画像の取込」で行ってください。"));
        EXPECT_EQ(q[1].style, vbExclamation);
        EXPECT_EQ(readAll(target), served + "\r\n") << c.path;
    }
    // After all saves the window's cursor must be back to the arrow, so no busy cursor is left
    // behind.
    EXPECT_EQ(browser->cursor().shape(), Qt::ArrowCursor);
}

// With a 64 KB limit the 300 KB body cannot be held in memory, yet the result must be the same
// bytes plus CRLF as in the small-page test.
TEST_F(PageCommands, APageLargerThanTheInMemoryLimitStreamsIntoTheFile) {
    ASSERT_NE(browser, nullptr);
    browser->Inet1->limits.memoryBytes = 64 * 1024;  // the page is 300 KB
    showPage(server.qurl("/pages/big.html"));
    const QString target = out.filePath(QStringLiteral("big.html"));
    responder.answerFile(target);

    browser->Cmd_Click(7);

    const auto& q = responder.questions();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1].prompt, QStringLiteral("保存が終了しました\r\n画像データは、保存できませんので、「画像の取込」で行ってください。"));
    EXPECT_EQ(readAll(target), bodies.value("/pages/big.html") + "\r\n");
}

// Each failure still asks two questions and ends with the "保存が出来ませんでした" message. The target is
// either left missing or left unchanged.
TEST_F(PageCommands, FailedDownloadOrWriteSaysSoAndLeavesNoFile) {
    int deadPort = 0;  // a port nobody listens on any more
    {
        TestHttpServer gone;
        gone.start();
        deadPort = gone.port();
    }
    const QString existing = out.filePath(QStringLiteral("existing.html"));
    QFile keep(existing);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("earlier save");
    keep.close();

    const struct {
        const char* what;
        QString address;
        QString target;
        QByteArray expectedAfter;  // "<missing>" = no file
    } cases[] = {
        {"404", server.qurl("/status/404"), out.filePath(QStringLiteral("a.html")), "<missing>"},
        {"500", server.qurl("/status/500"), out.filePath(QStringLiteral("b.html")), "<missing>"},
        {"empty page", server.qurl("/pages/empty.html"), out.filePath(QStringLiteral("c.html")), "<missing>"},
        {"no server", QStringLiteral("http://127.0.0.1:%1/x.html").arg(deadPort),
         out.filePath(QStringLiteral("d.html")), "<missing>"},
        {"404 over an earlier save", server.qurl("/status/404"), existing, "earlier save"},
        {"unwritable target", server.qurl("/pages/sjis.html"), out.filePath(QStringLiteral("no/such/dir.html")),
         "<missing>"},
    };
    for (const auto& c : cases) {
        showPage(c.address);
        responder.clear();
        responder.answerFile(c.target);
        browser->Cmd_Click(7);
        const auto& q = responder.questions();
        ASSERT_EQ(q.size(), 2u) << c.what;
        EXPECT_EQ(q[1].prompt, QStringLiteral("保存が出来ませんでした")) << c.what;
        EXPECT_EQ(q[1].style, vbExclamation) << c.what;
        EXPECT_EQ(readAll(c.target), c.expectedAfter) << c.what;
    }
    // Only the file that existed beforehand remains in the folder, so no failed save left a
    // partial file behind.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("existing.html")});
}

// The timer closes the window about 200 ms into a slow transfer. The file must still hold all 20
// bytes, "a" to "t", plus CRLF. The window is only deleted once deferred deletes are processed, so
// it still exists right after the save and is gone after sendPostedEvents.
TEST_F(PageCommands, ClosingTheMainWindowDuringASaveIsSafe) {
    showPage(server.qurl("/slow?bytes=20&ms=50"));
    const QString target = out.filePath(QStringLiteral("slow.html"));
    responder.answerFile(target);
    QPointer<Frm_Browser> main = browser;
    QTimer::singleShot(200, browser, [main] {
        if (main) main->close();
    });
    browser->Cmd_Click(7);
    EXPECT_EQ(readAll(target), QByteArray("abcdefghijklmnopqrst\r\n"));
    ASSERT_FALSE(main.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.isNull());
}

// With no scripted answer the save dialog is cancelled. Only that one question is asked, and the
// request count does not change.
TEST_F(PageCommands, CancelledSaveFetchesNothing) {
    showPage(server.qurl("/pages/sjis.html"));
    const int before = requests;
    browser->Cmd_Click(7);  // nothing scripted: the dialog is cancelled
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("save"));
    EXPECT_EQ(requests.load(), before);
}

// A cancelled open dialog leaves the view untouched and on the page it showed. An answered one
// makes the view navigate to the chosen local path, with no other calls.
TEST_F(PageCommands, OpenShowsTheChosenFileAndCancelChangesNothing) {
    const QString local = out.filePath(QStringLiteral("local.html"));
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><title>local</title></html>");
    f.close();
    showPage(server.qurl("/pages/utf8.html"));
    view->calls.clear();

    browser->Cmd_Click(6);  // cancelled
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("open"));
    EXPECT_EQ(responder.questions()[0].prompt, pageOpenFilter());
    EXPECT_TRUE(view->calls.isEmpty()) << view->calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(view->LocationURL(), server.qurl("/pages/utf8.html"));

    responder.answerFile(local);
    browser->Cmd_Click(6);
    EXPECT_EQ(view->calls, QStringList{QStringLiteral("Navigate:") + local});
}

// The open dialog's default is the full path chosen in the save just before it, so both dialogs
// share the last chosen name.
TEST_F(PageCommands, DialogsRememberTheLastChosenName) {
    const QString saved = out.filePath(QStringLiteral("remember.html"));
    showPage(server.qurl("/pages/sjis.html"));
    responder.answerFile(saved);
    browser->Cmd_Click(7);
    browser->Cmd_Click(6);  // cancelled
    ASSERT_EQ(responder.questions().size(), 3u);
    EXPECT_EQ(responder.questions()[2].kind, QStringLiteral("open"));
    EXPECT_EQ(responder.questions()[2].defaultText, saved);
}

namespace {

// A transfer control holding an unread response of three chunks.
class PendingResponseInet : public Inet {
public:
    using Inet::Inet;
    // The browser must ask for 1024-byte chunks of data type 0. Queued strings are returned in
    // order, then an empty string once the queue is empty.
    QString GetChunk(int size, int dataType) override {
        EXPECT_EQ(size, 1024);
        EXPECT_EQ(dataType, 0);
        ++calls;
        return pending.isEmpty() ? QString() : pending.takeFirst();
    }
    QStringList pending{QStringLiteral("HTTP/1.0 200"), QStringLiteral("body")};
    int calls = 0;
};

}  // namespace

// The Inet factory is set before the window is built, so the window's transfer control is the
// PendingResponseInet kept in inet.
TEST(PageStateEvent, OnlyACompletedResponseIsDrained) {
    FakeFactories fakes;
    PendingResponseInet* inet = nullptr;
    Inet::setFactory([&inet](QObject* parent) -> Inet* { return inet = new PendingResponseInet(parent); });
    Program program;
    program.registerForm(QString::fromLatin1(kMainForm),
                         [](Program& p) -> QWidget* { return new Frm_Browser(p); });
    auto* browser = dynamic_cast<Frm_Browser*>(program.browser());
    ASSERT_TRUE(browser && inet);

    // States 1, 4, 8 and 11 must not read anything from the response.
    for (int state : {1, 4, 8, 11}) emit inet->StateChanged(state);
    EXPECT_EQ(inet->calls, 0);
    EXPECT_EQ(inet->pending.size(), 2);

    // State 12 reads chunks until an empty one arrives. That is one call per queued string plus
    // the final empty call, three in all.
    emit inet->StateChanged(12);
    EXPECT_EQ(inet->calls, 3);  // two chunks, then the empty one that ends it
    EXPECT_TRUE(inet->pending.isEmpty());
}
