#include "page_scanner.h"

#include <QElapsedTimer>

#include "full_scan.h"
#include "transfer_engine.h"

bool FoundList::add(const QString& address) {
    // One hash lookup: the insert tells by the size whether it was there.
    const qsizetype before = m_seen.size();
    m_seen.insert(address);
    if (m_seen.size() == before) return false;
    m_items << address;
    return true;
}

void FoundList::reserve(int count) {
    m_seen.reserve(count);
    m_items.reserve(count);
}

void FoundList::clear() {
    m_items.clear();
    m_seen.clear();
    reserve(kInitialRoom);
}

void FoundList::reset(const QStringList& items) {
    clear();
    reserve(int(items.size()));
    for (const QString& a : items) add(a);
}

QString PageScanner::finalAddressOf(const QString& address) const {
    if (!m_hooks.finalAddress) return address;
    const QString fetched = scan::fetchAddress(address);
    const QString final = m_hooks.finalAddress(fetched);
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
        if (poll()) return scan::WalkResult::Stopped;
        found(address);
    }
    // Style sheets one level deep: the sheet's own @imports are not read.
    for (const QString& sheet : parsed.stylesheets) {
        if (poll()) return scan::WalkResult::Stopped;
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
    m_sheetMedia.clear();

    // Stage 1. The page view may still be loading the page; wait for it
    // (events keep running) rather than downloading again and again, but
    // never for ever.
    if (m_hooks.busy) {
        QElapsedTimer waited;
        waited.start();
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
    const QString& text = copyTwo.size() > copyOne.size() ? copyTwo : copyOne;

    // Stages 2 and 3.
    collectPages(text, startAddress, pages);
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
    for (int i = 0; i < scan::PageList::kSlots; ++i) {
        if (m_hooks.progress) m_hooks.progress(int(double(i) / double(m_total) * 100.0), QStringLiteral("1"));
        const QString slot = pages.slot(i);
        if (slot.isEmpty()) break;
        const QString page = m_hooks.beginPage ? m_hooks.beginPage(slot) : slot;
        const QString pageText = fetch(page);
        if (walkPage(pageText, page, found, poll) == scan::WalkResult::Stopped) return Outcome::Stopped;
    }
    if (m_hooks.progress) m_hooks.progress(100, QStringLiteral("1"));
    return Outcome::Finished;
}

// ---------------------------------------------------------------------------

PageFetcher::PageFetcher(std::function<void()> pump, const TransferLimits& limits)
    : m_engine(std::make_unique<transfer::Engine>(limits)), m_pump(std::move(pump)) {}

PageFetcher::~PageFetcher() = default;

void PageFetcher::prefetch(const QStringList& addresses, const QString& referer) {
    m_queue = addresses;
    m_next = 0;
    m_taken = 0;
    m_referer = referer;
    topUp();
}

void PageFetcher::topUp() {
    while (m_next < m_queue.size() && m_next < m_taken + kAhead) {
        const QString address = m_queue.at(m_next++);
        if (m_slots.contains(address)) continue;
        auto slot = std::make_shared<Slot>();
        m_slots.insert(address, slot);
        transfer::Request request;
        request.url = address;
        request.referer = m_referer;
        request.use = BodyUse::Page;
        m_engine->add(request, [slot](transfer::Engine::Id, const transfer::Result& r) {
            slot->result = r;
            slot->done = true;
        });
    }
}

FetchResult PageFetcher::take(const QString& address) {
    const qsizetype at = m_queue.indexOf(address, m_taken);
    if (at >= 0) m_taken = int(at) + 1;
    topUp();
    std::shared_ptr<Slot> slot = m_slots.value(address);
    if (!slot) {
        transfer::Request request;
        request.url = address;
        request.use = BodyUse::Page;
        return m_engine->fetch(request, m_pump);
    }
    while (!slot->done) {
        m_engine->step(20);
        if (!slot->done && m_pump) m_pump();
    }
    // A page walked is not needed again (the start page is fetched twice,
    // but before the list exists): free its text.
    FetchResult out = std::move(slot->result);
    m_slots.remove(address);
    return out;
}

void PageFetcher::cancel() { m_engine->cancelAll(); }
