#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <list>
#include <memory>
#include <mutex>

class QIODevice;
class QTemporaryDir;

namespace capture {

// Whole files already fetched (the found-files window's pictures), kept by
// address so that saving them does not download them again. The newest are
// kept in memory up to a cap; older ones move to a private temporary folder
// (removed with the cache) up to a second cap, and past that the oldest are
// forgotten. Thread-safe.
class BodyCache {
public:
    static constexpr qint64 kMemoryCap = 64LL * 1024 * 1024;
    static constexpr qint64 kDiskCap = 1024LL * 1024 * 1024;

    // The program's cache: the window fills it, the save takes from it.
    static BodyCache& shared();

    explicit BodyCache(qint64 memoryCap = kMemoryCap, qint64 diskCap = kDiskCap);
    ~BodyCache();
    BodyCache(const BodyCache&) = delete;
    BodyCache& operator=(const BodyCache&) = delete;

    // Keeps `body` as the file at `address` (replacing what was kept for it).
    void put(const QString& address, const QByteArray& body);
    // Writes the kept file of `address` to `out` at its position. False
    // when none is kept, or it could not be read or written whole.
    bool writeTo(const QString& address, QIODevice& out);
    bool contains(const QString& address) const;
    void clear();

    int count() const;
    qint64 memoryBytes() const;
    qint64 diskBytes() const;

private:
    struct Item {
        QString address;
        QByteArray body;  // in memory, or
        QString path;     // moved to the temporary folder
        qint64 size = 0;
    };
    using Order = std::list<Item>;  // most recently used first

    void dropLocked(Order::iterator it);
    void trimLocked();
    bool spillLocked(Item& item);

    mutable std::mutex m_mutex;
    qint64 m_memoryCap;
    qint64 m_diskCap;
    qint64 m_memory = 0;
    qint64 m_disk = 0;
    quint64 m_nextFile = 0;
    Order m_order;
    QHash<QString, Order::iterator> m_index;
    std::unique_ptr<QTemporaryDir> m_folder;
};

}  // namespace capture
