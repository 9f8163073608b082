/*
 * Runs downloads for a caller that drives it with step(). add() files each request as a Job:
 * home-site and file: addresses are read at once, other schemes than http, https and ftp are
 * refused, and the rest wait in a queue. step() hands due jobs to a libcurl multi handle up to a
 * cap, lets libcurl move them on, and completes finished ones through their done callbacks. The
 * static header, write and progress callbacks fill each job's Result as bytes arrive.
 * finishFromCurl then chooses among success, an HTTP error, a delayed retry for 429 or 503, a size
 * limit, a sink failure and a fresh whole-file try. Session keeps a user agent and Netscape cookie
 * lines behind a mutex, and each new easy handle loads them into the engine's shared cookie jar.
 */
#include "transfer_engine.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>

#include "ca_store.h"
#include "homesite.h"

namespace transfer {

namespace {

// libcurl hands the body over in pieces of this size at most. Its default
// (16 KB) means four times the calls and reads of curl's own tool for a
// large file.
constexpr long kReceiveBufferBytes = 256 * 1024;

// Downloads handed to libcurl at once. libcurl itself keeps to the
// connection limits; handing it a few more than it may run lets it fill a
// free connection to another host at once, while every further download
// waits here without holding anything open.
constexpr long kAttachedPerConnection = 2;

using Clock = std::chrono::steady_clock;

// A function-local static runs curl_global_init at most once per process, even when engines are
// made on several threads; its result is not looked at again.
void globalInit() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
}

// "file://path" (two slashes, no host) is the local file "/path";
// "file:///path" is "/path" as well.
QString localPathOf(const QString& url) {
    QString rest = url.mid(5);  // after "file:"
    if (rest.startsWith(QLatin1String("//"))) rest = rest.mid(2);
    // mid(9) keeps the slash after "localhost", so "localhost/tmp/x" becomes "/tmp/x".
    if (rest.startsWith(QLatin1String("localhost/"), Qt::CaseInsensitive)) rest = rest.mid(9);
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    // The query or fragment is cut before percent-decoding, so an encoded "%3F" stays part of the
    // file name.
    const qsizetype cut = rest.indexOf(queryOrFragment);
    if (cut >= 0) rest.truncate(cut);
    // A bare "file:foo" gives "foo", which becomes "/foo".
    if (!rest.startsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));
    return QUrl::fromPercentEncoding(rest.toUtf8());
}

// The identity of a Netscape cookie line (domain, subdomain flag, path, secure, expiry, name,
// value): lowercased domain without the "#HttpOnly_" prefix, path and name. Example:
// "#HttpOnly_.Example.com\tTRUE\t/\tFALSE\t0\tsid\tabc" gives ".example.com\t/\tsid". A line with
// fewer than seven fields is its own key.
QByteArray cookieKey(const QByteArray& line) {
    const QList<QByteArray> f = line.split('\t');
    if (f.size() < 7) return line;
    QByteArray domain = f[0];
    if (domain.startsWith("#HttpOnly_")) domain = domain.mid(10);
    return domain.toLower() + '\t' + f[2] + '\t' + f[5];
}

}  // namespace

QString defaultUserAgent() {
    // The string the page view presents as well, so that a site sees one
    // browser whether the page, the scan or a download asks.
    return QStringLiteral(
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/102.0.5005.177 Safari/537.36 Torimo/1.0");
}

// Returns -1 for an empty or unreadable value. Otherwise it returns a wait in seconds, never above
// 86400. Example: "120" gives 120 and "100000" gives 86400. A negative number gives -1.
int retryAfterSeconds(const QByteArray& valueIn, qint64 nowUtcSecs) {
    const QByteArray value = valueIn.trimmed();
    if (value.isEmpty()) return -1;
    bool isNumber = false;
    const qint64 secs = value.toLongLong(&isNumber);
    // Only a whole number counts here: "1.5" fails this test, then fails the date format below,
    // and gives -1.
    if (isNumber) return secs < 0 ? -1 : int(std::min<qint64>(secs, 24 * 3600));
    // An HTTP date: "Fri, 02 Jan 2026 03:04:15 GMT".
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid()) return -1;
    // The quoted 'GMT' in the format is only literal text, so the time is marked UTC afterwards. A
    // date already past clamps to 0, which means retry now.
    when.setTimeSpec(Qt::UTC);
    const qint64 wait = when.toSecsSinceEpoch() - nowUtcSecs;
    return int(std::clamp<qint64>(wait, 0, 24 * 3600));
}

