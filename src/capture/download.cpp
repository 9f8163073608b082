#include "download.h"

#include "homesite.h"
#include "workfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace capture {

namespace {

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Moves `from` to `to` unless `to` exists. Returns 0 or an errno value.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
    // File systems without renameat2 flags: a hard link fails on an existing
    // name just the same.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    return errno;
}

// Creates the hidden temporary file in `folder` exclusively.
bool openTemporary(const QString& folder, QFile& file, QString* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".torimo-%1.part")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        file.setFileName(folder + name);
        // Unbuffered: a failed write fails where it happens, not at close.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return true;
        if (QFileInfo::exists(folder + name)) continue;
        if (error) *error = QStringLiteral("ファイルを作成できません（%1）").arg(file.errorString());
        return false;
    }
    if (error) *error = QStringLiteral("一時ファイルを作成できません");
    return false;
}

}  // namespace

bool ensureFolder(const QString& folder, QString* error) {
    const QFileInfo fi(folder);
    if (fi.isDir()) return true;
    if (!fi.exists()) QDir().mkdir(folder);
    if (QFileInfo(folder).isDir()) return true;
    if (error) *error = QStringLiteral("保存先フォルダを作成できません");
    return false;
}

bool isDownloadableAddress(const QString& address) {
    // torimo: is the home site that ships with the program.
    static const char* const kSchemes[] = {"http://", "https://", "ftp://", "file:", "torimo:"};
    for (const char* s : kSchemes)
        if (address.startsWith(QLatin1String(s), Qt::CaseInsensitive)) return true;
    return false;
}

SaveOutcome saveWith(const QString& folderIn, const QString& fileName, const Filler& fill) {
    SaveOutcome out;
    const QString folder = naming::withSlash(folderIn);
    if (!naming::isUsableFileName(fileName)) {
        out.error = QStringLiteral("ファイル名にできないアドレスです");
        return out;
    }
    if (!QFileInfo(folder).isDir()) {
        out.error = QStringLiteral("保存先フォルダがありません");
        return out;
    }

    QFile tmp;
    if (!openTemporary(folder, tmp, &out.error)) return out;
    const QByteArray tmpPath = QFile::encodeName(tmp.fileName());
    QString why;
    bool written = fill(tmp, &why);
    if (written && (!tmp.flush() || tmp.error() != QFileDevice::NoError)) {
        written = false;
        why = QStringLiteral("書き込みに失敗しました（%1）").arg(tmp.errorString());
    }
    // Qt says "Unknown error" for a short write; the system knows better.
    if (!written) why = writeFailureReason(tmp, why);
    tmp.close();
    if (written && tmp.error() != QFileDevice::NoError) {
        written = false;
        why = QStringLiteral("書き込みに失敗しました（%1）").arg(tmp.errorString());
    }
    if (!written) {
        ::unlink(tmpPath.constData());
        out.error = why.isEmpty() ? QStringLiteral("書き込みに失敗しました") : why;
        return out;
    }

    for (int k = 0; k <= 100; ++k) {
        const QString name = k == 0 ? fileName : naming::numberedName(fileName, k);
        const QString target = folder + name;
        // No look before the leap: the rename itself refuses a taken name.
        const int err = renameNoReplace(tmpPath, QFile::encodeName(target));
        if (err == 0) {
            out.ok = true;
            out.path = target;
            out.fileName = name;
            return out;
        }
        if (err == EEXIST) continue;  // someone took the name meanwhile
        ::unlink(tmpPath.constData());
        out.error = QStringLiteral("ファイルを作成できません（%1）").arg(systemReason(err));
        return out;
    }
    ::unlink(tmpPath.constData());
    out.error = QStringLiteral("空いているファイル名がありません（%1 から (100) まで使用中）").arg(fileName);
    return out;
}

SaveOutcome saveOne(const QByteArray& body, const QString& folder, const QString& address,
                    bool addressNames) {
    return saveWith(folder, naming::fileNameFor(address, addressNames),
                    [&body](QFile& out, QString* error) {
                        QString why;
                        if (writeFully(out, body.constData(), body.size(), &why)) return true;
                        *error = QStringLiteral("書き込みに失敗しました（%1）").arg(why);
                        return false;
                    });
}

