/*
 * Turns FTP listing replies, user operation strings, reply text, paths and addresses into
 * structured values and back, with no network involved. parseListLine and parseMlsdLine each
 * reduce one line to an FtpEntry or nothing, and parseListing and parseListingBytes run them over
 * whole replies. The byte version decodes each line on its own and recovers the exact bytes of
 * every name, so the name can be sent back unchanged. decodeHostText, encodeHostText and
 * decodeHostName choose between UTF-8 and cp932 per line or per host. parseFtpOperation splits
 * commands with readQuoted, unquote and splitTwo, while the remaining functions resolve paths and
 * build URLs, quoted arguments and numbered names.
 */
#include "ftp_text.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include "workfile.h"

namespace {

// These are the names of the folder itself and of its parent, and entry turns both into nullopt.
bool isDotName(const QString& name) { return name == "." || name == ".."; }

// The part after the final '/', or the whole path when there is none; "a/b/" gives an empty
// string.
QString lastSegment(const QString& path) {
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Common exit of both line parsers, so an empty or dot name is dropped the same way everywhere.
std::optional<FtpEntry> entry(const QString& name, bool folder, bool link = false) {
    if (name.isEmpty() || isDotName(name)) return std::nullopt;
    return FtpEntry{name, folder, link};
}

}  // namespace

// Trailing CR and LF are chopped first so that '$' in the patterns matches at the name's end. A
// line matching no form that is not "total N" becomes a plain file name, so a bare list of names
// still parses.
std::optional<FtpEntry> parseListLine(const QString& rawLine) {
    QString line = rawLine;
    while (line.endsWith('\r') || line.endsWith('\n')) line.chop(1);
    if (line.trimmed().isEmpty()) return std::nullopt;

    // Unix: type and permissions, links, owner (and group), size, month,
    // day, time or year, then the name after one blank.
    static const QRegularExpression unixForm(
        R"(^([bcdlps-])[rwxsStTl-]{9}\S*\s+\d+\s+.+?\s+\d+\s+\S{3,4}\s+\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4}) (.+)$)");
    // Unix with numeric dates (some servers): ... 2024-01-02 10:00 name
    static const QRegularExpression unixIsoForm(
        R"(^([bcdlps-])[rwxsStTl-]{9}\S*\s+\d+\s+.+?\s+\d+\s+\d{4}-\d{2}-\d{2}\s+\d{1,2}:\d{2} (.+)$)");
    // DOS / IIS: date, time, <DIR> or size, name.
    static const QRegularExpression dosForm(
        R"(^\d{1,2}-\d{1,2}-\d{2,4}\s+\d{1,2}:\d{2}\s*(?:[AaPp][Mm])?\s+(<DIR>|[\d,]+)\s+(.+)$)");

    // In both Unix forms capture 1 is the type letter and capture 2 is everything after the single
    // blank following the time or year, so further leading blanks stay part of the name.
    for (const auto* form : {&unixForm, &unixIsoForm}) {
        const auto m = form->match(line);
        if (!m.hasMatch()) continue;
        const QChar type = m.captured(1).at(0);
        QString name = m.captured(2);
        // For "name -> target" only the text before the first " -> " is kept; arrow > 0 leaves a
        // name that starts with the arrow whole.
        if (type == 'l') {
            const int arrow = name.indexOf(" -> ");
            if (arrow > 0) name = name.left(arrow);
        }
        // Type 'l' sets link but never folder, so a link to a folder is listed as a non-folder
        // with link set.
        return entry(name, type == 'd', type == 'l');
    }
    // Capture 1 is "<DIR>" or a size such as "1,024"; only "<DIR>", in any case, makes a folder.
    if (const auto m = dosForm.match(line); m.hasMatch())
        return entry(m.captured(2), m.captured(1).compare("<DIR>", Qt::CaseInsensitive) == 0);

    // Tested on the trimmed line, so "  total 12" is skipped as well, and only after the known
    // forms have failed.
    static const QRegularExpression total(R"(^total\s+\d+$)", QRegularExpression::CaseInsensitiveOption);
    if (total.match(line.trimmed()).hasMatch()) return std::nullopt;
    // A form we do not know (or a bare name list): the line is the name.
    return entry(line, false);
}

// Facts come before the first blank and the name after it, so blanks inside a name are kept. A
// line with no blank yields nullopt. Only the type fact is read and lowered, and a later one
// overrides an earlier one. Example: "type=dir;size=0; docs" gives name "docs" with folder true.
std::optional<FtpEntry> parseMlsdLine(const QString& rawLine) {
    QString line = rawLine;
    while (line.endsWith('\r') || line.endsWith('\n')) line.chop(1);
    const int blank = line.indexOf(' ');
    if (blank < 0) return std::nullopt;
    const QString name = line.mid(blank + 1);
    QString type;
    for (const QString& fact : line.left(blank).split(';', Qt::SkipEmptyParts)) {
        const int eq = fact.indexOf('=');
        // eq > 0 skips facts with no '=' or with an empty fact name.
        if (eq > 0 && fact.left(eq).compare("type", Qt::CaseInsensitive) == 0)
            type = fact.mid(eq + 1).toLower();
    }
    if (type == "cdir" || type == "pdir") return std::nullopt;
    // Hosts that do not follow links say "OS.unix=slink:target" or "OS.unix=symlink".
    const bool link = type.startsWith("os.unix=slink") || type.startsWith("os.unix=symlink");
    return entry(name, type == "dir", link);
}

// CR LF is folded to LF before splitting, and the line parsers chop any stray CR. Lines that parse
// to nothing are dropped, so the list may be shorter than the line count.
QList<FtpEntry> parseListing(const QString& text, bool mlsd) {
    QList<FtpEntry> out;
    QString normal = text;
    normal.replace("\r\n", "\n");
    for (const QString& line : normal.split('\n')) {
        if (line.isEmpty()) continue;
        const auto e = mlsd ? parseMlsdLine(line) : parseListLine(line);
        if (e) out.append(*e);
    }
    return out;
}

// Example: "a.txt" and folder "docs" give "a.txt", CR LF, "docs/", CR LF; an empty list gives an
// empty string.
QString formatDirReply(const QList<FtpEntry>& entries) {
    QString out;
    for (const FtpEntry& e : entries) {
        if (e.name.contains('\r') || e.name.contains('\n')) continue;
        out += e.name;
        if (e.folder) out += '/';
        out += "\r\n";
    }
    return out;
}

// The stateless decoder keeps no partial sequence between calls, so this single call judges the
// whole buffer. Any error switches the whole buffer to cp932.
QString decodeHostText(const QByteArray& bytes, bool* cp932) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    const bool bad = utf8.hasError();
    if (cp932) *cp932 = bad;
    return bad ? fromCp932(bytes) : text;
}

