#include "workfile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

// One character at a time through iconv, so a character cp932 cannot hold
// becomes "?" instead of ending the conversion.
QByteArray encodeCp932(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text.toLatin1();
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray utf8 = text.mid(i, len).toUtf8();
        i += len;
        char buf[16];
        char* in = utf8.data();
        size_t inLeft = static_cast<size_t>(utf8.size());
        char* o = buf;
        size_t outLeft = sizeof buf;
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            out.append('?');
        } else {
            out.append(buf, static_cast<qsizetype>(o - buf));
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

QByteArray toCp932(const QString& text) { return encodeCp932(text); }

QString fromCp932(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(bytes);
    QByteArray out;
    std::vector<char> buf(static_cast<size_t>(bytes.size()) * 4 + 16);
    QByteArray src = bytes;
    char* in = src.data();
    size_t inLeft = static_cast<size_t>(src.size());
    while (inLeft > 0) {
        char* o = buf.data();
        size_t outLeft = buf.size();
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buf.data(), static_cast<qsizetype>(o - buf.data()));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // A byte that is not cp932: keep going, mark it.
            out.append("\xEF\xBF\xBD");
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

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
