/*
 * Writes captured downloads into a save folder without ever replacing an existing file. For a
 * single body, saveWith fills an exclusively created hidden temporary file, and publish then
 * renames it to the first free name among the file name and its numbered forms, using a rename
 * that refuses a taken target. saveAll drives a transfer::Engine over a whole list with a bounded
 * number of entries under way. Each entry writes into a locked hidden partial file keyed by its
 * address, plus a ".meta" sidecar when the download is cut off, so a later save can resume it.
 * giveNames publishes finished entries strictly in list order and applies stop requests and the
 * same-content skip; small helpers format progress, the end message and failures, and store the
 * skip choice in QSettings.
 */
#include "download.h"

#include "homesite.h"
#include "transfer_engine.h"
#include "workfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <QSettings>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <vector>
#include <unistd.h>

namespace capture {

namespace {

// The errno text from strerror, converted from the local 8-bit encoding.
QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Moves `from` to `to` unless `to` exists. Returns 0 or an errno value.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
#ifdef RENAME_NOREPLACE
    // With RENAME_NOREPLACE, the existence check and the move are one atomic step; a taken target
    // yields EEXIST.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only "flags not supported" errors fall through to the link fallback; any other errno, EEXIST
    // included, goes straight back to publish.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
    // File systems without renameat2 flags: a hard link fails on an existing
    // name just the same.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        // The link gave the file its new name atomically; unlinking the temporary name leaves
        // exactly one name.
        return 0;
    }
    // link reports EEXIST for a taken target, which publish treats as a clash and moves to the
    // next number.
    return errno;
}

// Creates the hidden temporary file in `folder` exclusively.
bool openTemporary(const QString& folder, QFile& file, QString* error) {
    // Up to 100 random names are tried, and only a clash with an existing name leads to another
    // attempt.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // 64 random bits as 16 zero-padded lowercase hex digits, so a generated value of 0xa
        // prints as "000000000000000a".
        const QString name = QStringLiteral(".torimo-%1.part")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        // `folder` already ends in "/", since callers pass it through naming::withSlash.
        file.setFileName(folder + name);
        // Unbuffered: a failed write fails where it happens, not at close.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return true;
        // NewOnly refuses an existing file; if the name now exists the failure was a clash,
        // otherwise the folder itself refused and that reason is returned.
        if (QFileInfo::exists(folder + name)) continue;
        if (error) *error = QStringLiteral("ファイルを作成できません（%1）").arg(file.errorString());
        return false;
    }
    // All 100 random names were already taken.
    if (error) *error = QStringLiteral("一時ファイルを作成できません");
    return false;
}

// Gives the finished file at `tmpPath` the first free name of `fileName` in
// `folder`. The temporary file is gone afterwards either way.
SaveOutcome publish(const QByteArray& tmpPath, const QString& folder, const QString& fileName) {
    SaveOutcome out;
    // k = 0 tries the plain name, then k = 1 to 100 the numbered ones: 101 candidates, e.g. a.jpg,
    // a(1).jpg … a(100).jpg.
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
        // The temporary file is still intact after EEXIST, so the next number can be tried with
        // it.
        if (err == EEXIST) continue;  // someone took the name meanwhile
        ::unlink(tmpPath.constData());
        // Any other rename error ends the search, after the temporary file has been removed.
        out.error = QStringLiteral("ファイルを作成できません（%1）").arg(systemReason(err));
        return out;
    }
    ::unlink(tmpPath.constData());
    // Every one of the 101 candidate names was taken.
    out.error = QStringLiteral("空いているファイル名がありません（%1 から (100) まで使用中）").arg(fileName);
    return out;
}

}  // namespace

