#include "media_fetcher.h"

#include <QMetaObject>
#include <QRunnable>

#include "download.h"

namespace {

// CURLcode values that have a word of their own under a tile.
constexpr int kCouldntResolve = 6;
constexpr int kCouldntConnect = 7;
constexpr int kTimedOut = 28;

}  // namespace

QString mediaFailureText(const FetchResult& f) {
    if (f.httpStatus >= 400) return QStringLiteral("HTTP %1").arg(f.httpStatus);
    switch (f.code) {
    case kCouldntResolve: return QStringLiteral("ホストが見つかりません");
    case kCouldntConnect: return QStringLiteral("接続を拒否されました");
    case kTimedOut: return QStringLiteral("時間切れ");
    default:
        return QStringLiteral("取得できません") +
               (f.reason.isEmpty() ? QString() : QStringLiteral(" (") + f.reason + QLatin1Char(')'));
    }
}

MediaReply fetchMedia(const MediaRequest& request, const TransferLimits& limits,
                      const std::function<bool()>& cancelled) {
    MediaReply reply;
    qint64 received = 0;
    bool enough = false;
    const BodySink sink = [&](const char* data, qsizetype size) {
        received += size;
        if (!request.headOnly) {
            reply.body.append(data, size);
            return true;
        }
        const qint64 room = SerialMediaFetcher::kHeadKeep - reply.body.size();
        if (room > 0) reply.body.append(data, std::min<qint64>(room, size));
        if (received > SerialMediaFetcher::kHeadCountLimit) {
            enough = true;  // the head is here; counting further is not worth the transfer
            return false;
        }
        return true;
    };
    // Held in memory: the in-memory body limit applies, not the page one.
    const FetchResult f =
        fetchUrl(capture::curlAddress(request.address), limits, cancelled, sink, BodyUse::Memory);
    reply.status = f.httpStatus;
    reply.contentType = f.contentType;
    if (f.ok) {
        reply.ok = true;
        reply.size = received;
        reply.complete = !request.headOnly || received <= SerialMediaFetcher::kHeadKeep;
    } else if (enough) {
        reply.ok = true;
    } else {
        reply.body.clear();
        reply.reason = (cancelled && cancelled()) ? QStringLiteral("中断") : mediaFailureText(f);
    }
    return reply;
}

SerialMediaFetcher::SerialMediaFetcher(QObject* parent, const TransferLimits& limits)
    : MediaFetcher(parent), m_limits(limits) {
    m_pool.setMaxThreadCount(1);
}

SerialMediaFetcher::~SerialMediaFetcher() {
    cancelAll();
    m_pool.waitForDone();
}

void SerialMediaFetcher::fetch(const MediaRequest& request, Done done) {
    const auto cancelled = m_cancelled;
    const auto runningCount = m_running;
    const TransferLimits limits = m_limits;
    // The destructor waits for the pool, so `this` outlives every job; a
    // reply posted to it after it is gone is dropped by Qt.
    m_pool.start([this, request, done = std::move(done), cancelled, runningCount, limits] {
        if (cancelled->load()) return;
        ++*runningCount;
        const MediaReply reply = fetchMedia(request, limits, [cancelled] { return cancelled->load(); });
        --*runningCount;
        if (cancelled->load()) return;
        QMetaObject::invokeMethod(
            this,
            [reply, done, cancelled] {
                if (!cancelled->load()) done(reply);
            },
            Qt::QueuedConnection);
    });
}

void SerialMediaFetcher::cancelAll() {
    m_cancelled->store(true);
    m_pool.clear();  // queued transfers never start
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
}

void takeReply(media::Entry& entry, const MediaReply& reply) {
    if (!reply.ok) {
        entry.state = media::Entry::State::Failed;
        entry.reason = reply.reason;
        return;
    }
    entry.state = media::Entry::State::Done;
    entry.reason.clear();
    entry.size = reply.size;
    entry.facts = media::sniff(reply.body, reply.size);
    if (entry.facts.kind == media::Kind::Unknown) entry.facts.kind = media::kindOfContentType(reply.contentType);
}