// Builds a line in the tab-separated Netscape format that setCookie and libcurl's COOKIELIST read.
// The subdomain flag is TRUE exactly when the domain starts with '.'. An empty path becomes "/". A
// negative expiry becomes 0.
QByteArray cookieLine(const QByteArray& domain, const QByteArray& path, bool secure, qint64 expiresUtcSecs,
                      const QByteArray& name, const QByteArray& value, bool httpOnly) {
    // Tabs and line breaks would split the line into other fields.
    const auto clean = [](QByteArray s) {
        s.replace('\t', ' ');
        s.replace('\n', ' ');
        s.replace('\r', ' ');
        return s;
    };
    // The prefix comes before the domain field, where cookieKey strips it again.
    QByteArray line = httpOnly ? "#HttpOnly_" : "";
    line += clean(domain) + '\t' + (domain.startsWith('.') ? "TRUE" : "FALSE") + '\t' +
            clean(path.isEmpty() ? QByteArray("/") : path) + '\t' + (secure ? "TRUE" : "FALSE") + '\t' +
            QByteArray::number(std::max<qint64>(0, expiresUtcSecs)) + '\t' + clean(name) + '\t' + clean(value);
    return line;
}

// ---------------------------------------------------------------------------

Session& Session::shared() {
    // A function-local static: one session for the whole process, built on first use.
    static Session session;
    return session;
}

QString Session::userAgent() const {
    std::lock_guard lock(m_mutex);
    // An empty user agent means the default, so setUserAgent("") goes back to it.
    return m_userAgent.isEmpty() ? defaultUserAgent() : m_userAgent;
}

void Session::setUserAgent(const QString& userAgent) {
    std::lock_guard lock(m_mutex);
    m_userAgent = userAgent;
}

void Session::setCookie(const QByteArray& netscapeLine) {
    const QByteArray line = netscapeLine.trimmed();
    // Lines with fewer than seven tab-separated fields are dropped without any error.
    if (line.split('\t').size() < 7) return;
    const QByteArray key = cookieKey(line);
    std::lock_guard lock(m_mutex);
    // A line with the same domain, path and name replaces the old one in place, so the newest
    // value wins and the list keeps its order.
    for (QByteArray& old : m_cookies) {
        if (cookieKey(old) == key) {
            old = line;
            return;
        }
    }
    m_cookies << line;
}

void Session::removeCookie(const QByteArray& domain, const QByteArray& path, const QByteArray& name) {
    // Both spellings of the domain are removed. Example: "example.com" matches lines keyed
    // "example.com" and ".example.com". Path and name must match exactly.
    const QByteArray key = domain.toLower() + '\t' + path + '\t' + name;
    const QByteArray dotted = (domain.startsWith('.') ? domain.mid(1) : '.' + domain).toLower() + '\t' + path +
                              '\t' + name;
    std::lock_guard lock(m_mutex);
    m_cookies.removeIf([&](const QByteArray& line) {
        const QByteArray k = cookieKey(line);
        return k == key || k == dotted;
    });
}

void Session::clearCookies() {
    std::lock_guard lock(m_mutex);
    m_cookies.clear();
}

// Adds to the cookies already held rather than replacing them. It is false only when the file
// cannot be opened; bad lines are skipped one by one.
bool Session::loadCookieFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        // "#HttpOnly_" lines are cookies; other "#" lines are comments.
        if (line.isEmpty() || (line.startsWith('#') && !line.startsWith("#HttpOnly_"))) continue;
        setCookie(line);
    }
    return true;
}

QList<QByteArray> Session::cookieLines() const {
    std::lock_guard lock(m_mutex);
    // A copy taken under the lock, so the caller can walk it without holding the mutex.
    return m_cookies;
}

// ---------------------------------------------------------------------------

struct Engine::Impl {
    // One per add(), owned by the jobs map until complete() takes it out. Its address is libcurl's
    // callback data and CURLINFO_PRIVATE value; the unique_ptr keeps that address fixed while the
    // map changes.
    struct Job {
        Id id = 0;
        Request request;
        Done done;
        // A fresh handle for each try (see attach); it is kept after detach so finishFromCurl can
        // still read its info.
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        Result result;
        // libcurl writes its error text here; attach empties it before each try.
        char errbuf[CURL_ERROR_SIZE] = {0};
        bool attached = false;
        bool cancelled = false;
        bool bodyStarted = false;  // the current response has reached the sink
        bool delivered = false;    // some response has reached the sink
        bool sinkFailed = false;
        bool tooLarge = false;     // the body passed its size limit
        Clock::time_point started{};  // when the current try was handed to libcurl
        bool startOver = false;    // the range came back wrong: ask for the whole file
        bool encoded = false;      // compressed on the wire: Content-Length is not the file's
        bool rangeTold = false;    // the response named its range (Content-Range)
        // The raw Retry-After value of the latest response, read by retryLater.
        QByteArray retryAfter;
        // The sum of all retry waits so far; retryLater keeps it within RetryPolicy::kMaxWaitSecs.
        int waitedSecs = 0;
        // step hands the job to libcurl only once this time has passed.
        Clock::time_point due{};
        // The callbacks are static and reach the engine's limits and byte counter through this.
        Impl* owner = nullptr;
    };

