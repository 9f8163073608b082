#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

#include "inet.h"

// The one transfer engine of the program: many downloads at once over
// libcurl's multi interface, driven by whoever owns the engine (no thread of
// our own per transfer). The scanner fetches pages through it, the capture
// windows and torimo-capture save files through it, and Inet's single
// downloads run through it as well, so every request carries the same
// session (User-Agent, cookies), limits and retry rules.
//
// Typical use:
//
//     transfer::Engine engine;
//     transfer::Request req;
//     req.url = address;
//     req.referer = pageItWasFoundOn;
//     engine.add(req, [](transfer::Engine::Id, const transfer::Result& r) { ... });
//     engine.runAll([] { DoEvents(); });   // or step() from a loop of your own
namespace transfer {

// How many connections run at once: in all, and to one host.
struct ConnectionLimits {
    static constexpr long kTotal = 8;
    static constexpr long kPerHost = 4;
    // To one host in this process: kPerHost unless the user chose otherwise
    // (torimo-capture --per-host), never more than kTotal nor less than 1.
    static long perHost();
    static void setPerHost(long n);
};

// Answers 429 and 503 are tried again after the wait they ask for
// (Retry-After in seconds or as a date; without it a short pause), at most
// kMaxTries times in all and never waiting longer than kMaxWaitSecs in all.
struct RetryPolicy {
    static constexpr int kMaxTries = 3;
    static constexpr int kMaxWaitSecs = 60;
    static constexpr int kDefaultWaitSecs = 1;
};

// The User-Agent the page view, the scanner, the downloads and
// torimo-capture all send, unless the user gives another.
QString defaultUserAgent();

// Seconds a Retry-After value asks for ("120" or an HTTP date, measured from
// `nowUtcSecs`); -1 when it says nothing usable.
int retryAfterSeconds(const QByteArray& value, qint64 nowUtcSecs);

// A cookie as a Netscape cookies.txt line. A `domain` with a leading dot
// also covers its subdomains; `expiresUtcSecs` 0 is a session cookie.
QByteArray cookieLine(const QByteArray& domain, const QByteArray& path, bool secure, qint64 expiresUtcSecs,
                      const QByteArray& name, const QByteArray& value, bool httpOnly = false);

// The browsing session the transfers share: User-Agent and cookies. The page
// view feeds its cookies in as they change; torimo-capture loads a
// cookies.txt. Thread-safe: transfers read it from any thread.
class Session {
public:
    // The program's session (the page view's).
    static Session& shared();

    QString userAgent() const;
    void setUserAgent(const QString& userAgent);  // "" restores the default

    // A cookie in the Netscape cookies.txt line form (domain, include
    // subdomains, path, secure, expiry, name, value, tab-separated); a line
    // with the same domain, path and name replaces the old one.
    void setCookie(const QByteArray& netscapeLine);
    void removeCookie(const QByteArray& domain, const QByteArray& path, const QByteArray& name);
    void clearCookies();
    // Reads a Netscape cookies.txt (as curl and wget read it). False with a
    // reason when the file cannot be read.
    bool loadCookieFile(const QString& path, QString* error = nullptr);
    QList<QByteArray> cookieLines() const;

private:
    mutable std::mutex m_mutex;
    QString m_userAgent;
    QList<QByteArray> m_cookies;
};

// One download.
struct Request {
    QString url;
    // Sent as Referer when not empty.
    QString referer;
    // What the body is for; it picks the size and overall time limits
    // (transfer_limits.h). A body past its size limit fails with
    // kTooLargeCode and nothing of it is kept.
    BodyUse use = BodyUse::Memory;
    // Continue from this byte (a Range request). With `ifRange` (the ETag or
    // Last-Modified of the bytes we have) the server sends the whole file
    // instead when it changed; Result::partial tells which came.
    qint64 resumeFrom = 0;
    QByteArray ifRange;
    // Ask only for the first `firstBytes` bytes (Range: bytes=0-N-1), when
    // the head of a file tells enough. A 206 for them ends as ok with
    // Result::partial and Result::totalSize the whole file's length; a server
    // that ignores the range sends the whole file (the sink may stop it).
    qint64 firstBytes = 0;
    // Takes the body as it arrives; without it the body is kept in
    // Result::body. False from the sink aborts the transfer. An HTTP error
    // status never reaches the sink.
    BodySink sink;
    // Bytes of this response received so far and its length when known (0 if not).
    std::function<void(qint64 received, qint64 total)> progress;
    // A new response (after a retry, or the whole file instead of a range)
    // is about to reach the sink: throw away what it was given so far.
    std::function<bool()> restart;
};

// What a download brought back: FetchResult's fields, plus what a resume
// and a retry need to know.
struct Result : FetchResult {
    int tries = 0;             // requests sent (1 unless retried)
    bool cancelled = false;
    bool partial = false;      // 206: the body continues at Request::resumeFrom
    QByteArray etag;           // validators of the file as the server has it
    QByteArray lastModified;
    qint64 totalSize = -1;     // the whole file's length when known
    bool acceptsRanges = false;
    qint64 received = 0;       // body bytes of the final response
};

class Engine {
public:
    using Id = quint64;
    using Done = std::function<void(Id id, const Result& result)>;

    explicit Engine(const TransferLimits& limits = {}, Session* session = &Session::shared(),
                    long maxConnections = ConnectionLimits::kTotal,
                    long maxPerHost = ConnectionLimits::perHost());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Queues a download; `done` runs on the thread that drives the engine,
    // once, when it ended (finished, failed or cancelled).
    Id add(Request request, Done done = {});
    // Ends a queued or running download; its `done` reports cancelled.
    void cancel(Id id);
    void cancelAll();

    // Moves the transfers on, waiting at most `maxWaitMs` for the network.
    // Returns the number of downloads not yet ended.
    int step(int maxWaitMs = 20);
    // Steps until every download has ended; `pump` runs between steps (let
    // events run there; it may call cancel or add).
    void runAll(const std::function<void()>& pump = {});
    // Convenience: one download, start to end.
    Result fetch(Request request, const std::function<void()>& pump = {});

    int pending() const;
    // Body bytes received by every download of this engine so far.
    qint64 bytesReceived() const;

    const TransferLimits& limits() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace transfer