QByteArray encodeHostText(const QString& text, bool cp932) {
    return cp932 ? toCp932(text) : text.toUtf8();
}

// A fixed encoding is applied without checking the bytes, and *cp932 then follows the setting
// rather than the bytes; only Auto inspects them.
QString decodeHostName(const QByteArray& bytes, FtpNameEncoding encoding, bool* cp932) {
    switch (encoding) {
    case FtpNameEncoding::Utf8:
        if (cp932) *cp932 = false;
        return QString::fromUtf8(bytes);
    case FtpNameEncoding::Cp932:
        if (cp932) *cp932 = true;
        return fromCp932(bytes);
    case FtpNameEncoding::Auto:
        break;
    }
    return decodeHostText(bytes, cp932);
}

// Splits on LF in bytes and chops CRs, so one line's encoding never affects another's. The name's
// start is found in the decoded line, and the text before it is re-encoded to count bytes. Those
// bytes are then cut from the raw line.
QList<FtpListedEntry> parseListingBytes(const QByteArray& body, bool mlsd, FtpNameEncoding encoding) {
    QList<FtpListedEntry> out;
    for (QByteArray line : body.split('\n')) {
        while (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        bool cp932 = false;
        const QString text = decodeHostName(line, encoding, &cp932);
        const auto e = mlsd ? parseMlsdLine(text) : parseListLine(text);
        if (!e) continue;
        // Where the name sits in the line: at its end, or before " -> " for a link.
        qsizetype at = text.size() - e->name.size();
        bool atEnd = text.endsWith(e->name);
        // A Unix link line ends with its target, so its name starts at "name -> ". A LIST link is
        // searched even when the line ends with its name, as in "x -> x", where the target equals
        // the name.
        if (!atEnd || (e->link && !mlsd)) {
            const qsizetype arrow = text.indexOf(e->name + " -> ");
            if (arrow >= 0) {
                at = arrow;
                atEnd = false;
            }
        }
        // The text before the name is written back in as many bytes as it was
        // read from (it is plain ASCII but for odd owner names), so its length
        // in bytes tells where the name's bytes begin.
        const qsizetype from = encodeHostText(text.left(at), cp932).size();
        // At the line's end the rest of the bytes is taken; before an arrow, only as many bytes as
        // the name re-encodes to.
        QByteArray raw = atEnd ? line.mid(from) : line.mid(from, encodeHostText(e->name, cp932).size());
        // When the cut bytes do not decode back to the same name, as when the prefix held text of
        // another byte length, the name re-encoded under the line's encoding is used.
        if (decodeHostName(raw, encoding) != e->name) raw = encodeHostText(e->name, cp932);
        out.append({*e, raw, cp932});
    }
    return out;
}

// Returns 0 at or past the end, and the whole remainder when size is zero or less or covers it.
// Example: size 4 with a high surrogate at pos+3 gives 3. Size 1 on a high surrogate gives 2, so
// the pair goes out whole and each call still advances.
int chunkLength(const QString& text, int pos, int size) {
    const int left = text.size() - pos;
    if (left <= 0) return 0;
    if (size <= 0 || size >= left) return left;
    int n = size;
    if (text.at(pos + n - 1).isHighSurrogate()) n = (n > 1) ? n - 1 : n + 1;
    return n;
}

namespace {

// Splits "A B" into two arguments at one of its blanks. A quoted first
// argument ends at its closing quote; otherwise score decides.
struct Split {
    // first is the text before the chosen blank; second is the text after it, unquoted.
    QString first, second;
};

// Reads a quoted argument starting at s[0] == '"': a doubled quote inside is
// one quote; the argument ends at a single quote. The index after the closing
// quote, or -1 when there is none.
int readQuoted(const QString& s, QString* out) {
    out->clear();
    for (int i = 1; i < s.size(); ++i) {
        if (s.at(i) != '"') {
            *out += s.at(i);
            continue;
        }
        // Example: inside quotes, a""b yields a"b, with the doubled pair consumed in one step.
        if (i + 1 < s.size() && s.at(i + 1) == '"') {
            *out += '"';
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

// The argument without its quotes when it is one whole quoted argument;
// otherwise as it is (a name may hold quotes of its own).
QString unquote(const QString& s) {
    if (s.size() < 2 || !s.startsWith('"') || !s.endsWith('"')) return s;
    QString inner;
    // Only a string whose closing quote falls exactly at its end is unwrapped; "a" "b" closes
    // early and is returned as it is.
    return readQuoted(s, &inner) == s.size() ? inner : s;
}

// A leading quote fixes the split: the quoted argument must be followed by one blank and at least
// one more character, or the result is nullopt. Otherwise each inner blank is tried and the
// highest score wins, and bestScore starting at -1 lets any non-negative score take the first
// candidate.
std::optional<Split> splitTwo(const QString& rest, const std::function<int(const QString&, const QString&)>& score) {
    if (rest.startsWith('"')) {
        QString first;
        const int end = readQuoted(rest, &first);
        if (end < 0 || end + 1 >= rest.size() || rest.at(end) != ' ') return std::nullopt;
        return Split{first, unquote(rest.mid(end + 1))};
    }
    std::optional<Split> best;
    int bestScore = -1;
    for (int i = 0; i < rest.size(); ++i) {
        if (rest.at(i) != ' ' || i == 0 || i + 1 >= rest.size()) continue;
        Split s{rest.left(i), unquote(rest.mid(i + 1))};
        const int sc = score(s.first, s.second);
        if (sc >= bestScore) {  // ties go to the later blank
            bestScore = sc;
            best = s;
        }
    }
    return best;
}

}  // namespace

// CR and LF are chopped and leading blanks removed. The keyword is lowered, and the rest is kept
// as typed. An unknown keyword, or cd or delete with no argument, gives kind Invalid.
FtpOperation parseFtpOperation(const QString& operation,
                               const std::function<bool(const QString&)>& localExists) {
    QString op = operation;
    while (op.endsWith('\r') || op.endsWith('\n')) op.chop(1);
    while (op.startsWith(' ')) op.remove(0, 1);
    const int blank = op.indexOf(' ');
    const QString word = (blank < 0 ? op : op.left(blank)).toLower();
    const QString rest = blank < 0 ? QString() : op.mid(blank + 1);

    FtpOperation out;
    if (word == "dir" || word == "ls") {
        out.kind = FtpOperation::Dir;
        out.first = unquote(rest);
    } else if (word == "cdup") {
        out.kind = FtpOperation::Cd;
        out.first = "..";
    } else if (word == "cd" || word == "cwd") {
        if (rest.isEmpty()) return {};
        out.kind = FtpOperation::Cd;
        out.first = unquote(rest);
    } else if (word == "delete" || word == "del" || word == "dele") {
        if (rest.isEmpty()) return {};
        out.kind = FtpOperation::Delete;
        out.first = unquote(rest);
    } else if (word == "close" || word == "quit") {
        out.kind = FtpOperation::Close;
    } else if (word == "put" || word == "send") {
        // put LOCAL REMOTE: the remote is absolute and ends with the local name.
        auto split = splitTwo(rest, [&](const QString& local, const QString& remote) {
            // The weights 4, 2 and 1 let an absolute remote outrank a name match, which outranks
            // an existing local file. Example: "put my file.txt /up/my file.txt" scores 6 at the
            // second blank and 0 at the others.
            int s = 0;
            if (remote.startsWith('/')) s += 4;
            if (lastSegment(local) == lastSegment(remote)) s += 2;
            if (localExists && localExists(local)) s += 1;
            return s;
        });
        if (!split) return {};
        out.kind = FtpOperation::Put;
        out.first = split->first;
        out.second = split->second;
    } else if (word == "get" || word == "recv") {
        auto split = splitTwo(rest, [](const QString& remote, const QString& local) {
            // The same weights apply with the arguments swapped and no existence check.
            int s = 0;
            if (local.startsWith('/')) s += 4;
            if (lastSegment(local) == lastSegment(remote)) s += 2;
            return s;
        });
        if (!split) return {};
        out.kind = FtpOperation::Get;
        out.first = split->first;
        out.second = split->second;
    }
    return out;
}

// An absolute target discards cwd, ".." at the root stays at the root, and doubled slashes vanish.
// Example: cwd "/a/b" with "../c/./d" gives "/a/c/d", and an empty target gives "/a/b".
QString ftpResolvePath(const QString& cwd, const QString& target) {
    QStringList parts;
    if (!target.startsWith('/')) parts = cwd.split('/', Qt::SkipEmptyParts);
    for (const QString& seg : target.split('/', Qt::SkipEmptyParts)) {
        if (seg == ".") continue;
        if (seg == "..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(seg);
    }
    return "/" + parts.join('/');
}

// The path is read from the first quote, with a doubled quote counting as one, and ends at the
// first lone quote. When there is no quote or no closing one, the result is an empty string.
QString parsePwdReply(const QString& reply) {
    const int open = reply.indexOf('"');
    if (open < 0) return {};
    QString path;
    for (int i = open + 1; i < reply.size(); ++i) {
        if (reply.at(i) == '"') {
            if (i + 1 < reply.size() && reply.at(i + 1) == '"') {
                path += '"';
                ++i;
                continue;
            }
            return path;
        }
        path += reply.at(i);
    }
    return {};
}

QString ftpBaseUrl(const QString& url) {
    QString s = url.trimmed();
    QString scheme = "ftp";
    // A scheme typed into the host box comes on top of the one the window adds.
    for (int sep; (sep = s.indexOf("://")) >= 0 && s.indexOf('/') == sep + 1;) {
        scheme = s.left(sep).toLower();
        s = s.mid(sep + 3);
    }
    const int slash = s.indexOf('/');
    if (slash >= 0) s = s.left(slash);
    const int at = s.lastIndexOf('@');
    if (at >= 0) s = s.mid(at + 1);
    return scheme + "://" + s;
}

// Each segment is encoded in the host's encoding and then percent-encoded, so a blank becomes %20.
// For the root with folder set the result is base + "/%2F" with no final slash.
QString ftpPathUrl(const QString& base, const QString& absPath, bool folder, bool cp932) {
    const QStringList segments = absPath.split('/', Qt::SkipEmptyParts);
    QStringList encoded;
    for (const QString& seg : segments)
        encoded << QString::fromLatin1(encodeHostText(seg, cp932).toPercentEncoding());
    QString url = base + "/%2F" + encoded.join('/');
    if (folder && !encoded.isEmpty()) url += '/';
    return url;
}

// Segments are taken as the host's own bytes, so no encoding is chosen, and empty segments from
// doubled slashes are skipped.
QString ftpPathUrl(const QString& base, const QByteArray& absPath, bool folder) {
    QStringList encoded;
    for (const QByteArray& seg : absPath.split('/'))
        if (!seg.isEmpty()) encoded << QString::fromLatin1(seg.toPercentEncoding());
    QString url = base + "/%2F" + encoded.join('/');
    if (folder && !encoded.isEmpty()) url += '/';
    return url;
}

// Inverse of readQuoted: a"b becomes "a""b".
QString quoteFtpArgument(const QString& text) {
    QString out = text;
    out.replace('"', QStringLiteral("\"\""));
    return '"' + out + '"';
}

// The number goes before the last dot, and a dot at index 0 counts as no extension. Example:
// "photo.jpg" with 2 gives "photo(2).jpg", and ".cfg" with 1 gives ".cfg(1)".
QString numberedName(const QString& name, int n) {
    if (n <= 0) return name;
    const int dot = name.lastIndexOf('.');
    if (dot > 0) return name.left(dot) + QString("(%1)").arg(n) + name.mid(dot);
    return name + QString("(%1)").arg(n);
}
