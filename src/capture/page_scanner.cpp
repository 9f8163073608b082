/*
 * Combines three parts: an insertion-ordered hash set of addresses, a scanner that turns a start
 * page into media addresses, and a fetcher that downloads pages ahead of their use.
 * PageScanner::run fetches the start page and collects its frame and link pages into a PageList.
 * It then walks each page for media and hands every address to the add hook. Classic scans with
 * walkAside run that walk through walkPagesAside, which moves the walking to a second thread. Full
 * scans read each style sheet once per run through m_sheetMedia. PageFetcher requests the pages
 * queued by prefetch a few at a time and hands each result out once through take.
 */
#include "page_scanner.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <deque>
#include <future>

#include "full_scan.h"
#include "transfer_engine.h"

// Open addressing with linear probing: m_slots holds indexes into m_items or kFree, and m_hashes
// keeps each item's hash, so growing never hashes strings again. A duplicate returns false and
// changes nothing.
bool FoundList::add(const QString& address) {
    const size_t hash = qHash(address, m_seed);
    size_t slot = slotOf(address, hash);
    if (m_slots[slot] != kFree) return false;
    // The table is kept at most half full, which guarantees slotOf always finds a free slot. With
    // 16 slots, the ninth item gives 18 > 16 and doubles the table to 32 first. The slot is then
    // looked up again because the mask has changed.
    if ((m_items.size() + 1) * 2 > qsizetype(m_slots.size())) {
        growTo(m_slots.size() * 2);
        slot = slotOf(address, hash);
    }
    m_slots[slot] = int(m_items.size());
    m_items << address;
    m_hashes.push_back(hash);
    return true;
}

bool FoundList::contains(const QString& address) const {
    return m_slots[slotOf(address, qHash(address, m_seed))] != kFree;
}

// Returns the slot holding the address, or the free slot where it would go. Hashes are compared
// before strings, so most mismatches cost no string comparison. The mask needs a power-of-two
// table size, which reserve and growTo keep.
size_t FoundList::slotOf(const QString& address, size_t hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const int at = m_slots[s];
        if (at == kFree || (m_hashes[size_t(at)] == hash && m_items.at(at) == address)) return s;
    }
}

// Rebuilds from the stored hashes in item order. The items are known to be distinct, so no
// equality checks are needed.
void FoundList::growTo(size_t tableSize) {
    m_slots.assign(tableSize, kFree);
    const size_t mask = tableSize - 1;
    for (size_t at = 0; at < m_hashes.size(); ++at) {
        size_t s = m_hashes[at] & mask;
        while (m_slots[s] != kFree) s = (s + 1) & mask;
        m_slots[s] = int(at);
    }
}

void FoundList::reserve(int count) {
    // The process's hash seed, as QHash takes it: a page cannot choose
    // addresses that all fall on one slot.
    if (m_slots.empty()) m_seed = QHashSeed::globalSeed();
    // The smallest power of two, from 16, that is at least twice count: 20 gives 64. The table
    // only grows here, never shrinks.
    size_t tableSize = 16;
    while (tableSize < size_t(count) * 2) tableSize *= 2;
    if (tableSize > m_slots.size()) growTo(tableSize);
    m_items.reserve(count);
    m_hashes.reserve(size_t(count));
}

void FoundList::clear() {
    m_items.clear();
    m_hashes.clear();
    m_slots.clear();
    // Leaves a sized, empty table, so add and contains work right after.
    reserve(kInitialRoom);
}

void FoundList::reset(const QStringList& items) {
    clear();
    reserve(int(items.size()));
    // Duplicates in items keep only their first occurrence.
    for (const QString& a : items) add(a);
}

QString PageScanner::finalAddressOf(const QString& address) const {
    if (!m_hooks.finalAddress) return address;
    const QString fetched = scan::fetchAddress(address);
    const QString final = m_hooks.finalAddress(fetched);
    // The hook sees the fetch form of the address. An empty answer, or one equal to that form,
    // keeps the caller's address unchanged.
    return final.isEmpty() || final == fetched ? address : final;
}

void PageScanner::collectPages(const QString& text, const QString& start, scan::PageList& pages) {
    if (m_kind == ScanKind::Classic) {
        const QString startBase = scan::baseAddress(start);
        scan::collectFrames(text, startBase, start, pages);
        scan::collectLinks(text, startBase, start, pages);
        return;
    }
    // Each page once, however often it is linked; the start page is slot 0.
    const QString final = finalAddressOf(start);
    const scan::FullPage page = scan::readFullPage(text, final);
    // Both the start address and its final form are marked, so a link back to the start page under
    // either spelling is not added again. Frames are listed before links.
    QSet<QString> listed{start, final};
    for (const QStringList* targets : {&page.frames, &page.links}) {
        for (const QString& target : *targets) {
            if (listed.contains(target)) continue;
            listed.insert(target);
            pages.add(target);
        }
    }
}

