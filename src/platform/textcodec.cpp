#include "textcodec.h"

#include <QRegularExpression>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Opening an iconv converter costs more than decoding a small page with it:
// each thread keeps the ones it opened (a scan decodes hundreds of pages in
// one or two charsets) and resets them before each use.
class ConverterCache {
public:
    ~ConverterCache() {
        for (const Entry& e : m_entries) iconv_close(e.cd);
    }
    // A converter from `from` to `to`, reset to its initial state; (iconv_t)-1 when unknown.
    iconv_t get(const char* to, const QByteArray& from) {
        for (const Entry& e : m_entries) {
            if (e.to == to && e.from == from) {
                if (e.cd != reinterpret_cast<iconv_t>(-1)) iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
                return e.cd;
            }
        }
        iconv_t cd = iconv_open(to, from.constData());
        if (cd == reinterpret_cast<iconv_t>(-1)) return cd;  // not kept: an unknown name costs no slot
        m_entries.push_back({QByteArray(to), from, cd});
        return cd;
    }

private:
    struct Entry {
        QByteArray to;
        QByteArray from;
        iconv_t cd;
    };
    std::vector<Entry> m_entries;
};

iconv_t converter(const char* to, const QByteArray& from) {
    thread_local ConverterCache cache;
    return cache.get(to, from);
}

QString normalizeCharset(QString name) {
    name = name.trimmed().toLower();
    name.remove('"').remove('\'');
    if (name.isEmpty()) return {};
    if (name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "x-sjis" ||
        name == "windows-31j" || name == "cp932" || name == "ms932" || name == "ms_kanji" ||
        name == "csshiftjis")
        return "CP932";
    if (name == "euc-jp" || name == "x-euc-jp" || name == "eucjp" || name == "cseucpkdfmtjapanese")
        return "EUC-JP";
    if (name == "utf-8" || name == "utf8") return "UTF-8";
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii")
        return "WINDOWS-1252";
    return name.toUpper();
}

bool iconvKnows(const QString& charset) {
    return converter("UTF-8", charset.toLatin1()) != reinterpret_cast<iconv_t>(-1);
}

QString charsetFromContentType(const QString& contentType) {
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_\\-.:]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(contentType);
    return m.hasMatch() ? normalizeCharset(m.captured(1)) : QString();
}

// The position of the last "=" that follows the word "charset" (in any
// case, blanks between), or -1. Anything a regular expression's \s might
// match counts as a blank here: a "=" too many only makes the text searched
// longer, never different.
qsizetype lastCharsetEquals(const QByteArray& bytes) {
    const auto blank = [](unsigned char c) {
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0;
    };
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    qsizetype last = -1;
    for (const char* eq = begin; (eq = static_cast<const char*>(std::memchr(eq, '=', size_t(end - eq))));
         ++eq) {
        const char* w = eq;
        while (w > begin && blank(uchar(w[-1]))) --w;
        if (w - begin < 7) continue;
        if (QByteArrayView(w - 7, 7).compare("charset", Qt::CaseInsensitive) == 0) last = eq - begin;
    }
    return last;
}

QString charsetFromMeta(const QByteArray& body) {
    // A match lies inside one tag and holds the word "charset": what follows
    // the tag of its last occurrence cannot change the answer, and without
    // the word there is none.
    QByteArray bytes = body.left(8192);
    const qsizetype last = lastCharsetEquals(bytes);
    if (last < 0) return {};
    const qsizetype close = bytes.indexOf('>', last);
    if (close >= 0) bytes.truncate(close + 1);
    const QString head = QString::fromLatin1(bytes);
    static const QRegularExpression re(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_\\-.:]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(head);
    return m.hasMatch() ? normalizeCharset(m.captured(1)) : QString();
}

bool isValidUtf8(const QByteArray& b) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int extra = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

bool convertsCleanly(const QByteArray& body, const char* charset) {
    iconv_t cd = converter("UTF-8", QByteArray(charset));
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    QByteArray src = body;
    char* in = src.data();
    size_t inLeft = static_cast<size_t>(src.size());
    std::vector<char> buf(64 * 1024);
    bool ok = true;
    while (inLeft > 0) {
        char* o = buf.data();
        size_t outLeft = buf.size();
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            ok = false;
            break;
        }
    }
    return ok;
}

