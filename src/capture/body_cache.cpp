/*
 * Keeps fetched file bodies by address in a most-recently-used list, with a hash from each address
 * to its list node for lookup. Every public method takes the one mutex, and the private *Locked
 * helpers expect it to be held already. put adds at the front and trims, and writeTo moves the
 * item back to the front as it streams it out. Trimming moves the oldest in-memory bodies to
 * numbered files in a temporary folder made on first need, and drops what fits nowhere; only put,
 * spill and drop change the byte counters.
 */
#include "body_cache.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

namespace capture {

// A function-local static, made with the default caps on the first call.
BodyCache& BodyCache::shared() {
    static BodyCache cache;
    return cache;
}

BodyCache::BodyCache(qint64 memoryCap, qint64 diskCap) : m_memoryCap(memoryCap), m_diskCap(diskCap) {}

BodyCache::~BodyCache() = default;

void BodyCache::put(const QString& address, const QByteArray& body) {
    std::lock_guard lock(m_mutex);
    // The old entry goes first, so the index and counters never hold one address twice; a body too
    // large for both caps still removes the old entry.
    if (const auto old = m_index.constFind(address); old != m_index.constEnd()) dropLocked(*old);
    if (body.size() > m_memoryCap && body.size() > m_diskCap) return;  // larger than the cache
    m_order.push_front(Item{address, body, QString(), body.size()});
    m_index.insert(address, m_order.begin());
    m_memory += body.size();
    trimLocked();
}

bool BodyCache::writeTo(const QString& address, QIODevice& out) {
    std::lock_guard lock(m_mutex);
    const auto found = m_index.constFind(address);
    if (found == m_index.constEnd()) return false;
    const Order::iterator it = *found;
    m_order.splice(m_order.begin(), m_order, it);  // used: the newest again
    if (it->path.isEmpty()) return out.write(it->body) == it->body.size();
    QFile kept(it->path);
    // A kept file whose size no longer matches the recorded size is dropped, not copied.
    if (!kept.open(QIODevice::ReadOnly) || kept.size() != it->size) {
        dropLocked(it);
        return false;
    }
    // Copying in 1 MiB pieces keeps a large spilled file from being read into memory whole; a
    // short read before `size` bytes counts as a failure.
    constexpr qint64 kPiece = 1 << 20;
    qint64 copied = 0;
    while (copied < it->size) {
        const QByteArray piece = kept.read(kPiece);
        if (piece.isEmpty() || out.write(piece) != piece.size()) return false;
        copied += piece.size();
    }
    return true;
}

bool BodyCache::contains(const QString& address) const {
    std::lock_guard lock(m_mutex);
    return m_index.contains(address);
}

void BodyCache::clear() {
    std::lock_guard lock(m_mutex);
    while (!m_order.empty()) dropLocked(m_order.begin());
    m_folder.reset();
}

int BodyCache::count() const {
    std::lock_guard lock(m_mutex);
    return int(m_order.size());
}

qint64 BodyCache::memoryBytes() const {
    std::lock_guard lock(m_mutex);
    return m_memory;
}

qint64 BodyCache::diskBytes() const {
    std::lock_guard lock(m_mutex);
    return m_disk;
}

// The index entry is removed before the erase because `it` is invalid afterwards.
void BodyCache::dropLocked(Order::iterator it) {
    if (it->path.isEmpty()) {
        m_memory -= it->size;
    } else {
        QFile::remove(it->path);
        m_disk -= it->size;
    }
    m_index.remove(it->address);
    m_order.erase(it);
}

bool BodyCache::spillLocked(Item& item) {
    if (!m_folder) {
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/torimo-bodies-XXXXXX"));
        if (!m_folder->isValid()) {
            m_folder.reset();
            return false;
        }
    }
    // The file names come from a counter, and NewOnly refuses an existing name. On failure the
    // partial file is removed and the item stays in memory.
    const QString path = m_folder->filePath(QString::number(++m_nextFile));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(item.body) != item.body.size() || !f.flush()) {
        f.close();
        QFile::remove(path);
        return false;
    }
    m_memory -= item.size;
    m_disk += item.size;
    item.body = QByteArray();
    item.path = path;
    return true;
}

void BodyCache::trimLocked() {
    // Past the memory cap the oldest kept in memory move to the folder
    // (going from the oldest up; `it` stays on the one after a dropped item).
    for (auto it = m_order.end(); m_memory > m_memoryCap && it != m_order.begin();) {
        --it;
        if (!it->path.isEmpty()) continue;
        // A body over the disk cap, or one whose spill failed, is dropped. With caps of 10 and 15
        // bytes, A(6) then B(6) leaves 12 bytes in memory: A, the oldest, is spilled, leaving 6 in
        // memory and 6 on disk.
        if (it->size <= m_diskCap && spillLocked(*it)) continue;
        const auto doomed = it++;
        dropLocked(doomed);
    }
    // Past the folder's cap the oldest there are forgotten.
    for (auto it = m_order.end(); m_disk > m_diskCap && it != m_order.begin();) {
        --it;
        if (it->path.isEmpty()) continue;
        const auto doomed = it++;
        dropLocked(doomed);
    }
}

}  // namespace capture
