#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "inet.h"
#include "naming.h"

// Writing captured media into the save folder. Shared by both capture
// windows and by torimo-capture, so every writer follows the same rules:
//
//  * the name comes from the address (naming::fileNameFor) and the file goes
//    to the first free name: a.jpg, a(1).jpg ... a(100).jpg;
//  * an existing file is never replaced, not even one that appears while we
//    write: the bytes go to a hidden temporary file in the folder
//    (".torimo-XXXXXX.part", created exclusively), which is then renamed to
//    the free name with a rename that refuses to replace; on a clash the next
//    numbered name is tried;
//  * the final name appears only when the file is complete; on any failure
//    (write error, cancel, no free name) the temporary file is removed and
//    nothing is left behind.
//
// Typical window use (the body fetched with Inet::OpenURL(url, 1)):
//
//     QString why;
//     if (!capture::ensureFolder(folder, &why)) ...;   // once per entry
//     capture::SaveOutcome r = capture::saveOne(body, folder, url, addressNames);
//     if (!r.ok) ++failed;                             // r.error says why
namespace capture {

struct SaveOutcome {
    bool ok = false;
    QString path;      // the file written (folder + name), when ok
    QString fileName;  // its name, when ok
    QString error;     // a short Japanese reason, when not ok
};

// Creates `folder` when it does not exist (one level, as the capture
// windows always did). False and a reason when it is missing afterwards.
bool ensureFolder(const QString& folder, QString* error = nullptr);

// True for addresses the capture downloads: http, https, ftp and file.
bool isDownloadableAddress(const QString& address);

// Writes `body` into `folder` (with or without a final "/") under the first
// free name for `address`. The folder must exist.
SaveOutcome saveOne(const QByteArray& body, const QString& folder, const QString& address,
                    bool addressNames);

// Fills an open, empty temporary file; false with a reason to give up
// (nothing is kept then).
using Filler = std::function<bool(QFile& out, QString* error)>;

// The common writer: takes the file name itself (already chosen from the
// address), lets `fill` write the bytes, then publishes the file under the
// first free name. saveOne goes through it; saveAll publishes the same way.
SaveOutcome saveWith(const QString& folder, const QString& fileName, const Filler& fill);

// ---------------------------------------------------------------------------
// Saving a whole list at once.

// One entry of a save list: the address and the page it was found on (its Referer).
struct SaveEntry {
    QString address;
    QString referer;
};

struct SaveOptions {
    bool addressNames = false;  // アドレスをファイル名に考慮する
    // 同じ内容のファイルは保存しない: bytes equal to a file of the same base
    // name (a.jpg, a(1).jpg ...) already in the folder are not written again.
    bool skipSame = false;
    TransferLimits limits;
};

enum class EntryState { Saved, AlreadyThere, Failed, Cancelled };

struct EntryOutcome {
    EntryState state = EntryState::Failed;
    QString path;    // Saved: the file written; AlreadyThere: the equal file
    QString reason;  // Failed: why (HTTP status, time-out, refused ...)
};

struct SaveProgress {
    int done = 0;      // entries ended (saved, already there or failed)
    int total = 0;
    qint64 bytes = 0;  // body bytes received so far
};

struct SaveHooks {
    // Lets events run while the downloads go on.
    std::function<void()> pump;
    // True once the user stopped: no new entry starts, running ones are
    // cancelled (their bytes stay in the hidden partial file for a resume),
    // and entries already downloaded but not yet named are dropped: after a
    // stop no new file appears in the folder.
    std::function<bool()> stopRequested;
    // Each entry's end, in list order (an entry's name is given only after
    // every entry before it has its own, so names follow the list).
    std::function<void(int index, const EntryOutcome& outcome)> entryDone;
    std::function<void(const SaveProgress& progress)> progress;
    // The bytes of an address fetched already (the found-files window keeps
    // its pictures): writes them to `out` and returns true, and the entry is
    // saved from them without a request, named by the same rules. False
    // when there are none.
    std::function<bool(const QString& address, QIODevice& out)> cached;
};

struct SaveSummary {
    int saved = 0;
    int alreadyThere = 0;
    int failed = 0;
    bool stopped = false;
    QStringList failures;  // "address<TAB>reason", in list order
};

// Downloads `entries` into `folder` (created when missing), up to the
// engine's connection limits at once. Names are given in list order exactly
// as one entry after another would give them; an existing file is never
// replaced; a download that is cut off keeps its bytes in a hidden partial
// file in the folder, which the next save of the same address continues
// when the server still has the same file.
SaveSummary saveAll(const QList<SaveEntry>& entries, const QString& folder, const SaveOptions& options,
                    const SaveHooks& hooks = {});

// "N / M 件" and the bytes received, for the capture windows while they save.
QString progressText(const SaveProgress& progress);
// The message at the end of a save: the design's text, one line for the
// failures and one for the entries already there.
QString endMessage(const SaveSummary& summary);
// The failed addresses with their reasons, one a line ("" when none failed).
QString failureDetails(const SaveSummary& summary);

// 同じ内容のファイルは保存しない, as the user last set it (off at first).
bool rememberedSkipSame();
void rememberSkipSame(bool on);

// The hidden partial file of `address` in `folder` (ends in "/").
QString partialPathFor(const QString& folder, const QString& address);

// The file of the same base name in `folder` whose bytes equal those of
// `candidate`, or "" when none has.
QString sameContentFile(const QString& folder, const QString& fileName, const QString& candidate);

// "file://path" (the scanner's two-slash form) as a URL libcurl reads as the
// local path "/path"; every other address unchanged.
QString curlAddress(const QString& address);

}  // namespace capture
