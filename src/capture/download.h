#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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
// first free name. saveOne and StreamDownloader go through it.
SaveOutcome saveWith(const QString& folder, const QString& fileName, const Filler& fill);

// Downloads straight to disk with libcurl, one connection kept open across
// calls so that files from one host reuse it. Holds only a small buffer, so
// a file of any size costs no more memory than a small one. Blocking, for
// the command-line tool (the windows download through Inet1).
class StreamDownloader {
public:
    explicit StreamDownloader(const TransferLimits& limits = {});
    ~StreamDownloader();
    StreamDownloader(const StreamDownloader&) = delete;
    StreamDownloader& operator=(const StreamDownloader&) = delete;

    // Bytes received so far and the total when the server told it (else 0).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // Downloads `address` into `folder` (which must exist) under its free
    // name. A status of 400 or more, a transfer error or `cancelled()`
    // returning true write nothing.
    SaveOutcome save(const QString& address, const QString& folder, bool addressNames,
                     const Progress& progress = {}, const std::function<bool()>& cancelled = {});

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// "file://path" (the scanner's two-slash form) as a URL libcurl reads as the
// local path "/path"; every other address unchanged.
QString curlAddress(const QString& address);

}  // namespace capture
