// The source view: the main window's hidden "ソース表示" button and the
// source window, with the real transfer control against the loopback server.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <iconv.h>

#include "fakes.h"
#include "frm_browser.h"
#include "frm_source.h"
#include "gui.h"
#include "program.h"
#include "responder.h"
#include "test_server.h"
#include "twips.h"

namespace {

// Converts UTF-8 text to the given charset with iconv. It returns an empty array when the charset
// is unknown or the conversion fails, and the ASSERT on a non-empty body turns that into a test
// failure.
QByteArray encodeAs(const QString& text, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray in = text.toUtf8();
    // Four bytes of output per input byte plus 16 gives the single iconv call room; if the buffer
    // ran out, iconv would return -1 and the result would be empty.
    QByteArray out(in.size() * 4 + 16, '\0');
    char* src = in.data();
    size_t srcLeft = static_cast<size_t>(in.size());
    char* dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return {};
    // dstLeft is the room iconv did not use, so the buffer size minus dstLeft is the number of
    // bytes written.
    out.truncate(out.size() - static_cast<qsizetype>(dstLeft));
    return out;
}

// A Japanese page whose lines end with `eol`; `head` goes into <head>.
QString japanesePage(const QString& eol, const QString& head = {}) {
    // Every line, the last one included, is followed by eol.
    return QStringList{
        QStringLiteral("<html><head>") + head + QStringLiteral("<title>ソース表示の試験</title></head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<p>日本語のページです。漢字、ひらがな、カタカナ、ﾊﾝｶｸ。</p>"),
        QStringLiteral("<p>表示・予定・能力・ソフト</p>"),
        QStringLiteral("</body></html>"),
    }.join(eol) + eol;
}

// The same page as the window shows it.
QString shownLines(const QString& head = {}) {
    // chopped(1) drops the final "\n", because the window's text has no line end after its last
    // line.
    return japanesePage(QStringLiteral("\n"), head).chopped(1);
}

// Each test gets its own loopback HTTP server and a Program holding the main and source forms.
// Only the page view is faked; the transfer control is real and fetches from the server.
class SourceView : public ::testing::Test {
protected:
    SourceView() {
        // The factory captures this and stores each created view in view, which viewSource drives;
        // it must be set before the main form builds its page view.
        PageView::setFactory([this](QWidget* parent) -> PageView* {
            view = new FakePageView(parent);
            return view;
        });
        server.start();
        program.registerForm(QString::fromLatin1(kMainForm),
                             [](Program& p) -> QWidget* { return new Frm_Browser(p); });
        registerSourceForm(program);
        // dynamic_cast gives nullptr if the main form is not a Frm_Browser.
        browser = dynamic_cast<Frm_Browser*>(program.browser());
    }
    // Clearing the factory keeps later code from calling a lambda that captures this fixture after
    // it is destroyed.
    ~SourceView() override { PageView::setFactory({}); }

    // Body and type are captured by value because the handler is called after this function has
    // returned; the result is the handler's full address.
    QString serve(const std::string& path, const QByteArray& body, const std::string& type) {
        server.server().Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
            res.set_content(body.toStdString(), type);
        });
        return server.qurl(path);
    }

    // Shows the page in the page view and presses the hidden source button.
    QWidget* viewSource(const QString& url, const QString& title) {
        // finishLoad sets the address and title the source button reads, then emits the
        // load-finished signals.
        view->finishLoad(url, title);
        browser->Cmd_Source->click();
        return program.loadedForm(QStringLiteral("Frm_Source"));
    }

    // A missing text box gives a marker string, so the failure message can tell it apart from
    // empty text.
    static QString sourceText(QWidget* form) {
        auto* box = findControl<QPlainTextEdit>(form, QStringLiteral("Txt_Source"));
        return box ? box->toPlainText() : QStringLiteral("<no Txt_Source>");
    }

    ScriptedResponder responder;
    TestHttpServer server;
    Program program;
    FakePageView* view = nullptr;
    Frm_Browser* browser = nullptr;
};

}  // namespace