    TransferLimits limits;
    Session* session = nullptr;
    // Also sets how many handles step attaches at once: this times kAttachedPerConnection.
    long maxConnections = ConnectionLimits::kTotal;
    CURLM* multi = nullptr;
    // Shares cookies, DNS answers and TLS sessions among all of this engine's handles.
    CURLSH* share = nullptr;
    Id nextId = 1;
    std::map<Id, std::unique_ptr<Job>> jobs;
    std::deque<Id> waiting;  // not yet handed to libcurl, in the order added
    std::vector<Id> finished;  // ended without libcurl (file, home site, cancelled)
    // The handles now in the multi handle; only attach and detach change it.
    long attached = 0;
    // Body bytes taken in by every job, local reads included. They are counted before a sink sees
    // them.
    qint64 bytes = 0;

    static size_t onHeader(char* buffer, size_t size, size_t nitems, void* user);
    static size_t onWrite(char* data, size_t size, size_t count, void* user);
    static int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);

    void setUp(Job& job);
    void attach(Job& job);
    void detach(Job& job);
    void complete(Id id);
    void finishFromCurl(Job& job, CURLcode rc);
    bool retryLater(Job& job);
    void runLocal(Job& job);
};

// libcurl calls this once per header line, status line included, for each response in a redirect
// chain. Returning n lets the transfer go on.
size_t Engine::Impl::onHeader(char* buffer, size_t size, size_t nitems, void* user) {
    auto* job = static_cast<Job*>(user);
    const size_t n = size * nitems;
    const QByteArray line = QByteArray(buffer, qsizetype(n)).trimmed();
    Result& r = job->result;
    // Each status line starts a new response, so the fields read from the previous response's
    // headers are reset here; received is reset only per try, in attach.
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect or a 100 Continue): forget the last one's.
        r.contentType.clear();
        r.etag.clear();
        r.lastModified.clear();
        r.totalSize = -1;
        r.acceptsRanges = false;
        job->retryAfter.clear();
        job->encoded = false;
        job->rangeTold = false;
        const QList<QByteArray> parts = line.split(' ');
        // Example: "HTTP/1.1 404 Not Found" and "HTTP/2 404" both give 404 from the second
        // space-separated part.
        r.httpStatus = parts.size() > 1 ? parts[1].toLong() : 0;
        return n;
    }
    const qsizetype colon = line.indexOf(':');
    // Skips the blank line that ends the headers and any line without a name before its colon.
    if (colon <= 0) return n;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-type") {
        r.contentType = QString::fromLatin1(value);
    } else if (name == "etag") {
        r.etag = value;
    } else if (name == "last-modified") {
        r.lastModified = value;
    } else if (name == "accept-ranges") {
        // "Accept-Ranges: bytes" sets it; "none" clears it.
        r.acceptsRanges = value.toLower().contains("bytes");
    } else if (name == "content-encoding") {
        job->encoded = !value.isEmpty() && value.toLower() != "identity";
        // With a compressed 200, a length already taken from Content-Length counts wire bytes and
        // is dropped. A 206 keeps its Content-Range total.
        if (job->encoded && r.httpStatus == 200) r.totalSize = -1;
    } else if (name == "retry-after") {
        job->retryAfter = value;
    } else if (name == "content-range") {
        // "bytes 100-199/1000": the whole file's length follows the slash.
        job->rangeTold = true;
        const qsizetype slash = value.lastIndexOf('/');
        bool ok = false;
        const qint64 total = slash >= 0 ? value.mid(slash + 1).toLongLong(&ok) : -1;
        if (ok) r.totalSize = total;
        const qsizetype space = value.indexOf(' ');
        const qsizetype dash = value.indexOf('-');
        if (space > 0 && dash > space) {
            const qint64 first = value.mid(space + 1, dash - space - 1).toLongLong(&ok);
            // A firstBytes request sends "0-...", and its resumeFrom of 0 matches a first byte of
            // 0.
            if (!ok || first != job->request.resumeFrom) job->startOver = true;
        }
    } else if (name == "content-length" && r.totalSize < 0 && r.httpStatus == 200 && !job->encoded) {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        if (ok) r.totalSize = length;
    }
    return n;
}

