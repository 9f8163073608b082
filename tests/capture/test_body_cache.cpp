// The bodies kept for the save: newest in memory, older ones in a private
// folder, the oldest forgotten past both caps, always given back byte-exact.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

#include "body_cache.h"
#include "print_qt.h"

namespace {

QByteArray body(int n, int size) {
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) out[i] = char((i * 31 + n * 7) & 0xff);
    return out;
}

// What the cache gives back for `address` ("<none>" when nothing).
QByteArray given(capture::BodyCache& cache, const QString& address) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    return cache.writeTo(address, buffer) ? out : QByteArray("<none>");
}

QString addressOf(int n) { return QStringLiteral("http://site/p%1.jpg").arg(n); }

QStringList spillFolders() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("torimo-bodies-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Points the temporary folder at a private one for the test, so that other
// test programs running at the same time cannot add or remove folders in it.
class PrivateTempFolder {
public:
    PrivateTempFolder() : m_saved(qgetenv("TMPDIR")), m_hadOne(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
    }
    ~PrivateTempFolder() {
        if (m_hadOne)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_hadOne;
};

TEST(BodyCache, KeepsTheNewestInMemoryThenOnDiskThenForgets) {
    constexpr int kSize = 1000;
    const struct {
        const char* what;
        qint64 memoryCap, diskCap;
        int put;               // p0 .. p(put-1), 1000 bytes each
        std::vector<int> use;  // given back once after all are in (made newest)
        int kept;
        qint64 memory, disk;
        std::vector<int> gone;
    } cases[] = {
        {"all in memory", 10000, 10000, 5, {}, 5, 5000, 0, {}},
        {"the oldest on disk", 3000, 10000, 5, {}, 5, 3000, 2000, {}},
        {"the oldest forgotten", 2000, 2000, 6, {}, 4, 2000, 2000, {0, 1}},
        {"used ones are newest", 2000, 2000, 4, {0}, 4, 2000, 2000, {1}},
        {"nothing on disk", 2000, 0, 4, {}, 2, 2000, 0, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture::BodyCache cache(c.memoryCap, c.diskCap);
        for (int i = 0; i < c.put; ++i) cache.put(addressOf(i), body(i, kSize));
        for (const int i : c.use) {
            ASSERT_EQ(given(cache, addressOf(i)), body(i, kSize));
            // Used: the newest, so the next put pushes out another.
            cache.put(addressOf(100 + i), body(100 + i, kSize));
        }
        EXPECT_EQ(cache.count(), c.kept);
        EXPECT_EQ(cache.memoryBytes(), c.memory);
        EXPECT_EQ(cache.diskBytes(), c.disk);
        for (int i = 0; i < c.put; ++i) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), i) != c.gone.end();
            EXPECT_EQ(cache.contains(addressOf(i)), !gone) << i;
            EXPECT_EQ(given(cache, addressOf(i)), gone ? QByteArray("<none>") : body(i, kSize)) << i;
        }
    }
}

TEST(BodyCache, ReplacesAnAddressAndRemovesItsFolder) {
    const PrivateTempFolder temp;
    ASSERT_TRUE(temp.isValid());
    ASSERT_EQ(QDir::tempPath(), QDir(temp.path()).canonicalPath());
    const QStringList before = spillFolders();
    ASSERT_TRUE(before.isEmpty());
    {
        capture::BodyCache cache(1500, 100000);
        cache.put(addressOf(1), body(1, 1000));
        cache.put(addressOf(2), body(2, 1000));  // p1 goes to disk
        EXPECT_EQ(cache.diskBytes(), 1000);
        EXPECT_EQ(spillFolders().size(), before.size() + 1);
        cache.put(addressOf(1), body(9, 400));  // the new bytes, in memory; the old file goes
        EXPECT_EQ(cache.count(), 2);
        EXPECT_EQ(cache.diskBytes(), 0);
        EXPECT_EQ(cache.memoryBytes(), 1400);
        EXPECT_EQ(given(cache, addressOf(1)), body(9, 400));
        EXPECT_EQ(given(cache, addressOf(2)), body(2, 1000));
        // A file larger than both caps is not kept at all.
        cache.put(addressOf(3), body(3, 200000));
        EXPECT_FALSE(cache.contains(addressOf(3)));
        cache.put(addressOf(4), QByteArray());
        EXPECT_EQ(given(cache, addressOf(4)), QByteArray());
    }
    EXPECT_EQ(spillFolders(), before) << "the folder of kept files was left behind";
}

}  // namespace
