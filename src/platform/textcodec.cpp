#include "textcodec.h"

#include <QRegularExpression>

#include <iconv.h>

#include <cerrno>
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

QString charsetFromMeta(const QByteArray& body) {
    const QString head = QString::fromLatin1(body.left(8192));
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

QString decodeWith(const QByteArray& body, const QString& charset) {
    if (body.isEmpty()) return {};
    if (charset == "UTF-8") return QString::fromUtf8(body);
    // Straight into UTF-16, the form QString keeps, without a UTF-8 detour.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const char* target = "UTF-16LE";
#else
    const char* target = "UTF-16BE";
#endif
    iconv_t cd = converter(target, charset.toLatin1());
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromUtf8(body);
    QString out;
    out.reserve(body.size());
    QByteArray src = body;
    char* in = src.data();
    size_t inLeft = static_cast<size_t>(src.size());
    std::vector<char16_t> buf(32 * 1024);
    while (inLeft > 0) {
        char* o = reinterpret_cast<char*>(buf.data());
        size_t outLeft = buf.size() * sizeof(char16_t);
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(QStringView(buf.data(), static_cast<qsizetype>((o - reinterpret_cast<char*>(buf.data())) / 2)));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // Undecodable byte: mark it and go on.
            out.append(QChar(0xFFFD));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

QString decodePage(const QByteArray& body, const QString& contentType) {
    return decodeWith(body, detectCharset(body, contentType));
}
