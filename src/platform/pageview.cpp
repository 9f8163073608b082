/*
 * Supplies the window's page view through a replaceable factory whose default wraps a
 * QWebEngineView and turns its load signals into the control's events. It also sets up the engine:
 * prepareWebEngine registers the home scheme and startup settings, and installHomeSiteHandler
 * serves that scheme from memory and shares the engine's User-Agent and cookies with the transfer
 * session. prepareWebEngine has to run before the application object exists, and
 * installHomeSiteHandler after, because it parents the handler to that object.
 */
#include "pageview.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QResizeEvent>
#include <QUrl>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

#include "homesite.h"
#include "transfer_engine.h"

namespace {

// A function-local static exists on first use whatever the order of static initialisation; it
// stays empty until setFactory, so create builds a WebPageView.
PageView::Factory& pageFactory() {
    static PageView::Factory f;
    return f;
}

// Serves the home site's pages to Chromium.
class HomeSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        QByteArray body;
        QByteArray mime;
        // Addresses the home site does not know fail with UrlNotFound, not an empty page.
        if (!HomeSite::lookup(job->requestUrl().toString(), &body, &mime)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // Parenting the buffer to the job deletes it along with the job; it is opened before reply
        // so the engine can read it.
        auto* buffer = new QBuffer(job);
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        job->reply(mime, buffer);
    }
};

}  // namespace

PageView* PageView::create(QWidget* parent) {
    if (pageFactory()) return pageFactory()(parent);
    return new WebPageView(parent);
}

void PageView::setFactory(Factory factory) { pageFactory() = std::move(factory); }

QString PageView::toUrlText(const QString& address) {
    if (address.isEmpty()) return QStringLiteral("about:blank");
    if (address.startsWith('/')) return QUrl::fromLocalFile(address).toString();
    if (HomeSite::isHomeUrl(address)) return address;
    const QString lower = address.left(8).toLower();
    if (lower.startsWith("http:") || lower.startsWith("https:") || lower.startsWith("ftp:") ||
        lower.startsWith("file:") || lower.startsWith("about:") || lower.startsWith("data:"))
        return address;
    return QUrl::fromUserInput(address).toString();
}

WebPageView::WebPageView(QWidget* parent) : PageView(parent), m_view(new QWebEngineView(this)) {
    m_view->setGeometry(rect());
    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        m_busy = true;
        emit DownloadBegin();
    });
    connect(m_view, &QWebEngineView::loadProgress, this, [this](int percent) { emit ProgressChange(percent); });
    // The success flag is ignored, so NavigateComplete2 and DownloadComplete also follow a failed
    // load.
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool) {
        m_busy = false;
        emit NavigateComplete2(LocationURL());
        emit DownloadComplete();
    });
}

void WebPageView::resizeEvent(QResizeEvent* event) {
    PageView::resizeEvent(event);
    m_view->setGeometry(rect());
}

void WebPageView::Navigate(const QString& address) {
    const QUrl url(toUrlText(address), QUrl::TolerantMode);
    // An address that gives no valid URL is dropped without an event, and m_busy is left as it
    // was.
    if (!url.isValid()) return;
    m_busy = true;
    m_view->setUrl(url);
}

void WebPageView::GoBack() { m_view->back(); }
void WebPageView::GoForward() { m_view->forward(); }
void WebPageView::GoSearch() { Navigate(QString::fromLatin1(HomeSite::kSearchAddress)); }
void WebPageView::Refresh() { m_view->reload(); }

void WebPageView::Stop() {
    m_view->stop();
    // m_busy is cleared at once rather than left for loadFinished.
    m_busy = false;
}

QString WebPageView::LocationURL() const { return m_view->url().toString(); }

QString WebPageView::LocationName() const {
    const QString t = m_view->title();
    return t.isEmpty() ? LocationURL() : t;
}

void prepareWebEngine() {
    // Registration only takes effect before the engine starts.
    QWebEngineUrlScheme scheme(HomeSite::kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);

    // Chromium refuses to start as root with its sandbox on; for every other
    // user the sandbox stays.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Existing flags are kept and the new ones appended; trimmed drops the leading space when none
    // were set.
    if (platform == "offscreen" || platform == "minimal") {
        // No GPU and no reason to phone home when nothing is on screen.
        flags += " --disable-gpu --disable-background-networking --disable-component-update";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
    // Qt WebEngine needs shared OpenGL contexts, set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void installHomeSiteHandler() {
    // The static guard makes repeated calls do nothing; the handler lives as long as the
    // application object.
    static HomeSchemeHandler* handler = nullptr;
    if (handler) return;
    handler = new HomeSchemeHandler(QCoreApplication::instance());
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(HomeSite::kScheme, handler);
    shareSessionWithTransfers();
}

namespace {
QByteArray netscapeLine(const QNetworkCookie& c) {
    // Session cookies get expiry 0; the others get seconds since the epoch.
    const qint64 expires = c.isSessionCookie() ? 0 : c.expirationDate().toSecsSinceEpoch();
    return transfer::cookieLine(c.domain().toUtf8(), c.path().toUtf8(), c.isSecure(), expires, c.name(), c.value(),
                                c.isHttpOnly());
}
}  // namespace

void shareSessionWithTransfers() {
    static bool done = false;
    if (done) return;
    done = true;
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    // One User-Agent: what the page view sends, the scans and downloads send.
    profile->setHttpUserAgent(transfer::defaultUserAgent());
    // The profile's string is read back after setting it, so both sides send the same User-Agent.
    transfer::Session::shared().setUserAgent(profile->httpUserAgent());
    QWebEngineCookieStore* store = profile->cookieStore();
    // Connecting before loadAllCookies lets the stored cookies reach the transfer session through
    // cookieAdded as well.
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, profile, [](const QNetworkCookie& c) {
        transfer::Session::shared().setCookie(netscapeLine(c));
    });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, profile, [](const QNetworkCookie& c) {
        // An empty path is removed as "/".
        transfer::Session::shared().removeCookie(c.domain().toUtf8(), c.path().isEmpty() ? "/" : c.path().toUtf8(),
                                                 c.name());
    });
    store->loadAllCookies();
}
