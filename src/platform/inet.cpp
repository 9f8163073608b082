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
#include <mutex>
#include <thread>

#include "ftp_session.h"
#include "textcodec.h"
#include "transfer_engine.h"
#include "workfile.h"

FetchResult fetchUrl(const QString& url, const TransferLimits& limits,
                     const std::function<bool()>& cancelled, const BodySink& sink, BodyUse use) {
    // One download through the program's engine, so that it carries the
    // session's User-Agent and cookies and keeps the same rules as the rest.
    transfer::Engine engine(limits);
    transfer::Request request;
    request.url = url;
    request.sink = sink;
    request.use = use;
    return engine.fetch(std::move(request), [&engine, &cancelled] {
        if (cancelled && cancelled()) engine.cancelAll();
    });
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
