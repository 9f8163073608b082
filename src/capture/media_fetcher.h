#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

#include "inet.h"
#include "media_facts.h"

// What the found-files list needs of the transfers: fetch an address, whole
// (a picture for its thumbnail) or only its first bytes (enough for the
// header of a sound or video and its size), several at a time, and stop
// everything at once when the window closes.
struct MediaRequest {
    QString address;
    QString referer;        // the page the address was found on, if known
    bool headOnly = false;  // only the first bytes are kept (the size is still counted)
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
    // Transfers started and not yet ended (a cancelled one ends within
    // moments, when its connection is dropped).
    virtual int running() const = 0;
    // How many transfers it runs at once; the list keeps that many asked for.
    virtual int capacity() const = 0;
};

// The fetcher over the program's single-transfer download (fetchUrl), one
// transfer after another on a worker thread.
class SerialMediaFetcher : public MediaFetcher {
    Q_OBJECT
public:
    explicit SerialMediaFetcher(QObject* parent = nullptr, const TransferLimits& limits = {});
    ~SerialMediaFetcher() override;

    void fetch(const MediaRequest& request, Done done) override;
    void cancelAll() override;
    int running() const override { return m_running->load(); }
    int capacity() const override { return 1; }

    // Bytes a head-only transfer keeps; past kHeadCountLimit it stops
    // counting too and the size stays unknown.
    static constexpr qint64 kHeadKeep = 128 * 1024;
    static constexpr qint64 kHeadCountLimit = 64 * 1024 * 1024;

private:
    TransferLimits m_limits;
    QThreadPool m_pool;
    // Raised by cancelAll for the transfers started before it; each transfer
    // holds the flag of its generation.
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> m_running = std::make_shared<std::atomic<int>>(0);
};

// A failed transfer in a few words for a tile: "HTTP 404", refused, timed out.
QString mediaFailureText(const FetchResult& result);

// Runs one request to its end on the calling thread (the command line's way).
MediaReply fetchMedia(const MediaRequest& request, const TransferLimits& limits = {},
                      const std::function<bool()>& cancelled = {});

// What a reply tells of an entry: failed with its reason, or done with its
// size and what its first bytes say (the Content-Type when they say nothing).
// The window and the command line both read replies through this.
void takeReply(media::Entry& entry, const MediaReply& reply);