QString curlAddress(const QString& address) {
    if (address.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive))
        return QStringLiteral("file:///") + address.mid(7);
    return address;
}

// ---------------------------------------------------------------------------

struct StreamDownloader::Impl {
    CURL* curl = nullptr;
    TransferLimits limits;

    struct Run {
        QFile* out = nullptr;
        bool writeFailed = false;
        QString writeError;
        const Progress* progress = nullptr;
        const std::function<bool()>* cancelled = nullptr;
        bool wasCancelled = false;
    };

    static size_t onWrite(char* data, size_t size, size_t count, void* user) {
        auto* run = static_cast<Run*>(user);
        const qint64 n = qint64(size * count);
        if (!writeFully(*run->out, data, n, &run->writeError)) {
            run->writeFailed = true;
            return 0;
        }
        return size_t(n);
    }

    static int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* run = static_cast<Run*>(user);
        if (run->cancelled && *run->cancelled && (*run->cancelled)()) {
            run->wasCancelled = true;
            return 1;
        }
        if (run->progress && *run->progress) (*run->progress)(qint64(now), qint64(total));
        return 0;
    }
};

StreamDownloader::StreamDownloader(const TransferLimits& limits) : m(std::make_unique<Impl>()) {
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)curlReady;
    m->limits = limits;
    m->curl = curl_easy_init();
}

StreamDownloader::~StreamDownloader() {
    if (m->curl) curl_easy_cleanup(m->curl);
}

SaveOutcome StreamDownloader::save(const QString& address, const QString& folder, bool addressNames,
                                   const Progress& progress, const std::function<bool()>& cancelled) {
    if (!isDownloadableAddress(address)) {
        SaveOutcome out;
        out.error = QStringLiteral("http、https、ftp、file 以外のアドレスは取り込めません");
        return out;
    }
    if (HomeSite::isHomeUrl(address)) {
        QByteArray body;
        QByteArray mime;
        if (!HomeSite::lookup(address, &body, &mime)) {
            SaveOutcome out;
            out.error = QStringLiteral("見つかりません");
            return out;
        }
        return saveWith(folder, naming::fileNameFor(address, addressNames), [&](QFile& file, QString* error) {
            QString why;
            if (writeFully(file, body.constData(), body.size(), &why)) return true;
            *error = QStringLiteral("書き込みに失敗しました（%1）").arg(why);
            return false;
        });
    }
    if (!m->curl) {
        SaveOutcome out;
        out.error = QStringLiteral("通信の準備ができません");
        return out;
    }
    // Addresses as found on pages may hold raw Japanese or blanks; send them
    // encoded, as Inet does.
    const QByteArray url = QUrl(curlAddress(address), QUrl::TolerantMode).toEncoded();
    return saveWith(folder, naming::fileNameFor(address, addressNames),
                    [&](QFile& file, QString* error) {
        CURL* c = m->curl;
        // Keep the handle (and with it the open connection), forget the
        // previous transfer's options.
        curl_easy_reset(c);
        Impl::Run run;
        run.out = &file;
        run.progress = &progress;
        run.cancelled = &cancelled;
        char errbuf[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, m->limits.maxRedirects);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, m->limits.connectTimeoutSecs);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, m->limits.lowSpeedBytes);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, m->limits.lowSpeedTimeSecs);
        curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Torimo");
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &run);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &run);
        const CURLcode rc = curl_easy_perform(c);
        if (rc == CURLE_OK) return true;
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (run.wasCancelled)
            *error = QStringLiteral("中断しました");
        else if (run.writeFailed)
            *error = QStringLiteral("書き込みに失敗しました（%1）").arg(run.writeError);
        else if (rc == CURLE_HTTP_RETURNED_ERROR)
            *error = QStringLiteral("ダウンロードに失敗しました（HTTP %1）").arg(status);
        else
            *error = QStringLiteral("ダウンロードに失敗しました（%1）")
                         .arg(QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)));
        return false;
    });
}

}  // namespace capture