// Returning less than n makes libcurl stop the transfer with a write error. The flags set before
// each such return tell finishFromCurl which case it was.
size_t Engine::Impl::onWrite(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    const size_t n = size * count;
    Result& r = job->result;
    // The first piece of each try's body decides whether this response may be used at all.
    if (!job->bodyStarted) {
        job->bodyStarted = true;
        const Request& req = job->request;
        r.partial = r.httpStatus == 206;
        if (r.partial) {
            // A range of another version of the file, or of another length,
            // would splice two files together.
            if ((req.resumeFrom <= 0 && req.firstBytes <= 0) || !job->rangeTold) job->startOver = true;
            // When an If-Range validator was sent, the response's ETag or Last-Modified must still
            // equal it.
            if (!req.ifRange.isEmpty() && req.ifRange != r.etag && req.ifRange != r.lastModified)
                job->startOver = true;
            if (job->startOver) return 0;
        }
        // A whole-file answer after the caller already holds bytes (an earlier try, or a resume)
        // needs restart() to drop them first. If restart is set and returns false, the try ends as
        // a sink failure.
        if ((job->delivered || req.resumeFrom > 0) && !r.partial && req.restart && !req.restart()) {
            job->sinkFailed = true;
            return 0;
        }
        job->delivered = true;
        if (req.progress) {
            // The length is known before the first bytes: libcurl may hand
            // over many pieces before its own progress call.
            curl_off_t length = -1;
            // libcurl gives -1 when no length was announced; the caller then sees 0 as the total.
            curl_easy_getinfo(job->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            req.progress(0, length > 0 ? qint64(length) : 0);
        }
    }
    // Counted before the limit test, so received can end one piece above the limit.
    r.received += qint64(n);
    // libcurl hands the body over decoded (gzip, deflate, brotli) a piece at
    // a time, so the limit holds for the decoded body before it is whole.
    const qint64 limit = bodyLimit(job->owner->limits, job->request.use);
    if (limit > 0 && r.received > limit) {
        job->tooLarge = true;
        return 0;
    }
    job->owner->bytes += qint64(n);
    if (job->request.sink) {
        if (!job->request.sink(data, qsizetype(n))) {
            job->sinkFailed = true;
            return 0;
        }
    } else {
        // With no sink, the whole body collects in memory in the Result.
        r.body.append(data, qsizetype(n));
    }
    return n;
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. Progress is reported only
// once a body has reached the sink, so the headers of redirects report nothing.
int Engine::Impl::onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* job = static_cast<Job*>(user);
    if (job->cancelled) return 1;
    if (job->request.progress && job->bodyStarted) job->request.progress(qint64(now), qint64(total));
    return 0;
}

// Sets every option anew on each try's fresh handle. String options are copied by libcurl, so the
// local byte arrays may go out of scope; the header list is not copied and lives in the job.
void Engine::Impl::setUp(Job& job) {
    CURL* c = job.easy;
    const Request& req = job.request;
    const QByteArray url = QUrl(req.url, QUrl::TolerantMode).toEncoded();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());  // copied by libcurl
    // The same list holds for redirects on the next line, so a redirect cannot lead to file: or
    // any other scheme.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    // No signals from libcurl, whose timeouts would otherwise use them; needed when engines run on
    // worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSecs);
    applyCaSettings(c);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedTimeSecs);
    // Pages and listings have an overall time limit on top of the low-speed
    // one; a body announced larger than its limit is refused before it starts.
    const long wholeSecs = wholeTimeLimit(limits, req.use);
    if (wholeSecs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, wholeSecs);
    const qint64 maxBytes = bodyLimit(limits, req.use);
    if (maxBytes > 0) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    // An empty string asks for every encoding libcurl supports; onWrite then receives decoded
    // bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    // An error page never reaches the sink; its headers (Retry-After) still arrive.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    const QByteArray agent = session ? session->userAgent().toUtf8() : defaultUserAgent().toUtf8();
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    if (!req.referer.isEmpty()) {
        const QByteArray referer = QUrl(req.referer, QUrl::TolerantMode).toEncoded();
        curl_easy_setopt(c, CURLOPT_REFERER, referer.constData());
    }
    // Example: firstBytes 1024 sends "Range: 0-1023". Ignored when resuming.
    if (req.firstBytes > 0 && req.resumeFrom <= 0) {
        const QByteArray range = "0-" + QByteArray::number(req.firstBytes - 1);
        curl_easy_setopt(c, CURLOPT_RANGE, range.constData());
    }
    if (req.resumeFrom > 0) {
        // A plain Range header: libcurl's own resume refuses a whole-file
        // answer, which we take as "start over".
        const QByteArray range = QByteArray::number(req.resumeFrom) + '-';
        curl_easy_setopt(c, CURLOPT_RANGE, range.constData());
        if (!req.ifRange.isEmpty()) {
            // The list belongs to the job and is freed by the next attach or by complete.
            job.headers = curl_slist_append(job.headers, ("If-Range: " + req.ifRange).constData());
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, job.headers);
        }
    }
    // Cookies: the engine's jar (shared by its downloads) starts from the session's.
    curl_easy_setopt(c, CURLOPT_SHARE, share);
    // An empty file name turns on libcurl's cookie engine without reading a file.
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    if (session)
        for (const QByteArray& line : session->cookieLines()) curl_easy_setopt(c, CURLOPT_COOKIELIST, line.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, job.errbuf);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &job);
    // Lets step find the Job again from the handle named in a finished message.
    curl_easy_setopt(c, CURLOPT_PRIVATE, &job);
}