// mkdir makes one level and its result is not checked; the second isDir decides, so a folder
// another process created meanwhile also counts. A plain file at the path is never replaced and
// ends in the error.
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
    // The closing "/" lets every later path be built as folder + name.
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
    // The encoded path is kept for the unlink and rename after the QFile is closed.
    const QByteArray tmpPath = QFile::encodeName(tmp.fileName());
    QString why;
    bool written = fill(tmp, &why);
    // The flush and the error check catch failures that `fill` returned true through.
    if (written && (!tmp.flush() || tmp.error() != QFileDevice::NoError)) {
        written = false;
        why = QStringLiteral("書き込みに失敗しました（%1）").arg(tmp.errorString());
    }
    // Qt says "Unknown error" for a short write; the system knows better.
    if (!written) why = writeFailureReason(tmp, why);
    // A close can still fail, so the error state is checked again after it.
    tmp.close();
    if (written && tmp.error() != QFileDevice::NoError) {
        written = false;
        why = QStringLiteral("書き込みに失敗しました（%1）").arg(tmp.errorString());
    }
    // On any failure the temporary file is removed and the reason is returned; an empty reason
    // gets the generic text.
    if (!written) {
        ::unlink(tmpPath.constData());
        out.error = why.isEmpty() ? QStringLiteral("書き込みに失敗しました") : why;
        return out;
    }

    // publish either renames the temporary file or removes it, so nothing stays behind.
    return publish(tmpPath, folder, fileName);
}

SaveOutcome saveOne(const QByteArray& body, const QString& folder, const QString& address,
                    bool addressNames) {
    // The body is captured by reference; saveWith calls the filler before it returns, while the
    // body is still alive.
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

namespace {

// What a kept partial file is a part of: read back before continuing it.
struct PartialInfo {
    QString address;
    QByteArray etag;
    QByteArray lastModified;
    // -1 means the length is unknown; a resume needs a known length greater than the bytes kept.
    qint64 total = -1;
};

QString metaPathOf(const QString& partialPath) {
    // Assumes a path ending in the five characters ".part", as partialPathFor's always does:
    // "/d/.x.part" becomes "/d/.x.meta".
    return partialPath.left(partialPath.size() - 5) + QStringLiteral(".meta");  // ".part" -> ".meta"
}

PartialInfo readPartialInfo(const QString& path) {
    PartialInfo info;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return info;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // A missing file or one with fewer than four lines gives default info; its total of -1 never
    // passes start's check that the total exceed the bytes kept.
    if (lines.size() < 4) return info;
    info.address = QString::fromUtf8(lines[0]);
    info.etag = lines[1];
    info.lastModified = lines[2];
    bool ok = false;
    // A last line that is not a number also counts as an unknown length.
    info.total = lines[3].toLongLong(&ok);
    if (!ok) info.total = -1;
    return info;
}

bool writePartialInfo(const QString& path, const PartialInfo& info) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Four lines, in the same order readPartialInfo reads them back.
    const QByteArray text = info.address.toUtf8() + '\n' + info.etag + '\n' + info.lastModified + '\n' +
                            QByteArray::number(info.total) + '\n';
    return f.write(text) == text.size();
}

// Why a download failed, in the words the failure list shows.
QString failureReason(const transfer::Result& r) {
    // "HTTP n" appears only when the engine reports the status itself as the code, e.g. a 404
    // status with code 404.
    if (r.httpStatus >= 400 && r.code == int(r.httpStatus)) return QStringLiteral("HTTP %1").arg(r.httpStatus);
    switch (r.code) {
        case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("時間切れ（%1）").arg(r.reason);
        case CURLE_COULDNT_CONNECT: return QStringLiteral("接続を拒否されました（%1）").arg(r.reason);
        case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("ホストが見つかりません（%1）").arg(r.reason);
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING: return QStringLiteral("途中で切れました（%1）").arg(r.reason);
        case CURLE_WRITE_ERROR: return QStringLiteral("書き込みに失敗しました");
        default: return QStringLiteral("ダウンロードに失敗しました（%1）").arg(r.reason);
    }
}

bool sameBytes(const QString& a, const QString& b) {
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    // Different sizes end the comparison before any bytes are read.
    if (fa.size() != fb.size()) return false;
    constexpr qint64 kPiece = 256 * 1024;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kPiece);
        const QByteArray y = fb.read(kPiece);
        if (x != y) return false;
        // An empty piece ends the loop, so a read returning nothing before atEnd cannot spin
        // forever.
        if (x.isEmpty()) break;
    }
    return true;
}

}  // namespace

QString partialPathFor(const QString& folder, const QString& address) {
    // The first 20 of the 40 hex digits of the SHA-1 of the UTF-8 address, so the same address
    // always maps to the same hidden partial file and a later save finds it.
    const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    return naming::withSlash(folder) + QStringLiteral(".torimo-resume-") + QString::fromLatin1(hash) +
           QStringLiteral(".part");
}