// The charset comes in turn from nothing, a meta tag, inspection of the bytes and the HTTP header.
// Every case must reuse one source window, titled with the page title followed by "のソースリスト".
TEST_F(SourceView, ShowsOneLinePerSourceLineInThePagesOwnCharset) {
    const QString sjisMeta = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">");
    const QString utf8Meta = QStringLiteral("<meta charset=\"utf-8\">");
    const struct {
        const char* what;
        std::string path;
        QByteArray body;
        std::string type;
        QString expected;
    } cases[] = {
        {"UTF-8, LF, charset from nowhere", "/lf-utf8.html", japanesePage("\n").toUtf8(), "text/html",
         shownLines()},
        {"UTF-8, CR LF, meta tag", "/crlf-utf8.html", japanesePage("\r\n", utf8Meta).toUtf8(), "text/html",
         shownLines(utf8Meta)},
        {"Shift_JIS, CR LF, meta tag", "/crlf-sjis.html", encodeAs(japanesePage("\r\n", sjisMeta), "CP932"),
         "text/html", shownLines(sjisMeta)},
        {"Shift_JIS by inspection, LF", "/lf-sjis.html", encodeAs(japanesePage("\n"), "CP932"), "text/html",
         shownLines()},
        {"EUC-JP from the header, CR", "/cr-euc.html", encodeAs(japanesePage("\r"), "EUC-JP"),
         "text/html; charset=EUC-JP", shownLines()},
        {"underscores stay text", "/underscores.html", "<p>name_____here</p>\r\n_____\r\n<hr>",
         "text/html", "<p>name_____here</p>\n_____\n<hr>"},
    };
    // first holds the window from the first case, and each later case must get the same object.
    QPointer<QWidget> first;
    for (const auto& c : cases) {
        ASSERT_FALSE(c.body.isEmpty()) << c.what;
        const QString url = serve(c.path, c.body, c.type);
        QWidget* form = viewSource(url, QStringLiteral("試験ページ"));
        ASSERT_TRUE(form) << c.what;
        if (!first) first = form;
        EXPECT_EQ(form, first.data()) << c.what << ": one source window, its text replaced";
        EXPECT_TRUE(form->isVisible()) << c.what;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("試験ページのソースリスト")) << c.what;
        EXPECT_EQ(sourceText(form), c.expected) << c.what;
    }
    // After the fetches the busy cursor must be gone and no question may have been asked.
    EXPECT_EQ(browser->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(responder.questions().empty());
}

// After a good fetch, each failure (404, 500, a refused connection) must empty the text instead of
// keeping the previous page.
TEST_F(SourceView, FailedFetchShowsAnEmptyWindow) {
    const QString good = serve("/good.html", "<html>good</html>", "text/html");
    QWidget* form = viewSource(good, QStringLiteral("良"));
    ASSERT_TRUE(form);
    ASSERT_EQ(sourceText(form), QStringLiteral("<html>good</html>"));

    const QString failures[] = {server.qurl("/status/404"), server.qurl("/status/500"),
                                QStringLiteral("http://127.0.0.1:1/unreachable.html")};
    for (const QString& url : failures) {
        form = viewSource(url, QStringLiteral("失敗"));
        ASSERT_TRUE(form) << url.toStdString();
        EXPECT_TRUE(form->isVisible()) << url.toStdString();
        EXPECT_EQ(sourceText(form), QString()) << url.toStdString();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("失敗のソースリスト"));
    }
    EXPECT_TRUE(responder.questions().empty());
}

// Growing the window by (200, 120) must grow the text box and move the close button by the same
// amount, while the box stays at twips(60), twips(30).
TEST_F(SourceView, WindowGrowsWithItsTextAndClosingShowsTheMainWindow) {
    QPointer<QWidget> form = program.showForm(QStringLiteral("Frm_Source"));
    ASSERT_TRUE(form);
    auto* text = findControl<QPlainTextEdit>(form, QStringLiteral("Txt_Source"));
    auto* close = findControl<QPushButton>(form, QStringLiteral("Cmd_Cancel"));
    ASSERT_TRUE(text && close);
    EXPECT_EQ(close->text(), QStringLiteral("閉じる"));

    const QSize textSize = text->size();
    const QPoint closeAt = close->pos();
    const QSize windowSize = form->size();
    form->resize(windowSize + QSize(200, 120));
    QCoreApplication::processEvents();
    EXPECT_EQ(text->size(), textSize + QSize(200, 120));
    EXPECT_EQ(close->pos(), closeAt + QPoint(200, 120));
    EXPECT_EQ(text->pos(), QPoint(twips(60), twips(30)));

    // Too small a window keeps the last usable size of the text box.
    form->resize(20, 20);
    // A 20 x 20 window would leave no room, so the box keeps a positive size.
    QCoreApplication::processEvents();
    EXPECT_GT(text->width(), 0);
    EXPECT_GT(text->height(), 0);

    // The main window is hidden while the source window is shown, and closing the source window
    // shows it again.
    ASSERT_FALSE(browser->isVisible());
    close->click();
    // The form is deleted later from the event loop, so the test waits for the QPointer to clear.
    EXPECT_TRUE(waitUntil([&] { return form.isNull(); }));
    EXPECT_TRUE(browser->isVisible());
}

// The timer closes the main window while the slow fetch is running; the fetch must still complete
// into the source window with all 20 characters.
TEST_F(SourceView, ClosingTheMainWindowDuringTheFetchIsSafe) {
    const QString url = server.qurl("/slow?bytes=20&ms=50");
    view->finishLoad(url, QStringLiteral("遅い"));
    QPointer<Frm_Browser> main = browser;
    QTimer::singleShot(200, browser, [main] {
        if (main) main->close();
    });
    browser->Cmd_Source->click();
    // The window goes once the command has returned to the event loop.
    ASSERT_FALSE(main.isNull());
    // Deletion is deferred, so the QPointer stays set until the DeferredDelete events are
    // delivered here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.isNull());
    QWidget* form = program.loadedForm(QStringLiteral("Frm_Source"));
    ASSERT_TRUE(form);
    EXPECT_EQ(sourceText(form), QStringLiteral("abcdefghijklmnopqrst"));
}
