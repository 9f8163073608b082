#include "inet.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "ftp_session.h"
#include "homesite.h"
#include "textcodec.h"
#include "workfile.h"

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Every transfer shares one connection cache and DNS cache, so the pages and
// files of one host reuse the open connection even though each download runs
// on its own thread.
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { g_shareLocks[data].lock(); }
void unlockShare(CURL*, curl_lock_data data, void*) { g_shareLocks[data].unlock(); }

CURLSH* sharedCache() {
    static CURLSH* share = [] {
        CURLSH* sh = curl_share_init();
        curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return sh;
    }();
    return share;
}

struct Sink {
    QByteArray* body;
    const std::function<bool()>* cancelled;
    const BodySink* out;
    qint64 limit = 0;  // 0: none
    qint64 received = 0;
    bool tooLarge = false;
};

// libcurl hands over the body already decoded (gzip, deflate, brotli), a
// piece at a time as it decodes, so the size limit holds for the decoded
// body before it is ever in memory whole.
size_t onData(char* ptr, size_t size, size_t nmemb, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const auto n = static_cast<qsizetype>(size * nmemb);
    sink->received += n;
    if (sink->limit > 0 && sink->received > sink->limit) {
        sink->tooLarge = true;
        return 0;
    }
    if (*sink->out) return (*sink->out)(ptr, n) ? size * nmemb : 0;
    sink->body->append(ptr, n);
    return size * nmemb;
}

// Hands a body read in one piece to the sink, in slices.
bool feed(const BodySink& sink, const QByteArray& body) {
    constexpr qsizetype kSlice = 1 << 20;
    for (qsizetype at = 0; at < body.size(); at += kSlice)
        if (!sink(body.constData() + at, std::min(kSlice, body.size() - at))) return false;
    return true;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    return (*sink->cancelled && (*sink->cancelled)()) ? 1 : 0;
}

size_t onHeader(char* buffer, size_t size, size_t nitems, void* user) {
    auto* contentType = static_cast<QString*>(user);
    const QByteArray line(buffer, static_cast<qsizetype>(size * nitems));
    if (line.startsWith("HTTP/")) contentType->clear();  // a new response after a redirect
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-type")
        *contentType = QString::fromLatin1(line.mid(colon + 1).trimmed());
    return size * nitems;
}

// "file://path" (two slashes, no host) is the local file "/path";
// "file:///path" is "/path" as well.
QString localPathOf(const QString& url) {
    QString rest = url.mid(5);  // after "file:"
    if (rest.startsWith("//")) rest = rest.mid(2);
    if (rest.startsWith("localhost/", Qt::CaseInsensitive)) rest = rest.mid(9);
    const qsizetype cut = rest.indexOf(QRegularExpression("[?#]"));
    if (cut >= 0) rest.truncate(cut);
    if (!rest.startsWith('/')) rest.prepend('/');
    return QUrl::fromPercentEncoding(rest.toUtf8());
}

FetchResult fail(int code, const QString& reason) {
    FetchResult r;
    r.code = code;
    r.reason = reason;
    return r;
}

}  // namespace

FetchResult fetchUrl(const QString& url, const TransferLimits& limits,
                     const std::function<bool()>& cancelled, const BodySink& sink, BodyUse use) {
    const qint64 maxBytes = bodyLimit(limits, use);
    if (HomeSite::isHomeUrl(url)) {
        FetchResult r;
        QByteArray mime;
        if (!HomeSite::lookup(url, &r.body, &mime)) return fail(404, "Not Found");
        r.ok = true;
        r.httpStatus = 200;
        r.contentType = QString::fromLatin1(mime);
        r.effectiveUrl = url;
        if (sink) {
            const bool written = feed(sink, r.body);
            r.body.clear();
            if (!written) return fail(CURLE_WRITE_ERROR, "Failed writing received data");
        }
        return r;
    }
    if (url.startsWith("file:", Qt::CaseInsensitive)) {
        const QString path = localPathOf(url);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return fail(37, "Couldn't read a file:// file: " + path);
        FetchResult r;
        // Read in pieces, never more than the limit: the path may name a
        // device or a file that keeps growing.
        qint64 total = 0;
        while (!f.atEnd()) {
            const QByteArray piece = f.read(1 << 20);
            if (piece.isEmpty()) {
                if (f.error() != QFileDevice::NoError) return fail(37, "Couldn't read a file:// file: " + path);
                break;
            }
            total += piece.size();
            if (maxBytes > 0 && total > maxBytes) return fail(kTooLargeCode, tooLargeReason(use, maxBytes));
            if (cancelled && cancelled()) return fail(CURLE_ABORTED_BY_CALLBACK, "cancelled");
            if (sink) {
                if (!sink(piece.constData(), piece.size()))
                    return fail(CURLE_WRITE_ERROR, "Failed writing received data");
            } else {
                r.body.append(piece);
            }
        }
        r.ok = true;
        r.effectiveUrl = url;
        return r;
    }
    const QString lower = url.left(8).toLower();
    if (!lower.startsWith("http://") && !lower.startsWith("https://") && !lower.startsWith("ftp://"))
        return fail(CURLE_UNSUPPORTED_PROTOCOL, "Unsupported address: " + url);

    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) return fail(CURLE_FAILED_INIT, "curl could not start");

    FetchResult r;
    const QByteArray encoded = QUrl(url, QUrl::TolerantMode).toEncoded();
    Sink sinkState{&r.body, &cancelled, &sink, maxBytes};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, encoded.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSecs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedTimeSecs);
    const long wholeSecs = wholeTimeLimit(limits, use);
    if (wholeSecs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, wholeSecs);
    // A body announced larger than the limit is refused before it starts.
    if (maxBytes > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0 (X11; Linux x86_64) Torimo/1.0");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sinkState);
    // A streamed body must not start with an error page.
    if (sink) curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r.contentType);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sinkState);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_SHARE, sharedCache());

    const auto started = std::chrono::steady_clock::now();
    const CURLcode rc = curl_easy_perform(curl);
    const auto took = std::chrono::steady_clock::now() - started;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) r.effectiveUrl = QString::fromUtf8(effective);
    curl_easy_cleanup(curl);

    r.httpStatus = status;
    if (rc == CURLE_HTTP_RETURNED_ERROR && status >= 400) {
        r.code = static_cast<int>(status);
        r.reason = QStringLiteral("HTTP %1").arg(status);
        return r;
    }
    if (rc != CURLE_OK) {
        r.body = QByteArray();  // gives the memory back, not just the length
        r.code = rc;
        r.reason = QString::fromUtf8(*errbuf ? errbuf : curl_easy_strerror(rc));
        if (sinkState.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
            r.code = kTooLargeCode;
            r.reason = tooLargeReason(use, maxBytes);
        } else if (rc == CURLE_OPERATION_TIMEDOUT && wholeSecs > 0 &&
                   took >= std::chrono::seconds(wholeSecs) - std::chrono::milliseconds(100)) {
            r.reason = tooSlowReason(wholeSecs);
        }
        return r;
    }
    if (status >= 400) {
        r.body.clear();
        r.code = static_cast<int>(status);
        r.reason = QStringLiteral("HTTP %1").arg(status);
        return r;
    }
    r.ok = true;
    return r;
}