QString inspect(const QByteArray& body) {
    if (isValidUtf8(body)) return "UTF-8";
    // Bytes 0x80-0x9F lead only Shift_JIS characters (EUC-JP uses just 0x8E
    // and 0x8F there), so they settle the question when present.
    bool sjisLead = false;
    for (char ch : body) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F && c != 0x8E && c != 0x8F) { sjisLead = true; break; }
    }
    if (!sjisLead && convertsCleanly(body, "EUC-JP")) return "EUC-JP";
    return "CP932";
}

}  // namespace

QString detectCharset(const QByteArray& body, const QString& contentType) {
    QString cs = charsetFromContentType(contentType);
    if (!cs.isEmpty() && iconvKnows(cs)) return cs;
    cs = charsetFromMeta(body);
    if (!cs.isEmpty() && iconvKnows(cs)) return cs;
    return inspect(body);
}

namespace {

// UTF-16 in this machine's byte order: what QString holds.
const char* utf16Target() {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return "UTF-16LE";
#else
    return "UTF-16BE";
#endif
}

// Charsets whose bytes 0x00-0x7F are ASCII wherever they stand (in Shift_JIS
// a second byte may look like ASCII; its own table below deals with that).
enum class AsciiFamily { None, ShiftJis, Euc, SingleByte };

AsciiFamily asciiFamily(const QString& charset) {
    if (charset == QLatin1String("CP932")) return AsciiFamily::ShiftJis;
    if (charset == QLatin1String("EUC-JP")) return AsciiFamily::Euc;
    if (charset == QLatin1String("WINDOWS-1252")) return AsciiFamily::SingleByte;
    return AsciiFamily::None;
}

// Shift_JIS (CP932) as a table, filled once from iconv's own answers: half
// of a Japanese page's bytes are two-byte characters, and iconv's two
// conversion steps per character cost more than the rest of a scan's walk.
class Cp932Table {
public:
    static const Cp932Table& get() {
        static const Cp932Table table;
        return table;
    }
    static bool isLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
    // The character of a lead byte and the byte after it; 0 when the pair is none.
    char16_t pair(unsigned char lead, unsigned char trail) const { return m_pairs[size_t(lead - 0x80) * 256 + trail]; }
    // The character of a byte >= 0x80 that is no lead byte; U+FFFD when it is none.
    char16_t single(unsigned char c) const { return m_singles[c - 0x80]; }

private:
    Cp932Table() : m_pairs(size_t(0x7D) * 256, 0) {
        iconv_t cd = iconv_open(utf16Target(), "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;  // every pair stays "none"
        for (int c = 0x80; c <= 0xFF; ++c) {
            char byte = char(c);
            char16_t ch = 0xFFFD;
            char* in = &byte;
            size_t inLeft = 1;
            char* o = reinterpret_cast<char*>(&ch);
            size_t outLeft = sizeof ch;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (isLead(uchar(c)) || iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1) || inLeft != 0) ch = 0xFFFD;
            m_singles[c - 0x80] = ch;
        }
        // All pairs of one lead byte in one call: each valid pair gives one
        // UTF-16 unit (CP932 has nothing beyond the BMP); a refused pair is skipped.
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(uchar(lead))) continue;
            QByteArray pairs;
            for (int trail = 0x40; trail <= 0xFC; ++trail) pairs.append(char(lead)).append(char(trail));
            char* in = pairs.data();
            size_t inLeft = size_t(pairs.size());
            while (inLeft >= 2) {
                char16_t units[256];
                char* o = reinterpret_cast<char*>(units);
                size_t outLeft = sizeof units;
                char* const from = in;
                const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
                const qsizetype made = (o - reinterpret_cast<char*>(units)) / 2;
                if ((in - from) != made * 2) break;  // not one unit per pair: leave the rest "none"
                for (qsizetype k = 0; k < made; ++k)
                    m_pairs[size_t(lead - 0x80) * 256 + uchar(from[2 * k + 1])] = units[k];
                if (r == size_t(-1)) {
                    in += 2;  // this pair is none
                    inLeft -= 2;
                    iconv(cd, nullptr, nullptr, nullptr, nullptr);
                }
            }
        }
        iconv_close(cd);
    }

    std::vector<char16_t> m_pairs;
    char16_t m_singles[128] = {};
};