scan::WalkResult PageScanner::walkPage(const QString& text, const QString& page,
                                       const std::function<void(const QString&)>& found,
                                       const std::function<bool()>& poll) {
    if (m_kind == ScanKind::Classic)
        return scan::walkMedia(text, scan::baseAddress(page, true), page, found, poll);

    const QString final = finalAddressOf(page);
    const scan::FullPage parsed = scan::readFullPage(text, final);
    for (const QString& address : parsed.media) {
        // poll runs before each address, so a stop request is honoured between them.
        if (poll()) return scan::WalkResult::Stopped;
        found(address);
    }
    // Style sheets one level deep: the sheet's own @imports are not read.
    for (const QString& sheet : parsed.stylesheets) {
        if (poll()) return scan::WalkResult::Stopped;
        // Each sheet is fetched and read once per run, and later pages reuse its cached addresses.
        // Every page that names the sheet reports those addresses again through found.
        auto known = m_sheetMedia.constFind(sheet);
        if (known == m_sheetMedia.constEnd()) {
            const QString css = fetch(sheet);
            known = m_sheetMedia.insert(sheet, scan::stylesheetMedia(css, finalAddressOf(sheet), final));
        }
        for (const QString& address : *known) found(address);
    }
    return scan::WalkResult::Finished;
}

PageScanner::Outcome PageScanner::run(const QString& startAddress) {
    scan::PageList pages(startAddress);
    // The sheet cache lives for one run, so the next run reads every sheet afresh.
    m_sheetMedia.clear();

    // Stage 1. The page view may still be loading the page; wait for it
    // (events keep running) rather than downloading again and again, but
    // never for ever.
    if (m_hooks.busy) {
        QElapsedTimer waited;
        waited.start();
        // Waits at most kBusyWaitMs, driving events through the idle hook when given, else through
        // pump.
        while (m_hooks.busy() && waited.elapsed() < kBusyWaitMs) {
            if (m_hooks.idle)
                m_hooks.idle();
            else
                pump();
        }
    }
    const QString copyOne = fetch(startAddress);
    pump();
    const QString copyTwo = fetch(startAddress);
    // The start page is fetched twice with events pumped in between, and the longer text is kept
    // (the first one on a tie).
    const QString& text = copyTwo.size() > copyOne.size() ? copyTwo : copyOne;

    // Stages 2 and 3.
    collectPages(text, startAddress, pages);
    // m_total is the divisor of the progress: slot i reports i / m_total × 100.
    m_pages = pages.stored();
    m_total = pages.counter();

    // Stage 4.
    const auto poll = [this] {
        pump();
        return m_hooks.stopRequested && m_hooks.stopRequested();
    };
    const auto found = [this](const QString& address) {
        if (m_hooks.add) m_hooks.add(address);
    };
    // The pages start arriving while the page view is asked what it shows.
    if (m_hooks.prefetch) {
        QStringList fetchForms;
        for (const QString& page : m_pages)
            if (!page.isEmpty()) fetchForms << scan::fetchAddress(page);
        m_hooks.prefetch(fetchForms, startAddress);
    }
    // What the page view shows (scripts included) comes first.
    if (m_kind == ScanKind::Full && m_hooks.renderedMedia) {
        const QString final = finalAddressOf(startAddress);
        for (const QString& shown : m_hooks.renderedMedia(startAddress)) {
            const QString address = scan::acceptRenderedMedia(shown, final);
            if (!address.isEmpty()) found(address);
        }
    }
    // Classic scans with walkAside end here; the loop below walks every page on this thread.
    if (m_kind == ScanKind::Classic && m_hooks.walkAside) {
        if (walkPagesAside(pages) == scan::WalkResult::Stopped) return Outcome::Stopped;
        if (m_hooks.progress) m_hooks.progress(100, QStringLiteral("1"));
        return Outcome::Finished;
    }
    for (int i = 0; i < scan::PageList::kSlots; ++i) {
        if (m_hooks.progress) m_hooks.progress(int(double(i) / double(m_total) * 100.0), QStringLiteral("1"));
        const QString slot = pages.slot(i);
        // Slots are filled from the front, so the first empty one ends the list.
        if (slot.isEmpty()) break;
        // beginPage may return a different address, which is then fetched and walked in place of
        // the slot.
        const QString page = m_hooks.beginPage ? m_hooks.beginPage(slot) : slot;
        const QString pageText = fetch(page);
        // A stop returns at once, without the final 100 progress.
        if (walkPage(pageText, page, found, poll) == scan::WalkResult::Stopped) return Outcome::Stopped;
    }
    if (m_hooks.progress) m_hooks.progress(100, QStringLiteral("1"));
    return Outcome::Finished;
}

