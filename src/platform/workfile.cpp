/*
 * Reads and writes the working files: cp932 text with CR LF breaks, kept in a private temp folder
 * under GetWinDir. splitWorkingLines and readWorkingFile cut bytes into decoded lines, and the
 * second keeps within the read and line caps. joinWorkingLines and writeWorkingFile go the other
 * way. The writer goes through QSaveFile and writeFully, so a failed write reports the system's
 * reason and leaves the old file in place.
 */
#include "workfile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "textcodec.h"

namespace {

// Length of the UTF-8 sequence that starts with byte c.
int utf8Length(unsigned char c) {
    // A continuation byte (0x80 to 0xBF) counts as 1, so a skip always moves forward by at least
    // one byte.
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

}  // namespace

// The whole text in one pass; a character cp932 cannot hold is skipped and
// written as "?" instead of ending the conversion.
QByteArray toCp932(const QString& text) {
    if (text.isEmpty()) return {};
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text.toLatin1();
    QByteArray src = text.toUtf8();
    char* in = src.data();
    size_t inLeft = static_cast<size_t>(src.size());
    QByteArray out;
    // Twice the UTF-8 size plus 16 is room for most text in one call; 3 UTF-8 bytes give a 22-byte
    // buffer. When it is not enough, iconv stops with E2BIG and the loop calls again with an empty
    // buffer.
    std::vector<char> buf(static_cast<size_t>(src.size()) * 2 + 16);
    while (inLeft > 0) {
        char* o = buf.data();
        size_t outLeft = buf.size();
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        // Whatever was converted before a stop is kept, whatever the reason for the stop.
        out.append(buf.data(), static_cast<qsizetype>(o - buf.data()));
        // Any other failure, such as a character cp932 lacks or a sequence cut short at the end,
        // skips that one character. The reset then clears iconv's state before going on.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            const size_t skip = std::min<size_t>(inLeft, utf8Length(static_cast<unsigned char>(*in)));
            in += skip;
            inLeft -= skip;
            out.append('?');
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

QString fromCp932(const QByteArray& bytes) { return decodeWith(bytes, QStringLiteral("CP932")); }

QString GetWinDir() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
    const QString dir = base + "/torimo";
    // Once per folder and process: made if missing, and kept private.
    static std::mutex lock;
    static QString ready;
    std::lock_guard<std::mutex> guard(lock);
    // A folder other than last time's is made and protected anew; repeated calls for the same
    // folder skip the work.
    if (ready != dir) {
        QDir().mkpath(dir + "/temp");
        // Both folders get owner-only rights even when they already existed.
        for (const QString& d : {dir, dir + "/temp"}) ::chmod(QFile::encodeName(d).constData(), 0700);
        ready = dir;
    }
    return dir;
}

QString workingFilePath(const QString& name) { return GetWinDir() + "/temp/" + name; }

QStringList splitWorkingLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes.at(i);
        // Example: "a\r\nb\rc\n\nd" gives a, b, c, an empty line, then d; a text ending in a break
        // adds no empty last line.
        if (c == '\r' || c == '\n') {
            lines << fromCp932(bytes.mid(start, i - start));
            if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines << fromCp932(bytes.mid(start));
    return lines;
}

bool readWorkingFile(const QString& path, QStringList* lines, int maxLines) {
    lines->clear();
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return false;
    // Read in blocks until enough line breaks have come for maxLines lines
    // (a CR LF pair counts twice), the cap, or the end.
    QByteArray bytes;
    qint64 breaks = 0;
    // Doubling the break count and adding two makes sure maxLines lines are in even if every line
    // ends in CR LF. For maxLines 3, reading stops once 8 breaks are in.
    while (bytes.size() < kWorkingFileReadCap && breaks < 2 * qint64(maxLines) + 2) {
        const QByteArray block = f.read(std::min<qint64>(64 * 1024, kWorkingFileReadCap - bytes.size()));
        if (block.isEmpty()) break;
        breaks += block.count('\n') + block.count('\r');
        bytes += block;
    }
    // Lines are cut out here rather than by splitWorkingLines, so that an
    // over-long one is never decoded.
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    auto take = [&](qsizetype end) {
        *lines << (end - start > kWorkingLineCap ? QString() : fromCp932(bytes.mid(start, end - start)));
    };
    // Same break rules as splitWorkingLines, but it stops once maxLines lines are taken.
    for (qsizetype i = 0; i < n && lines->size() < maxLines; ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            take(i);
            if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < n && lines->size() < maxLines) take(n);
    return true;
}

QByteArray joinWorkingLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) {
        out += toCp932(l);
        out += "\r\n";
    }
    return out;
}

QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString writeFailureReason(QFileDevice& file, const QString& known) {
    static const QString unknown = QFile().errorString();  // Qt's "Unknown error"
    // A reason other than Qt's unknown-error text is returned as it is.
    if (!known.isEmpty() && !known.contains(unknown)) return known;
    const int fd = file.handle();
    if (fd < 0) return known;
    // The file is being given up anyway; a byte more shows what the system says.
    if (::write(fd, "", 1) < 0) return systemErrorText(errno);
    return known;
}

bool writeFully(QFileDevice& file, const char* data, qint64 size, QString* reason) {
    // Flushing first sends Qt's buffered bytes ahead of the raw writes below, so the bytes land in
    // order.
    if (!file.flush()) {
        if (reason) *reason = writeFailureReason(file, file.errorString());
        return false;
    }
    const int fd = file.handle();
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write makes no progress and is reported as a full disk (ENOSPC); EINTR above
        // is simply retried.
        if (n <= 0) {
            if (reason) *reason = systemErrorText(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    return true;
}

bool writeWorkingFile(const QString& path, const QStringList& lines, QString* error) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray data = joinWorkingLines(lines);
    if (!writeFully(f, data.constData(), data.size(), error)) {
        // After cancelWriting, commit does not replace the target, so the old file stays as it
        // was.
        f.cancelWriting();
        f.commit();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    // Rights are set after the rename; failing to set them does not change the result.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}
