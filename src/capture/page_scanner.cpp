#include "page_scanner.h"

#include <QElapsedTimer>

#include "full_scan.h"

bool FoundList::add(const QString& address) {
    if (m_seen.contains(address)) return false;
    m_seen.insert(address);
    m_items << address;
    return true;
}

void FoundList::clear() {
    m_items.clear();
    m_seen.clear();
}

void FoundList::reset(const QStringList& items) {
    clear();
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
