#include "workfile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "textcodec.h"

namespace {

// Length of the UTF-8 sequence that starts with byte c.
int utf8Length(unsigned char c) {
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
    std::vector<char> buf(static_cast<size_t>(src.size()) * 2 + 16);
    while (inLeft > 0) {
        char* o = buf.data();
        size_t outLeft = buf.size();
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buf.data(), static_cast<qsizetype>(o - buf.data()));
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
    QDir().mkpath(dir + "/temp");
    return dir;
}

QString workingFilePath(const QString& name) { return GetWinDir() + "/temp/" + name; }

QStringList splitWorkingLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            lines << fromCp932(bytes.mid(start, i - start));
            if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines << fromCp932(bytes.mid(start));
    return lines;
}

bool readWorkingFile(const QString& path, QStringList* lines) {
    lines->clear();
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return false;
    *lines = splitWorkingLines(f.readAll());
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

bool writeWorkingFile(const QString& path, const QStringList& lines, QString* error) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray data = joinWorkingLines(lines);
    if (f.write(data) != data.size()) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        f.commit();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}
