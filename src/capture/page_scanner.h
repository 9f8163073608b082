#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

#include "inet.h"
#include "scan_rules.h"

namespace transfer {
class Engine;
}

// The found list: addresses in discovery order, each once (exact,
// case-sensitive). An open-addressing table of positions in the list beside
// it keeps the duplicate test constant time however long the list grows: one
// hash per address, and growing the table moves small numbers, never strings.
class FoundList {
public:
    // Room made at the start, so that a scan's first thousands of addresses
    // never make the table grow.
    static constexpr int kInitialRoom = 4096;
    FoundList() { reserve(kInitialRoom); }

    // False (and nothing changes) when the address is already listed.
    bool add(const QString& address);
    // Room for `count` addresses without growing the table on the way.
    void reserve(int count);
    bool contains(const QString& address) const;
    const QStringList& items() const { return m_items; }
    int size() const { return int(m_items.size()); }
    void clear();
    // Starts over from an existing list (keeping its order, dropping repeats).
    void reset(const QStringList& items);

private:
    static constexpr int kFree = -1;
    // The slot holding `address` (whose hash is `hash`), or the free slot where it would go.
    size_t slotOf(const QString& address, size_t hash) const;
    void growTo(size_t tableSize);

    QStringList m_items;
    std::vector<size_t> m_hashes;  // beside m_items
    std::vector<int> m_slots;      // kFree or a position in m_items; a power of two long, at most half full
    size_t m_seed = 0;
};

// What the scanner needs from whoever runs it. The windows answer through the
// main window (Inet1, the caption, Sub_PSENT, StopFlag and its question); the
// command-line tool through fetchUrl and standard error.
struct ScanHooks {
    // The page text of an address (already in fetch form); "" when the
    // download failed, so such a page simply yields nothing.
    std::function<QString(const QString& address)> fetchText;
    // Sub_PSENT: a percentage and "1" while scanning.
    std::function<void(int percent, const QString& text)> progress;
    // Sub_リスト追加: one found media address (the sink checks duplicates).
    std::function<void(const QString& address)> add;
    // Polled once per keyword occurrence; true ends the scan there.
    std::function<bool()> stopRequested;
    // The main page view's Busy; absent = never busy.
    std::function<bool()> busy;
    // Lets pending events run (DoEvents).
    std::function<void()> pump;
    // Waits a little while events run (used while the page view is busy).
    std::function<void()> idle;
    // Announces the page about to be scanned and returns the address to use
    // for it (the window routes it through its scratch field).
    std::function<QString(const QString& address)> beginPage;
    // The address a download of `fetched` (as handed to fetchText) ended at
    // after redirects; "" or absent when unknown. The full scan resolves a
    // page's addresses against it.
    std::function<QString(const QString& fetched)> finalAddress;
    // The media the page view shows for the start page once its scripts
    // have run (the window program only); the full scan lists them first.
    std::function<QStringList(const QString& start)> renderedMedia;
    // Told the pages of the list (in fetch form, in walk order) before the
    // walks begin, so that they can be fetched several at a time while the
    // walks still go one page after the other. Absent = one by one.
    std::function<void(const QStringList& addresses, const QString& referer)> prefetch;
    // The classic walks may run on a worker thread, a page ahead of the
    // additions (for a caller that pumps no events: the command line). The
    // hooks are still called on the calling thread and in page order, but a
    // page is fetched before it is begun (beginPage's answer is not used to
    // fetch it), and stopRequested is asked before each addition instead of
    // at each keyword; pump is not called during the walks.
    bool walkAside = false;
    // With walkAside: like fetchText, but hands back what turns the download
    // into the page text (decoding it), to be run on the worker thread.
    // Absent = fetchText on the calling thread.
    std::function<std::function<QString()>(const QString& address)> fetchTextLater;
};

// Fetches the scanner's pages several at a time through the transfer engine:
// prefetch() queues the page list; take() gives a page once it has arrived
// (events run meanwhile through `pump`), fetching it at once when it was not
// queued. Only a window of pages ahead of the walk is held in memory.
class PageFetcher {
public:
    // Pages fetched ahead of the one being walked, at most.
    static constexpr int kAhead = 32;

    explicit PageFetcher(std::function<void()> pump = {}, const TransferLimits& limits = {});
    ~PageFetcher();

    void prefetch(const QStringList& addresses, const QString& referer);
    FetchResult take(const QString& address);
    // Ends every download under way (a stop).
    void cancel();

private:
    void topUp();

    std::unique_ptr<transfer::Engine> m_engine;
    std::function<void()> m_pump;
    QStringList m_queue;       // prefetch addresses, in walk order
    int m_next = 0;            // first queue entry not yet handed to the engine
    int m_taken = 0;           // queue entries walked so far
    QString m_referer;
    struct Slot {
        bool done = false;
        FetchResult result;
    };
    QHash<QString, std::shared_ptr<Slot>> m_slots;  // by address; a repeated page is fetched once
};

// Which rules turn a page's text into page-list entries and media addresses.
// Classic: the Windows program's substring rules, quirks included (the
// default). Full: an HTML5 parse, every media type of the media table, and
// addresses resolved as a browser resolves them.
enum class ScanKind { Classic, Full };

// The page media scanner, stages 1 to 4: downloads the start page, collects
// its frames and linked pages, then walks every page for media addresses.
class PageScanner {
public:
    enum class Outcome { Finished, Stopped };

    // How long stage 1 waits for a busy page view before it goes ahead anyway.
    static constexpr int kBusyWaitMs = 30000;

    explicit PageScanner(ScanHooks hooks, ScanKind kind = ScanKind::Classic)
        : m_hooks(std::move(hooks)), m_kind(kind) {}

    // Scans from `startAddress` (the address box). On Finished the last
    // progress call was 100; the caller resets it. On Stopped progress is left.
    Outcome run(const QString& startAddress);

    // The page list the last run built (slot order).
    const QStringList& pages() const { return m_pages; }
    int pageTotal() const { return m_total; }

private:
    void pump() const {
        if (m_hooks.pump) m_hooks.pump();
    }
    QString fetch(const QString& address) const {
        return m_hooks.fetchText ? m_hooks.fetchText(scan::fetchAddress(address)) : QString();
    }
    // Where the last download of `address` ended; the address itself when
    // it was not redirected (or nobody knows).
    QString finalAddressOf(const QString& address) const;

    // Stages 2 and 3: the pages the start page leads to.
    void collectPages(const QString& text, const QString& start, scan::PageList& pages);
    // Stage 4 on one page: its media addresses go to `found`.
    scan::WalkResult walkPage(const QString& text, const QString& page,
                              const std::function<void(const QString&)>& found, const std::function<bool()>& poll);
    // Stage 4 with the classic walks on a worker thread (ScanHooks::walkAside).
    scan::WalkResult walkPagesAside(const scan::PageList& pages);

    ScanHooks m_hooks;
    ScanKind m_kind = ScanKind::Classic;
    // The full scan reads a style sheet once per run, however many pages link it.
    QHash<QString, QStringList> m_sheetMedia;
    QStringList m_pages;
    int m_total = 0;
};