// Starts one try: new handle, per-try flags reset, tries counted, handle added to the multi
// handle. If no handle can be made, the job is queued to complete with CURLE_FAILED_INIT on the
// next step.
void Engine::Impl::attach(Job& job) {
    // Every try gets a handle of its own: connections stay in the multi
    // handle's pool either way, and libcurl (7.88) loses the cookie-file
    // list of a handle that is reset after it was set.
    if (job.easy) curl_easy_cleanup(job.easy);
    job.easy = curl_easy_init();
    if (!job.easy) {
        job.result.code = CURLE_FAILED_INIT;
        job.result.reason = QStringLiteral("curl could not start");
        finished.push_back(job.id);
        return;
    }
    if (job.headers) {
        curl_slist_free_all(job.headers);
        job.headers = nullptr;
    }
    job.bodyStarted = false;
    job.startOver = false;
    job.tooLarge = false;
    job.started = Clock::now();
    job.errbuf[0] = 0;
    job.result.received = 0;
    job.result.partial = false;
    // Counts every attach; finishFromCurl takes one back when a try is repeated for a wrong range.
    ++job.result.tries;
    setUp(job);
    curl_multi_add_handle(multi, job.easy);
    job.attached = true;
    ++attached;
}

// Safe to call twice: the flag stops a second removal and keeps attached right. The easy handle
// itself is kept.
void Engine::Impl::detach(Job& job) {
    if (!job.attached) return;
    curl_multi_remove_handle(multi, job.easy);
    job.attached = false;
    --attached;
}

// The job leaves the map before done runs, so done may add new jobs or cancel this id without
// effect. A cancel overrides whatever result the job had reached.
void Engine::Impl::complete(Id id) {
    auto it = jobs.find(id);
    if (it == jobs.end()) return;
    std::unique_ptr<Job> job = std::move(it->second);
    jobs.erase(it);
    detach(*job);
    if (job->easy) curl_easy_cleanup(job->easy);
    if (job->headers) curl_slist_free_all(job->headers);
    job->easy = nullptr;
    job->headers = nullptr;
    if (job->cancelled) {
        job->result.ok = false;
        job->result.cancelled = true;
        job->result.body.clear();
        job->result.code = CURLE_ABORTED_BY_CALLBACK;
        job->result.reason = QStringLiteral("cancelled");
    }
    // The Job, and the Result passed by reference, are destroyed when done returns.
    if (job->done) job->done(job->id, job->result);
}

// Only 429 and 503 are retried, and only while tries and total waiting stay within RetryPolicy.
// With no usable Retry-After, the wait grows with the tries: the third try waits 3 ×
// kDefaultWaitSecs.
bool Engine::Impl::retryLater(Job& job) {
    const long status = job.result.httpStatus;
    if (status != 429 && status != 503) return false;
    if (job.result.tries >= RetryPolicy::kMaxTries) return false;
    int wait = retryAfterSeconds(job.retryAfter, QDateTime::currentSecsSinceEpoch());
    if (wait < 0) wait = RetryPolicy::kDefaultWaitSecs * job.result.tries;
    if (job.waitedSecs + wait > RetryPolicy::kMaxWaitSecs) return false;
    job.waitedSecs += wait;
    job.due = Clock::now() + std::chrono::seconds(wait);
    waiting.push_back(job.id);
    return true;
}

