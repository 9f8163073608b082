#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "scan_rules.h"

// The found list: addresses in discovery order, each once (exact,
// case-sensitive). The set beside the list keeps the duplicate test constant
// time however long the list grows.
class FoundList {
public:
    // False (and nothing changes) when the address is already listed.
    bool add(const QString& address);
    bool contains(const QString& address) const { return m_seen.contains(address); }
    const QStringList& items() const { return m_items; }
    int size() const { return int(m_items.size()); }
    void clear();
    // Starts over from an existing list (keeping its order, dropping repeats).
    void reset(const QStringList& items);

private:
    QStringList m_items;
    QSet<QString> m_seen;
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
};

// The page media scanner, stages 1 to 4: downloads the start page, collects
// its frames and linked pages, then walks every page for media addresses.
class PageScanner {
public:
    enum class Outcome { Finished, Stopped };

    // How long stage 1 waits for a busy page view before it goes ahead anyway.
    static constexpr int kBusyWaitMs = 30000;

    explicit PageScanner(ScanHooks hooks) : m_hooks(std::move(hooks)) {}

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

    ScanHooks m_hooks;
    QStringList m_pages;
    int m_total = 0;
};