QString sameContentFile(const QString& folderIn, const QString& fileName, const QString& candidate) {
    const QString folder = naming::withSlash(folderIn);
    const qint64 size = QFileInfo(candidate).size();
    // Checks the same 101 names publish would use; a file of another size is passed over without
    // reading its bytes.
    for (int k = 0; k <= 100; ++k) {
        const QString path = folder + (k == 0 ? fileName : naming::numberedName(fileName, k));
        const QFileInfo fi(path);
        if (!fi.isFile() || fi.size() != size) continue;
        if (sameBytes(path, candidate)) return path;
    }
    return {};
}

SaveSummary saveAll(const QList<SaveEntry>& entries, const QString& folderIn, const SaveOptions& options,
                    const SaveHooks& hooks) {
    // Per-entry state: `ended` means no more bytes will come, and `downloaded` means a whole
    // partial file is waiting for its name.
    struct Item {
        QString fileName;
        QString partPath;
        std::unique_ptr<QFile> file;
        bool started = false;
        bool ended = false;
        bool downloaded = false;  // whole, waiting for its name
        QString writeError;       // the system's reason when writing the file failed
        EntryOutcome outcome;
    };
    const QString folder = naming::withSlash(folderIn);
    const int total = int(entries.size());
    std::vector<Item> items(size_t(entries.size()));
    SaveSummary summary;
    SaveProgress progress;
    progress.total = total;

    QString folderProblem;
    // The folder is made once; if that fails, every entry fails with the same reason when its turn
    // to start comes.
    const bool folderOk = ensureFolder(folder, &folderProblem);
    transfer::Engine engine(options.limits);
    // Partial paths taken in this run, so a repeated address gets a file of its own.
    QSet<QString> partsInUse;
    int inFlight = 0;
    int nextStart = 0;
    int nextName = 0;
    bool stopped = false;
    // Enough entries under way to keep every connection busy, no more: each
    // holds an open file.
    const int window = int(transfer::ConnectionLimits::kTotal) * 2;

    // Ends an entry without a transfer, so giveNames can count it and name the entries after it.
    const auto fail = [&](Item& it, const QString& reason) {
        it.ended = true;
        it.outcome.state = EntryState::Failed;
        it.outcome.reason = reason;
    };

    const auto onDone = [&](int index, const transfer::Result& r) {
        Item& it = items[size_t(index)];
        const SaveEntry& entry = entries[index];
        --inFlight;
        it.ended = true;
        QFile& file = *it.file;
        // Flushing first makes buffered bytes count in the size.
        file.flush();
        const qint64 have = file.size();
        // A total of -1 accepts any length; a total of 5000 with 4096 bytes kept is not whole and
        // goes on to the resume check.
        const bool whole = r.ok && (r.totalSize < 0 || have == r.totalSize) && file.error() == QFileDevice::NoError;
        if (whole) {
            // Closing releases the lock; the file keeps its hidden name until giveNames publishes
            // it.
            file.close();  // unlocks it
            it.downloaded = true;
            ::unlink(QFile::encodeName(metaPathOf(it.partPath)).constData());
            return;
        }
        // Kept for a resume only when the server named the file's version
        // and its length, and said no error status.
        const bool httpRefused = r.httpStatus >= 400 && r.code == int(r.httpStatus);
        // E.g. 4096 of 10000 bytes with an ETag: the bytes and a meta file are kept. With no
        // bytes, no validator or an HTTP error status, both are removed.
        const bool resumable = !httpRefused && have > 0 && r.totalSize > have &&
                               (!r.etag.isEmpty() || !r.lastModified.isEmpty());
        if (resumable) {
            writePartialInfo(metaPathOf(it.partPath), {entry.address, r.etag, r.lastModified, r.totalSize});
            file.close();
        } else {
            file.close();
            file.remove();
            ::unlink(QFile::encodeName(metaPathOf(it.partPath)).constData());
        }
        // Cancelled entries are not counted in progress.done.
        if (r.cancelled) {
            it.outcome.state = EntryState::Cancelled;
            it.outcome.reason = QStringLiteral("中断しました");
        } else {
            it.outcome.state = EntryState::Failed;
            // An ok result that is not whole was cut short; a write error shows the system's
            // reason captured by the sink when there is one.
            it.outcome.reason = r.ok                                             ? QStringLiteral("途中で切れました")
                                : r.code == CURLE_WRITE_ERROR && !it.writeError.isEmpty()
                                    ? QStringLiteral("書き込みに失敗しました（%1）").arg(it.writeError)
                                    : failureReason(r);
        }
    };

    const auto start = [&](int index) {
        Item& it = items[size_t(index)];
        const SaveEntry& entry = entries[index];
        it.started = true;
        // The folder, the scheme and the file name are checked in turn, and the first problem ends
        // the entry at once.
        if (!folderOk) return fail(it, folderProblem);
        if (!isDownloadableAddress(entry.address))
            return fail(it, QStringLiteral("http、https、ftp、file 以外のアドレスは取り込めません"));
        it.fileName = naming::fileNameFor(entry.address, options.addressNames);
        if (!naming::isUsableFileName(it.fileName)) return fail(it, QStringLiteral("ファイル名にできないアドレスです"));

        // The hidden partial file of this address; the same address twice in
        // one list, or one another program is writing, gets one of its own.
        QString part = partialPathFor(folder, entry.address);
        if (partsInUse.contains(part))
            part = partialPathFor(folder, entry.address + QStringLiteral("#%1").arg(index));
        it.file = std::make_unique<QFile>(part);
        // Open plus a non-blocking exclusive lock; if either fails, a name that also adds the
        // process id is opened, without a lock.
        if (!it.file->open(QIODevice::ReadWrite) || ::flock(it.file->handle(), LOCK_EX | LOCK_NB) != 0) {
            it.file->close();
            part = partialPathFor(folder, entry.address + QStringLiteral("#%1#%2").arg(index).arg(::getpid()));
            it.file = std::make_unique<QFile>(part);
            if (!it.file->open(QIODevice::ReadWrite))
                return fail(it, QStringLiteral("ファイルを作成できません（%1）").arg(it.file->errorString()));
        }
        partsInUse.insert(part);
        it.partPath = part;

        if (hooks.cached) {
            // Fetched already: written over the start of the partial file,
            // cut to its length, and named as a finished download would be.
            it.file->seek(0);
            const bool whole = hooks.cached(entry.address, *it.file);
            const qint64 written = it.file->pos();
            if (whole && it.file->flush() && it.file->resize(written)) {
                it.file->close();
                ::unlink(QFile::encodeName(metaPathOf(part)).constData());
                it.ended = true;
                it.downloaded = true;
                return;
            }
            // Cached bytes written partly over kept bytes spoil them, so the file is emptied and
            // its meta removed; the resume check then sees zero bytes.
            if (written > 0) {
                // Half written over the partial bytes: download afresh.
                it.file->resize(0);
                ::unlink(QFile::encodeName(metaPathOf(part)).constData());
            }
        }

        transfer::Request request;
        request.url = entry.address;
        request.referer = entry.referer;
        request.use = BodyUse::File;
        const qint64 have = it.file->size();
        const PartialInfo info = readPartialInfo(metaPathOf(part));
        // A resume needs bytes kept, a meta for this same address, a longer total and a validator;
        // the ETag is preferred over Last-Modified for If-Range. Otherwise the file is emptied and
        // the download starts over.
        if (have > 0 && info.address == entry.address && info.total > have &&
            (!info.etag.isEmpty() || !info.lastModified.isEmpty())) {
            request.resumeFrom = have;
            request.ifRange = info.etag.isEmpty() ? info.lastModified : info.etag;
            it.file->seek(have);
        } else {
            it.file->resize(0);
        }
        QFile* file = it.file.get();
        // Written past Qt's buffer, so a full disk fails with the system's reason.
        QString* writeError = &it.writeError;
        // Each piece is written with writeFully, whose failure reason lands in the item's
        // writeError.
        request.sink = [file, writeError](const char* data, qsizetype n) {
            return writeFully(*file, data, n, writeError);
        };
        // Truncates and rewinds when the engine asks to start the body again.
        request.restart = [file] { return file->resize(0) && file->seek(0); };
        ++inFlight;
        engine.add(request, [&onDone, index](transfer::Engine::Id, const transfer::Result& r) { onDone(index, r); });
    };

    // Names in list order: an entry gets its name once every entry before it has ended.
    const auto giveNames = [&] {
        // Stops at the first entry not yet ended, so later finished ones wait: with entries 0 and
        // 2 ended and 1 running, only entry 0 is named.
        while (nextName < nextStart && items[size_t(nextName)].ended) {
            // A stop asked while naming (the last result could not be
            // reported, say) holds for the very next entry.
            if (!stopped && hooks.stopRequested && hooks.stopRequested()) {
                stopped = true;
                engine.cancelAll();
            }
            const int index = nextName++;
            Item& it = items[size_t(index)];
            // Skipped entries are neither counted nor reported through entryDone.
            if (it.downloaded && stopped) {
                // After a stop no new file appears in the folder: an entry
                // that was whole but not yet named is dropped as if it had
                // never started.
                QFile::remove(it.partPath);
                continue;
            }
            if (it.downloaded) {
                // With skipSame, an equal file under one of the name's candidates makes the
                // download redundant, and the partial file is removed.
                const QString same =
                    options.skipSame ? sameContentFile(folder, it.fileName, it.partPath) : QString();
                if (!same.isEmpty()) {
                    QFile::remove(it.partPath);
                    it.outcome.state = EntryState::AlreadyThere;
                    it.outcome.path = same;
                } else {
                    const SaveOutcome named = publish(QFile::encodeName(it.partPath), folder, it.fileName);
                    it.outcome.state = named.ok ? EntryState::Saved : EntryState::Failed;
                    it.outcome.path = named.path;
                    it.outcome.reason = named.error;
                }
            }
            switch (it.outcome.state) {
                case EntryState::Saved: ++summary.saved; break;
                case EntryState::AlreadyThere: ++summary.alreadyThere; break;
                case EntryState::Failed:
                    ++summary.failed;
                    // "address<TAB>reason", which failureDetails splits at the first tab.
                    summary.failures << entries[index].address + QLatin1Char('\t') + it.outcome.reason;
                    break;
                case EntryState::Cancelled: break;
            }
            // Saved, AlreadyThere and Failed entries all count as done.
            if (it.outcome.state != EntryState::Cancelled) ++progress.done;
            if (hooks.entryDone) hooks.entryDone(index, it.outcome);
        }
    };

    // Each round checks for a stop, fills the window, names entries, steps the engine with 20,
    // names again, then reports progress and pumps events.
    for (;;) {
        if (!stopped && hooks.stopRequested && hooks.stopRequested()) {
            stopped = true;
            engine.cancelAll();
        }
        while (!stopped && nextStart < total && inFlight < window) start(nextStart++);
        giveNames();
        // Leaves once every started entry is named and either a stop came or all entries were
        // started; cancelled transfers end through later steps before this holds.
        if (nextName >= nextStart && (stopped || nextStart >= total)) break;
        engine.step(20);
        giveNames();
        progress.bytes = engine.bytesReceived();
        if (hooks.progress) hooks.progress(progress);
        if (hooks.pump) hooks.pump();
    }
    // A last report with the final byte count.
    progress.bytes = engine.bytesReceived();
    if (hooks.progress) hooks.progress(progress);
    summary.stopped = stopped;
    return summary;
}

