#include "page_scanner.h"

#include <QElapsedTimer>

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

PageScanner::Outcome PageScanner::run(const QString& startAddress) {
    const QString startBase = scan::baseAddress(startAddress);
    scan::PageList pages(startAddress);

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
    scan::collectFrames(text, startBase, startAddress, pages);
    scan::collectLinks(text, startBase, startAddress, pages);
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
    for (int i = 0; i < scan::PageList::kSlots; ++i) {
        if (m_hooks.progress) m_hooks.progress(int(double(i) / double(m_total) * 100.0), QStringLiteral("1"));
        const QString slot = pages.slot(i);
        if (slot.isEmpty()) break;
        const QString page = m_hooks.beginPage ? m_hooks.beginPage(slot) : slot;
        const QString base = scan::baseAddress(page, true);
        const QString pageText = fetch(page);
        if (scan::walkMedia(pageText, base, page, found, poll) == scan::WalkResult::Stopped)
            return Outcome::Stopped;
    }
    if (m_hooks.progress) m_hooks.progress(100, QStringLiteral("1"));
    return Outcome::Finished;
}