// Order matters: a cancel wins over everything, then a wrong range, then the HTTP status, the size
// limit, a sink failure and libcurl's own code.
void Engine::Impl::finishFromCurl(Job& job, CURLcode rc) {
    detach(job);
    Result& r = job.result;
    if (job.cancelled) {
        complete(job.id);
        return;
    }
    if (job.startOver) {
        // The server's range does not continue our bytes: fetch the whole
        // file, after the caller has dropped the bytes it had.
        const bool hadBytes = job.delivered || job.request.resumeFrom > 0;
        job.request.resumeFrom = 0;
        job.request.ifRange.clear();
        job.request.firstBytes = 0;
        job.startOver = false;
        if (hadBytes && job.request.restart && !job.request.restart()) {
            job.sinkFailed = true;
        } else {
            // attach will count this try again, so the count is taken back here.
            --r.tries;  // not the server's refusal: no try of the retry budget
            job.due = Clock::now();
            // Put at the front, the repeat runs before jobs that waited longer.
            waiting.push_front(job.id);
            return;
        }
    }
    long status = 0;
    curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
    // 0 means no response arrived; the status read from the headers then stays.
    if (status) r.httpStatus = status;
    char* effective = nullptr;
    curl_easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) r.effectiveUrl = QString::fromUtf8(effective);

    // FAILONERROR turns a status of 400 or more into CURLE_HTTP_RETURNED_ERROR. A status of 400 or
    // more with CURLE_OK is treated the same way.
    if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && r.httpStatus >= 400)) {
        if (retryLater(job)) return;
        r.body.clear();
        r.code = int(r.httpStatus);
        r.reason = QStringLiteral("HTTP %1").arg(r.httpStatus);
    } else if (job.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        r.body = QByteArray();  // gives the memory back, not just the length
        r.code = kTooLargeCode;
        r.reason = tooLargeReason(job.request.use, bodyLimit(limits, job.request.use));
    } else if (job.sinkFailed) {
        r.code = CURLE_WRITE_ERROR;
        r.reason = QStringLiteral("Failed writing received data");
    } else if (rc != CURLE_OK) {
        r.body = QByteArray();
        r.code = int(rc);
        r.reason = QString::fromUtf8(job.errbuf[0] ? job.errbuf : curl_easy_strerror(rc));
        const long wholeSecs = wholeTimeLimit(limits, job.request.use);
        // CURLE_OPERATION_TIMEDOUT also comes from the connect and low-speed limits. Only a try
        // that ran for the whole limit, give or take 100 ms, gets the too-slow message.
        if (rc == CURLE_OPERATION_TIMEDOUT && wholeSecs > 0 &&
            Clock::now() - job.started >= std::chrono::seconds(wholeSecs) - std::chrono::milliseconds(100))
            r.reason = tooSlowReason(wholeSecs);
    } else {
        r.ok = true;
        // A complete body whose size was never announced takes its received count as its total.
        if (r.totalSize < 0 && !r.partial) r.totalSize = r.received;
    }
    complete(job.id);
}

// The result is filled at once, but done runs only on the next step, through finished, just as for
// libcurl downloads.
void Engine::Impl::runLocal(Job& job) {
    // The home site and local files need no connection: read at once.
    Result& r = job.result;
    r.tries = 1;
    r.effectiveUrl = job.request.url;
    QByteArray body;
    const QString& url = job.request.url;
    if (HomeSite::isHomeUrl(url)) {
        QByteArray mime;
        // A home-site address that lookup does not know answers like an HTTP 404.
        if (!HomeSite::lookup(url, &body, &mime)) {
            r.code = 404;
            r.httpStatus = 404;
            r.reason = QStringLiteral("Not Found");
            finished.push_back(job.id);
            return;
        }
        r.httpStatus = 200;
        r.contentType = QString::fromLatin1(mime);
    } else {
        const QString path = localPathOf(url);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            r.code = CURLE_READ_ERROR;
            r.reason = QStringLiteral("Couldn't read a file:// file: ") + path;
            finished.push_back(job.id);
            return;
        }
        // Read in slices, never past the limit: the path may name a device
        // or a file that keeps growing, and a large file never sits in
        // memory whole when it goes to a sink.
        const qint64 limit = bodyLimit(limits, job.request.use);
        while (!f.atEnd()) {
            // One mebibyte per read keeps memory bounded when the bytes go to a sink.
            const QByteArray piece = f.read(1 << 20);
            if (piece.isEmpty()) {
                // An empty read with no error is the end, even where atEnd had not said so.
                if (f.error() == QFileDevice::NoError) break;
                r.code = CURLE_READ_ERROR;
                r.reason = QStringLiteral("Couldn't read a file:// file: ") + path;
                finished.push_back(job.id);
                return;
            }
            r.received += piece.size();
            // The limit is tested before the piece is counted or handed on, so no byte past the
            // limit reaches the sink.
            if (limit > 0 && r.received > limit) {
                r.body = QByteArray();
                r.code = kTooLargeCode;
                r.reason = tooLargeReason(job.request.use, limit);
                finished.push_back(job.id);
                return;
            }
            bytes += piece.size();
            if (!job.request.sink) {
                r.body.append(piece);
            } else if (!job.request.sink(piece.constData(), piece.size())) {
                r.code = CURLE_WRITE_ERROR;
                r.reason = QStringLiteral("Failed writing received data");
                finished.push_back(job.id);
                return;
            }
        }
        r.ok = true;
        r.totalSize = r.received;
        finished.push_back(job.id);
        return;
    }
    r.received = body.size();
    r.totalSize = body.size();
    bytes += body.size();
    if (job.request.sink) {
        constexpr qsizetype kSlice = 1 << 20;
        // Example: a 2.5 MiB body reaches the sink as 1 MiB, 1 MiB and 0.5 MiB.
        for (qsizetype at = 0; at < body.size(); at += kSlice) {
            if (!job.request.sink(body.constData() + at, std::min(kSlice, body.size() - at))) {
                r.code = CURLE_WRITE_ERROR;
                r.reason = QStringLiteral("Failed writing received data");
                finished.push_back(job.id);
                return;
            }
        }
    } else {
        r.body = body;
    }
    r.ok = true;
    finished.push_back(job.id);
}