scan::WalkResult PageScanner::walkPagesAside(const scan::PageList& pages) {
    // One thread beside this one: the pages' transfers and the additions
    // stay here, the decoding and walking go there, in page order.
    QThreadPool walkers;
    // With one walking thread, walks run one at a time in launch order. Results are still read
    // strictly in queue order through the futures.
    walkers.setMaxThreadCount(1);
    // A page whose walk is under way on that thread; its addresses come in walk order.
    struct Pending {
        QString page;
        std::future<QStringList> addresses;
    };
    // Fetches a page here (the transfers belong to this thread) and walks it there.
    const auto launch = [this, &walkers](const QString& page) {
        auto promise = std::make_shared<std::promise<QStringList>>();
        Pending pending{page, promise->get_future()};
        std::function<QString()> text;
        // With fetchTextLater, the returned function produces the text on the walking thread.
        // Otherwise the page is fetched here at launch and its text captured.
        if (m_hooks.fetchTextLater)
            text = m_hooks.fetchTextLater(scan::fetchAddress(page));
        else
            text = [fetched = fetch(page)] { return fetched; };
        walkers.start([promise, text = std::move(text), page] {
            try {
                QStringList addresses;
                scan::walkMedia(text ? text() : QString(), scan::baseAddress(page, true), page,
                                [&addresses](const QString& a) { addresses << a; });
                promise->set_value(std::move(addresses));
            } catch (...) {
                // An exception on the walking thread is stored in the future, and get() rethrows
                // it on this thread.
                promise->set_exception(std::current_exception());
            }
        });
        return pending;
    };
    // Unlike poll, asking never pumps events.
    const auto stop = [this] { return m_hooks.stopRequested && m_hooks.stopRequested(); };

    // Several pages ahead, so that this thread seldom waits for a walk and
    // the walking thread seldom waits for a page.
    constexpr int kAhead = 8;
    std::deque<Pending> ahead;
    int launched = 0;
    const auto topUp = [&] {
        // Launches pages in slot order until kAhead are waiting, an empty slot is reached or a
        // stop is requested.
        while (int(ahead.size()) < kAhead && launched < scan::PageList::kSlots &&
               !pages.slot(launched).isEmpty() && !stop())
            ahead.push_back(launch(pages.slot(launched++)));
    };
    for (int i = 0; i < scan::PageList::kSlots; ++i) {
        if (m_hooks.progress) m_hooks.progress(int(double(i) / double(m_total) * 100.0), QStringLiteral("1"));
        topUp();
        // Returning destroys walkers, and QThreadPool's destructor waits for the walks already
        // queued.
        if (stop()) return scan::WalkResult::Stopped;
        if (ahead.empty()) break;
        Pending current = std::move(ahead.front());
        ahead.pop_front();
        // The return value of beginPage is not used here: the page was launched under its slot
        // address.
        if (m_hooks.beginPage) m_hooks.beginPage(current.page);
        // get() blocks until this page's walk has finished.
        for (const QString& address : current.addresses.get()) {
            if (stop()) return scan::WalkResult::Stopped;
            if (m_hooks.add) m_hooks.add(address);
        }
    }
    return scan::WalkResult::Finished;
}

// ---------------------------------------------------------------------------

PageFetcher::PageFetcher(std::function<void()> pump, const TransferLimits& limits)
    : m_engine(std::make_unique<transfer::Engine>(limits)), m_pump(std::move(pump)) {}

PageFetcher::~PageFetcher() = default;

void PageFetcher::prefetch(const QStringList& addresses, const QString& referer) {
    // A new queue replaces the old one. Slots already requested stay, and topUp skips their
    // addresses.
    m_queue = addresses;
    m_next = 0;
    m_taken = 0;
    m_referer = referer;
    topUp();
}

void PageFetcher::topUp() {
    // At most kAhead queue entries past the last one taken are requested at a time.
    while (m_next < m_queue.size() && m_next < m_taken + kAhead) {
        const QString address = m_queue.at(m_next++);
        if (m_slots.contains(address)) continue;
        auto slot = std::make_shared<Slot>();
        m_slots.insert(address, slot);
        transfer::Request request;
        request.url = address;
        request.referer = m_referer;
        request.use = BodyUse::Page;
        // The callback shares the slot, so the slot outlives its removal from m_slots.
        m_engine->add(request, [slot](transfer::Engine::Id, const transfer::Result& r) {
            slot->result = r;
            slot->done = true;
        });
    }
}

FetchResult PageFetcher::take(const QString& address) {
    // Searches only from m_taken on. Taking an address moves the window past it, letting topUp
    // request further pages.
    const qsizetype at = m_queue.indexOf(address, m_taken);
    if (at >= 0) m_taken = int(at) + 1;
    topUp();
    std::shared_ptr<Slot> slot = m_slots.value(address);
    // An address never requested ahead is fetched now, blocking, and without a referer.
    if (!slot) {
        transfer::Request request;
        request.url = address;
        request.use = BodyUse::Page;
        return m_engine->fetch(request, m_pump);
    }
    // Drives the engine in steps of 20, pumping events between steps, until the callback marks the
    // slot done.
    while (!slot->done) {
        m_engine->step(20);
        if (!slot->done && m_pump) m_pump();
    }
    // A page walked is not needed again (the start page is fetched twice,
    // but before the list exists): free its text.
    FetchResult out = std::move(slot->result);
    // Each address is handed out once; a second take of it fetches anew.
    m_slots.remove(address);
    return out;
}

void PageFetcher::cancel() { m_engine->cancelAll(); }
