#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Rules of the FTP conversation that need no network: listing lines,
// operation strings, remote paths, addresses and reply pieces.

// One name of a remote listing.
struct FtpEntry {
    QString name;
    bool folder = false;
    bool link = false;  // a symbolic link: it may be a folder, which only trying tells
    bool operator==(const FtpEntry&) const = default;
};

// One line of a LIST reply, in the common Unix ("drwxr-xr-x 2 u g 4096 Jan 1
// 12:00 name") or DOS ("01-02-24  10:00AM  <DIR>  name") form. nullopt for
// lines that name nothing to show: "total N", ".", "..", blank lines.
// A line in neither form is taken whole as a file name.
std::optional<FtpEntry> parseListLine(const QString& line);

// One line of an MLSD reply ("type=dir;modify=...; name"). nullopt for the
// folder itself and its parent (cdir, pdir) and for malformed lines.
std::optional<FtpEntry> parseMlsdLine(const QString& line);

// Parses a whole listing (lines ended by CR LF or LF).
QList<FtpEntry> parseListing(const QString& text, bool mlsd);

// The "dir" reply: one name per line, each ended by CR LF, folders with a
// final "/". Names holding a line break cannot be shown and are left out.
QString formatDirReply(const QList<FtpEntry>& entries);

// Host bytes to text: UTF-8 when the bytes are valid UTF-8, else cp932 (older
// Japanese hosts). *cp932 tells which was taken.
QString decodeHostText(const QByteArray& bytes, bool* cp932 = nullptr);
QByteArray encodeHostText(const QString& text, bool cp932);

// How a host's names are read: each on its own (UTF-8 when valid, else cp932),
// or all in one encoding the user chose for that host.
enum class FtpNameEncoding { Auto, Utf8, Cp932 };

// Whether the control connection is switched to TLS ("AUTH TLS"): when the
// host offers it, always (a host without it is refused), or never.
enum class FtpTls { WhenOffered, Required, Never };

// What the user chose for one host.
struct FtpHostOptions {
    FtpTls tls = FtpTls::WhenOffered;
    FtpNameEncoding encoding = FtpNameEncoding::Auto;
    bool operator==(const FtpHostOptions&) const = default;
};

// Host bytes to text under the given rule; *cp932 tells which was taken.
QString decodeHostName(const QByteArray& bytes, FtpNameEncoding encoding, bool* cp932 = nullptr);

// One listed name with the exact bytes the host used for it, so that it can
// be sent back as listed whatever its encoding.
struct FtpListedEntry {
    FtpEntry entry;
    QByteArray raw;
    bool cp932 = false;  // the line was read as cp932
};

// Parses a listing line by line, each line decoded on its own (a folder may
// mix UTF-8 and cp932 names).
QList<FtpListedEntry> parseListingBytes(const QByteArray& body, bool mlsd, FtpNameEncoding encoding);

// The length of the next reply piece starting at pos: at most size
// characters, never ending between the two halves of a surrogate pair.
int chunkLength(const QString& text, int pos, int size);

// A parsed operation string.
struct FtpOperation {
    enum Kind { Invalid, Dir, Cd, Put, Get, Delete, Close };
    Kind kind = Invalid;
    QString first;   // cd target, put local path, get remote path, delete remote path
    QString second;  // put remote path, get local path
    bool operator==(const FtpOperation&) const = default;
};

// Parses "dir", "ls", "cd X", "cd ..", "put LOCAL REMOTE", "get REMOTE LOCAL",
// "DELETE REMOTE", "close" (keywords in any case). An argument may be put in
// double quotes, a quote inside it written twice ("My ""best"".jpg"). Unquoted "put" arguments may both hold blanks: the split is
// taken before a remote path (one beginning with "/") whose last segment is
// the local file's name, preferring a local path for which localExists holds.
FtpOperation parseFtpOperation(const QString& operation,
                               const std::function<bool(const QString&)>& localExists = {});

// Resolves target against the absolute folder cwd ("..", "." and "/" handled).
// The result is absolute, without a final "/" except for the root itself.
QString ftpResolvePath(const QString& cwd, const QString& target);

// The path of a PWD reply ("257 \"/a \"\"b\"\"\" is current") or "" when none.
QString parsePwdReply(const QString& reply);

// "ftp://host[:port]" taken from URL (a path, user part or final "/" dropped;
// a missing scheme gets "ftp://").
QString ftpBaseUrl(const QString& url);

// The address curl needs for an absolute host path when no CWD is made: the
// base, "/%2F" and the percent-encoded segments; a folder ends with "/".
QString ftpPathUrl(const QString& base, const QString& absPath, bool folder, bool cp932 = false);
// The same for a path given in the host's own bytes.
QString ftpPathUrl(const QString& base, const QByteArray& absPath, bool folder);

// text in double quotes, each quote inside written twice.
QString quoteFtpArgument(const QString& text);

// The n-th choice of a local name when earlier ones are taken: n = 0 gives
// name itself, then "stem(1).ext", "stem(2).ext", ...
QString numberedName(const QString& name, int n);