// ---------------------------------------------------------------------------

namespace {
// Atomic, so any thread may read or set the per-host limit.
std::atomic<long> g_perHost{ConnectionLimits::kPerHost};
}

long ConnectionLimits::perHost() { return g_perHost.load(); }

// Example: 0 becomes 1 and anything above kTotal becomes kTotal.
void ConnectionLimits::setPerHost(long n) { g_perHost = std::clamp(n, 1L, kTotal); }

// maxConnections is raised to at least 1 and then sets the total connections, the idle connection
// cache and step's attach cap. maxPerHost is raised to at least 1 as well.
Engine::Engine(const TransferLimits& limits, Session* session, long maxConnections, long maxPerHost)
    : m(std::make_unique<Impl>()) {
    globalInit();
    m->limits = limits;
    m->session = session;
    m->maxConnections = std::max(1L, maxConnections);
    m->multi = curl_multi_init();
    curl_multi_setopt(m->multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, m->maxConnections);
    curl_multi_setopt(m->multi, CURLMOPT_MAX_HOST_CONNECTIONS, std::max(1L, maxPerHost));
    curl_multi_setopt(m->multi, CURLMOPT_MAXCONNECTS, m->maxConnections);
    m->share = curl_share_init();
    curl_share_setopt(m->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(m->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

// No done callback runs for jobs still open. Each handle is removed from the multi handle before
// it is cleaned up, and all of that happens before the multi and share handles go.
Engine::~Engine() {
    for (auto& [id, job] : m->jobs) {
        m->detach(*job);
        if (job->easy) curl_easy_cleanup(job->easy);
        if (job->headers) curl_slist_free_all(job->headers);
    }
    m->jobs.clear();
    curl_multi_cleanup(m->multi);
    curl_share_cleanup(m->share);
}

// Ids count up from 1. done is never called from here; every outcome, even a refused scheme, is
// reported by a later step. The reference j stays valid after the move, since the map holds the
// same unique_ptr.
Engine::Id Engine::add(Request request, Done done) {
    auto job = std::make_unique<Impl::Job>();
    job->id = m->nextId++;
    job->request = std::move(request);
    job->done = std::move(done);
    job->owner = m.get();
    const Id id = job->id;
    Impl::Job& j = *job;
    m->jobs.emplace(id, std::move(job));
    const QString& url = j.request.url;
    const QString head = url.left(8).toLower();
    if (HomeSite::isHomeUrl(url) || head.startsWith(QLatin1String("file:"))) {
        m->runLocal(j);
    } else if (!head.startsWith(QLatin1String("http://")) && !head.startsWith(QLatin1String("https://")) &&
               !head.startsWith(QLatin1String("ftp://"))) {
        j.result.code = CURLE_UNSUPPORTED_PROTOCOL;
        j.result.reason = QStringLiteral("Unsupported address: ") + url;
        m->finished.push_back(id);
    } else {
        j.due = Clock::now();
        m->waiting.push_back(id);
    }
    return id;
}

// Unknown or already cancelled ids are ignored. The transfer stops at once, and the job leaves the
// waiting queue. It is queued just once to report a cancelled result on the next step.
void Engine::cancel(Id id) {
    auto it = m->jobs.find(id);
    if (it == m->jobs.end() || it->second->cancelled) return;
    Impl::Job& job = *it->second;
    job.cancelled = true;
    m->detach(job);
    m->waiting.erase(std::remove(m->waiting.begin(), m->waiting.end(), id), m->waiting.end());
    if (std::find(m->finished.begin(), m->finished.end(), id) == m->finished.end()) m->finished.push_back(id);
}

void Engine::cancelAll() {
    std::vector<Id> ids;
    // The ids are copied first; each is then cancelled in turn, and each reports on the next step.
    for (const auto& [id, job] : m->jobs) ids.push_back(id);
    for (Id id : ids) cancel(id);
}

// Reports jobs that ended without libcurl, attaches due ones, drives libcurl and waits at most
// maxWaitMs, then reports again. Returns how many jobs are not completed yet.
int Engine::step(int maxWaitMs) {
    // Downloads that ended without libcurl report first.
    while (!m->finished.empty()) {
        const Id id = m->finished.front();
        m->finished.erase(m->finished.begin());
        m->complete(id);
    }
    // Hand libcurl what is due, in the order added.
    const long room = m->maxConnections * kAttachedPerConnection;
    const Clock::time_point now = Clock::now();
    Clock::time_point nextDue = Clock::time_point::max();
    // A job not due yet keeps its place but does not block due jobs behind it. The loop stops as
    // soon as the cap is reached.
    for (auto it = m->waiting.begin(); it != m->waiting.end() && m->attached < room;) {
        auto found = m->jobs.find(*it);
        // An id whose job has already completed is dropped from the queue.
        if (found == m->jobs.end()) {
            it = m->waiting.erase(it);
            continue;
        }
        Impl::Job& job = *found->second;
        if (job.due > now) {
            nextDue = std::min(nextDue, job.due);
            ++it;
            continue;
        }
        it = m->waiting.erase(it);
        m->attach(job);
    }
    if (m->attached > 0) {
        // Lets libcurl move every transfer on, then ends those it finished.
        const auto performAndCollect = [this] {
            int running = 0;
            curl_multi_perform(m->multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(m->multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Impl::Job* job = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &job);
                if (job) m->finishFromCurl(*job, msg->data.result);
            }
        };
        performAndCollect();
        // Waits only when nothing has finished, so finished jobs are reported without delay.
        if (m->attached > 0 && m->finished.empty() && maxWaitMs > 0) {
            int numfds = 0;
            curl_multi_poll(m->multi, nullptr, 0, maxWaitMs, &numfds);
            performAndCollect();
        }
    } else if (!m->waiting.empty() && m->finished.empty() && maxWaitMs > 0) {
        // Only retries waiting for their time: sleep until the first is due.
        const auto wait = std::min<Clock::duration>(nextDue - Clock::now(), std::chrono::milliseconds(maxWaitMs));
        if (wait > Clock::duration::zero()) {
            int numfds = 0;
            // With no descriptors of its own, the poll acts as a sleep.
            curl_multi_poll(m->multi, nullptr, 0,
                            int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1, &numfds);
        }
    }
    // Reports what ended during this step: libcurl's results, completed directly, come out through
    // complete too, and this drains cancels made from done callbacks.
    while (!m->finished.empty()) {
        const Id id = m->finished.front();
        m->finished.erase(m->finished.begin());
        m->complete(id);
    }
    return pending();
}

// Steps with 20 ms waits until no job is left, calling pump (for example to keep a UI alive)
// between steps.
void Engine::runAll(const std::function<void()>& pump) {
    while (step(20) > 0)
        if (pump) pump();
}

// Blocks until this request completes, moving every other job on as well. The lambda captures out
// and ended by reference, which is valid because the loop does not return before done has run.
Result Engine::fetch(Request request, const std::function<void()>& pump) {
    Result out;
    bool ended = false;
    const Id id = add(std::move(request), [&](Id, const Result& r) {
        out = r;
        ended = true;
    });
    while (!ended) {
        step(20);
        if (!ended && pump) pump();
    }
    (void)id;
    return out;
}

// Counts waiting, attached and queued-to-report jobs alike: every job added and not yet completed.
int Engine::pending() const { return int(m->jobs.size()); }

qint64 Engine::bytesReceived() const { return m->bytes; }

const TransferLimits& Engine::limits() const { return m->limits; }

}  // namespace transfer