QString progressText(const SaveProgress& p) {
    // Bytes in MiB with one decimal: 1572864 bytes show as "1.5".
    const double mb = double(p.bytes) / (1024.0 * 1024.0);
    return QStringLiteral("%1 / %2 件　%3 MB").arg(p.done).arg(p.total).arg(mb, 0, 'f', 1);
}

QString endMessage(const SaveSummary& summary) {
    // Extra lines appear only for non-zero counts.
    QString message = QStringLiteral("取込が終了しました。");
    if (summary.failed > 0)
        message += QStringLiteral("\n取り込めなかったファイルが %1 件あります。").arg(summary.failed);
    if (summary.alreadyThere > 0)
        message += QStringLiteral("\n同じ内容のファイルが既にあります：%1 件").arg(summary.alreadyThere);
    return message;
}

QString failureDetails(const SaveSummary& summary) {
    QString text;
    for (const QString& line : summary.failures) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // The address on one line, then an arrow line with its reason.
        text += line.left(tab) + QStringLiteral("\n　→ ") + line.mid(tab + 1) + QLatin1Char('\n');
    }
    return text;
}

namespace {
const char* const kSkipSameKey = "capture/skipSameContent";
}  // namespace

// Off when the key was never set.
bool rememberedSkipSame() { return QSettings(QStringLiteral("torimo"), QStringLiteral("torimo")).value(kSkipSameKey, false).toBool(); }

void rememberSkipSame(bool on) { QSettings(QStringLiteral("torimo"), QStringLiteral("torimo")).setValue(kSkipSameKey, on); }

}  // namespace capture