// ---------------------------------------------------------------------------

namespace {
Inet::Factory& inetFactory() {
    static Inet::Factory f;
    return f;
}
}  // namespace

struct Inet::Shared {
    std::atomic<bool> cancel{false};
};

Inet::Inet(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {}

Inet::~Inet() = default;

Inet* Inet::create(QObject* parent) {
    if (inetFactory()) return inetFactory()(parent);
    return new Inet(parent);
}

void Inet::setFactory(Factory factory) { inetFactory() = std::move(factory); }

void Inet::Cancel() { m_shared->cancel = true; }

FetchResult Inet::runBlocking(const QString& url, BodyUse use, const BodySink& sink) {
    // The owner may be destroyed while this caller waits (its window closed).
    QPointer<Inet> self(this);
    ++m_active;
    m_shared->cancel = false;
    auto shared = m_shared;
    const TransferLimits lim = limits;
    std::function<bool()> cancelled = [shared] { return shared->cancel.load(); };

    FetchResult result;
    if (!QCoreApplication::instance()) {
        result = fetchUrl(url, lim, cancelled, sink, use);
    } else {
        // The transfer runs on its own thread; this caller waits in a local
        // event loop so the windows stay alive meanwhile.
        QEventLoop loop;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            result = fetchUrl(url, lim, cancelled, sink, use);
            done = true;
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        while (!done) loop.exec();
        worker.join();
        if (!self) return result;
    }
    if (shared->cancel && !result.ok) {
        result.code = CURLE_ABORTED_BY_CALLBACK;
        result.reason = QStringLiteral("cancelled");
    }
    ResponseCode = result.ok ? 0 : result.code;
    ResponseInfo = result.ok ? QString() : result.reason;
    m_last = result;
    if (--m_active == 0) emit transfersFinished();
    return result;
}

QString Inet::OpenURL(const QString& url) {
    const FetchResult r = runBlocking(url, BodyUse::Page);
    if (!r.ok) return {};
    return decodePage(r.body, r.contentType);
}

QByteArray Inet::OpenURL(const QString& url, int dataType) {
    (void)dataType;
    return runBlocking(url, BodyUse::Memory).body;
}

bool Inet::OpenURLToFile(const QString& url, QIODevice* out) {
    // Only the transfer thread writes to `out` while this caller waits. A
    // file is written past Qt's buffer, so a full disk gives its own reason.
    auto* file = qobject_cast<QFileDevice*>(out);
    QString writeError;
    QPointer<Inet> self(this);  // a window closed meanwhile takes its control along
    const FetchResult r = runBlocking(url, BodyUse::File, [out, file, &writeError](const char* data, qsizetype size) {
        if (file) return writeFully(*file, data, size, &writeError);
        return out->write(data, size) == size;
    });
    if (self && !r.ok && !writeError.isEmpty() && r.code == CURLE_WRITE_ERROR) {
        ResponseInfo = QStringLiteral("書き込みに失敗しました（%1）").arg(writeError);
        m_last.reason = ResponseInfo;
    }
    return r.ok;
}

void Inet::Execute(const QString& operation) {
    if (!m_ftp) m_ftp = std::make_unique<FtpSession>(this);
    m_ftp->execute(operation);
}

QString Inet::GetChunk(int size, int dataType) {
    return m_ftp ? m_ftp->getChunk(size, dataType) : QString();
}

bool Inet::StillExecuting() const { return m_ftp && m_ftp->stillExecuting(); }
