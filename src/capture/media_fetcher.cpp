#include "media_fetcher.h"

#include <QMetaObject>

#include <algorithm>
#include <deque>
#include <optional>

#include "download.h"
#include "transfer_engine.h"

namespace {

// CURLcode values that have a word of their own under a tile.
constexpr int kCouldntResolve = 6;
constexpr int kCouldntConnect = 7;
constexpr int kTimedOut = 28;
// The answer to a range a file does not have (an empty file, say).
constexpr long kRangeNotSatisfiable = 416;

// The first bytes of a head-only transfer, as they arrive.
struct Head {
    QByteArray body;
    qint64 received = 0;
    qint64 announced = -1;  // the length the response announced, once its body starts
    bool enough = false;    // stopped on purpose: the head is here
};

using Ended = std::function<void(const MediaReply& reply, bool cancelled)>;

MediaReply replyOf(const MediaRequest& request, const Head& head, const transfer::Result& r) {
    MediaReply reply;
    reply.status = r.httpStatus;
    reply.contentType = r.contentType;
    if (r.ok && !request.headOnly) {
        reply.ok = true;
        reply.body = r.body;
        reply.size = r.body.size();
        reply.complete = true;
    } else if (r.ok && r.partial) {
        // The range asked for: the whole length is in Content-Range.
        reply.ok = true;
        reply.body = head.body;
        reply.size = r.totalSize;
        reply.complete = r.totalSize >= 0 && head.received == r.totalSize;
    } else if (r.ok) {
        // The whole file, no longer than a head.
        reply.ok = true;
        reply.body = head.body;
        reply.size = head.received;
        reply.complete = head.received == head.body.size();
    } else if (head.enough && !r.cancelled) {
        // Cut off on purpose: the size is the length the server announced
        // (unknown when the file came compressed).
        reply.ok = true;
        reply.body = head.body;
        reply.size = r.totalSize;
    } else {
        reply.reason = r.cancelled ? QStringLiteral("中断") : mediaFailureText(r);
    }
    return reply;
}

// Adds the transfer of `request` to `engine`; `ended` gets its reply once,
// from inside the engine's step.
void addTransfer(transfer::Engine& engine, const MediaRequest& request, Ended ended, bool ranged = true) {
    const auto head = std::make_shared<Head>();
    transfer::Request r;
    r.url = capture::curlAddress(request.address);
    r.referer = request.referer;
    if (request.headOnly) {
        if (ranged) r.firstBytes = MediaFetcher::kHeadKeep;
        r.sink = [head](const char* data, qsizetype size) {
            const qint64 room = MediaFetcher::kHeadKeep - head->body.size();
            if (room > 0) head->body.append(data, std::min<qint64>(room, size));
            head->received += size;
            // More than asked for: the server ignored the range. Counting
            // on is worth it only while the length is not known.
            if (head->received > MediaFetcher::kHeadKeep &&
                (head->announced >= 0 || head->received > MediaFetcher::kHeadCountLimit)) {
                head->enough = true;
                return false;
            }
            return true;
        };
        r.progress = [head](qint64, qint64 total) {
            if (total > 0) head->announced = total;
        };
        r.restart = [head] {
            *head = Head{};
            return true;
        };
    }
    transfer::Engine* owner = &engine;
    engine.add(std::move(r), [owner, request, head, ranged, ended = std::move(ended)](transfer::Engine::Id,
                                                                                       const transfer::Result& res) {
        if (ranged && request.headOnly && !res.cancelled && res.httpStatus == kRangeNotSatisfiable) {
            addTransfer(*owner, request, ended, false);  // no such range: the file as it is
            return;
        }
        ended(replyOf(request, *head, res), res.cancelled);
    });
}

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

bool runMedia(const MediaRun& run, const TransferLimits& limits) {
    // Slots of the requests asked for and not yet handed over, the first
    // one being request number `first`; declared before the engine, whose
    // transfers fill them until it is gone.
    std::deque<std::optional<MediaReply>> waiting;
    quint64 first = 0;
    bool noMore = false;
    transfer::Engine engine(limits);
    const int ahead = run.ahead > 0 ? run.ahead : int(transfer::ConnectionLimits::kTotal) * 2;
    const auto cancelled = [&run] { return run.cancelled && run.cancelled(); };
    for (;;) {
        if (cancelled()) {
            engine.cancelAll();
            return false;
        }
        while (!noMore && int(waiting.size()) < ahead) {
            MediaRequest request;
            const MediaRun::Next next = run.next(request, waiting.empty());
            if (next != MediaRun::Next::Ready) {
                noMore = next == MediaRun::Next::End;
                break;
            }
            const quint64 number = first + waiting.size();
            waiting.emplace_back();
            addTransfer(engine, request, [&waiting, &first, number](const MediaReply& reply, bool) {
                if (number >= first && number - first < waiting.size()) waiting[size_t(number - first)] = reply;
            });
        }
        while (!waiting.empty() && waiting.front()) {
            const MediaReply reply = std::move(*waiting.front());
            waiting.pop_front();
            ++first;
            if (run.take) run.take(reply);
            if (cancelled()) {
                engine.cancelAll();
                return false;
            }
        }
        if (noMore && waiting.empty()) return true;
        // Waits for the network; a source with nothing ready is asked again after it.
        if (!waiting.empty()) engine.step(20);
    }
}

MediaReply fetchMedia(const MediaRequest& request, const TransferLimits& limits,
                      const std::function<bool()>& cancelled) {
    MediaReply out;
    bool asked = false;
    MediaRun run;
    run.next = [&](MediaRequest& r, bool) {
        if (asked) return MediaRun::Next::End;
        asked = true;
        r = request;
        return MediaRun::Next::Ready;
    };
    run.take = [&out](const MediaReply& reply) { out = reply; };
    run.cancelled = cancelled;
    if (!runMedia(run, limits)) {
        out = MediaReply{};
        out.reason = QStringLiteral("中断");
    }
    return out;
}

EngineMediaFetcher::EngineMediaFetcher(QObject* parent, const TransferLimits& limits)
    : MediaFetcher(parent), m_engine(std::make_unique<transfer::Engine>(limits)) {
    // Every turn of the event loop while transfers are under way: the window
    // waits on a socket for kStepWaitMs at most.
    m_drive.setInterval(0);
    connect(&m_drive, &QTimer::timeout, this, [this] {
        if (m_engine->step(kStepWaitMs) == 0) m_drive.stop();
    });
}

EngineMediaFetcher::~EngineMediaFetcher() { cancelAll(); }

int EngineMediaFetcher::running() const { return m_engine->pending(); }

int EngineMediaFetcher::capacity() const { return int(transfer::ConnectionLimits::kTotal) * 2; }

void EngineMediaFetcher::fetch(const MediaRequest& request, Done done) {
    const quint64 generation = m_generation;
    addTransfer(*m_engine, request, [this, generation, done = std::move(done)](const MediaReply& reply, bool cancelled) {
        if (cancelled || generation != m_generation) return;
        // Handed over on a turn of its own, outside the engine's step: the
        // window may ask for more, or close, from `done`.
        QMetaObject::invokeMethod(
            this,
            [this, generation, done, reply] {
                if (generation == m_generation) done(reply);
            },
            Qt::QueuedConnection);
    });
    if (!m_drive.isActive()) m_drive.start();
}

void EngineMediaFetcher::cancelAll() {
    ++m_generation;
    m_engine->cancelAll();
    m_engine->step(0);  // the cancelled transfers end here, their connections closed
    m_drive.stop();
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