// Shift_JIS into `out` (room for one character per byte): what iconv gives
// for the whole body, a byte that starts no character marked U+FFFD.
qsizetype decodeCp932(const unsigned char* p, qsizetype n, char16_t* out) {
    const Cp932Table& table = Cp932Table::get();
    char16_t* d = out;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            // Markup comes in long runs of ASCII: eight bytes at a time.
            while (i + 8 <= n) {
                quint64 word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ULL) break;
                for (int k = 0; k < 8; ++k) d[k] = p[i + k];
                d += 8;
                i += 8;
            }
            while (i < n && p[i] < 0x80) *d++ = p[i++];
        } else if (!Cp932Table::isLead(c)) {
            *d++ = table.single(c);
            ++i;
        } else if (const char16_t ch = i + 1 < n ? table.pair(c, p[i + 1]) : 0) {
            *d++ = ch;
            i += 2;
        } else {
            *d++ = 0xFFFD;  // the next byte is read on its own
            ++i;
        }
    }
    return d - out;
}

// Appends the decoded bytes [in, in + inLeft) to `out` at `written`, growing
// it as needed. An undecodable byte becomes U+FFFD and decoding goes on.
void iconvInto(iconv_t cd, const char* from, size_t inLeft, QString& out, qsizetype& written) {
    char* in = const_cast<char*>(from);  // iconv's signature; it does not write
    while (inLeft > 0) {
        // One character per byte covers these charsets; E2BIG asks for more.
        if (out.size() - written < qsizetype(inLeft) + 2) out.resize(written + qsizetype(inLeft) + 64);
        char* o = reinterpret_cast<char*>(out.data() + written);
        size_t outLeft = size_t(out.size() - written) * sizeof(char16_t);
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        written = (o - reinterpret_cast<char*>(out.data())) / qsizetype(sizeof(char16_t));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) {
            out.resize(out.size() + out.size() / 2 + 64);
            continue;
        }
        out[written++] = QChar(0xFFFD);
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace

QString decodeWith(const QByteArray& body, const QString& charset) {
    if (body.isEmpty()) return {};
    if (charset == "UTF-8") return QString::fromUtf8(body);
    // Straight into UTF-16, the form QString keeps, without a UTF-8 detour.
    iconv_t cd = converter(utf16Target(), charset.toLatin1());
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromUtf8(body);

    // Characters never outnumber bytes here but for a rare charset; the
    // buffer grows when they do.
    QString out(body.size() + 64, Qt::Uninitialized);
    qsizetype written = 0;
    const AsciiFamily family = asciiFamily(charset);
    if (family == AsciiFamily::None) {
        iconvInto(cd, body.constData(), size_t(body.size()), out, written);
        out.truncate(written);
        return out;
    }
    if (family == AsciiFamily::ShiftJis) {
        written = decodeCp932(reinterpret_cast<const unsigned char*>(body.constData()), body.size(),
                              reinterpret_cast<char16_t*>(out.data()));
        out.truncate(written);
        return out;
    }
    // A page is mostly markup: ASCII is copied as it is, and only the runs of
    // other characters go through iconv (most of the work it does per byte).
    const auto* p = reinterpret_cast<const unsigned char*>(body.constData());
    const qsizetype n = body.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype asciiStart = i;
        while (i < n && p[i] < 0x80) ++i;
        char16_t* d = reinterpret_cast<char16_t*>(out.data()) + written;
        for (qsizetype k = asciiStart; k < i; ++k) *d++ = p[k];
        written += i - asciiStart;
        if (i == n) break;
        const qsizetype runStart = i;
        while (i < n && p[i] >= 0x80) ++i;
        iconvInto(cd, body.constData() + runStart, size_t(i - runStart), out, written);
    }
    out.truncate(written);
    return out;
}

QString decodePage(const QByteArray& body, const QString& contentType) {
    return decodeWith(body, detectCharset(body, contentType));
}
