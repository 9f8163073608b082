#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "inet.h"
#include "media_facts.h"

namespace transfer {
class Engine;
}

// What the found-files list needs of the transfers: fetch an address, whole
// (a picture for its thumbnail) or only its first bytes (enough for the
// header of a sound or video and its size), several at a time, and stop
// everything at once when the window closes.
struct MediaRequest {
    QString address;
    QString referer;        // the page the address was found on, if known
    bool headOnly = false;  // only the first bytes are asked for; the size comes from the headers
};

struct MediaReply {
    bool ok = false;
    long status = 0;      // HTTP status, when there was one
    QString reason;       // why it failed, in a few words
    QString contentType;
    qint64 size = -1;     // the whole file's length; -1 when it is not known
    QByteArray body;      // the whole body, or its first bytes for headOnly
    bool complete = false;  // body is the whole file
};

class MediaFetcher : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const MediaReply&)>;
    using QObject::QObject;
    ~MediaFetcher() override = default;

    // Starts (or queues) a transfer; `done` runs on the thread that owns the
    // fetcher once it ends, unless cancelAll() came first.
    virtual void fetch(const MediaRequest& request, Done done) = 0;
    // Stops every transfer, running or queued: no `done` runs for them.
    virtual void cancelAll() = 0;
    // Transfers asked for and not yet ended; none right after cancelAll().
    virtual int running() const = 0;
    // How many transfers the list keeps asked for.
    virtual int capacity() const = 0;

    // A head-only transfer asks for this many first bytes (a range request)
    // and keeps them. A server that ignores the range sends the whole file:
    // it is stopped there once its length is known, or past kHeadCountLimit,
    // when the size stays unknown.
    static constexpr qint64 kHeadKeep = 128 * 1024;
    static constexpr qint64 kHeadCountLimit = 64 * 1024 * 1024;
};

// The fetcher over the program's transfer engine: as many transfers at once
// as its connection limits allow, driven from the event loop of the thread
// that owns the fetcher (no thread of its own). Each turn of the loop lets
// the transfers move on and waits at most kStepWaitMs for the network.
class EngineMediaFetcher : public MediaFetcher {
    Q_OBJECT
public:
    explicit EngineMediaFetcher(QObject* parent = nullptr, const TransferLimits& limits = {});
    ~EngineMediaFetcher() override;

    void fetch(const MediaRequest& request, Done done) override;
    void cancelAll() override;
    int running() const override;
    // Twice the engine's connections: one queued behind each running
    // transfer, so a connection that comes free starts the next at once.
    int capacity() const override;

    static constexpr int kStepWaitMs = 2;

private:
    std::unique_ptr<transfer::Engine> m_engine;
    QTimer m_drive;
    quint64 m_generation = 0;  // raised by cancelAll: older answers are dropped
};

// A failed transfer in a few words for a tile: "HTTP 404", refused, timed out.
QString mediaFailureText(const FetchResult& result);

// A run of requests on the calling thread (the command line's way), through
// one engine of its own: several at once, as its connection limits allow,
// and the replies handed over strictly in the order the requests came.
struct MediaRun {
    // What `next` says: a request was filled in, none is ready yet (asked
    // again after the transfers moved on), or there are no more.
    enum class Next { Ready, Later, End };
    // The next request. `mayWait` is true when nothing is under way: the
    // source may then wait for its next request (and should not say Later).
    std::function<Next(MediaRequest& request, bool mayWait)> next;
    // The reply of each request, in request order, as soon as it and every
    // earlier one have ended.
    std::function<void(const MediaReply& reply)> take;
    // Asked between steps (and after each `take`): true cancels every
    // transfer under way and ends the run; no more `take`.
    std::function<bool()> cancelled;
    // Requests kept asked for ahead of the first one not yet handed over;
    // 0: twice the engine's connections, one queued behind each, so a
    // connection that comes free starts the next at once.
    int ahead = 0;
};

// Runs `run` to its end; false when it was cancelled.
bool runMedia(const MediaRun& run, const TransferLimits& limits = {});

// Runs one request to its end on the calling thread, through an engine of
// its own.
MediaReply fetchMedia(const MediaRequest& request, const TransferLimits& limits = {},
                      const std::function<bool()>& cancelled = {});

// What a reply tells of an entry: failed with its reason, or done with its
// size and what its first bytes say (the Content-Type when they say nothing).
// The window and the command line both read replies through this.
void takeReply(media::Entry& entry, const MediaReply& reply);
