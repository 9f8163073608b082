/*
 * Classifies addresses by file extension against one static table, splits `srcset` values into
 * address-and-descriptor candidates and picks the largest, and lists the addresses a CSS text
 * names through url(…) and @import. mediaKind reads the table through a hash built on first use,
 * and mediaExtensions reads it as a list in table order. Srcset and CSS text are each read in one
 * left-to-right pass. The CSS reader keeps a single position that all its helpers advance, so each
 * helper starts exactly where the previous one stopped.
 */
#include "media_rules.h"

#include <QHash>

namespace scan {

namespace {

// One row of the media table: a lower-case extension without its dot, and the kind it maps to.
struct MediaEntry {
    const char* extension;
    MediaKind kind;
};

// The media table.
constexpr MediaEntry kMedia[] = {
    {"jpg", MediaKind::Image},  {"jpeg", MediaKind::Image}, {"jpe", MediaKind::Image},
    {"jfif", MediaKind::Image}, {"png", MediaKind::Image},  {"gif", MediaKind::Image},
    {"webp", MediaKind::Image}, {"avif", MediaKind::Image}, {"bmp", MediaKind::Image},
    {"svg", MediaKind::Image},  {"ico", MediaKind::Image},  {"tif", MediaKind::Image},
    {"tiff", MediaKind::Image}, {"heic", MediaKind::Image},

    {"mp3", MediaKind::Sound},  {"m4a", MediaKind::Sound},  {"aac", MediaKind::Sound},
    {"ogg", MediaKind::Sound},  {"oga", MediaKind::Sound},  {"opus", MediaKind::Sound},
    {"flac", MediaKind::Sound}, {"wav", MediaKind::Sound},  {"mid", MediaKind::Sound},
    {"midi", MediaKind::Sound}, {"ra", MediaKind::Sound},   {"ram", MediaKind::Sound},
    {"wma", MediaKind::Sound},

    {"mp4", MediaKind::Video},  {"m4v", MediaKind::Video},  {"webm", MediaKind::Video},
    {"mov", MediaKind::Video},  {"mpg", MediaKind::Video},  {"mpeg", MediaKind::Video},
    {"avi", MediaKind::Video},  {"wmv", MediaKind::Video},  {"mkv", MediaKind::Video},
    {"flv", MediaKind::Video},  {"3gp", MediaKind::Video},  {"ogv", MediaKind::Video},
};

// The longest extension in kMedia, in characters. mediaKind looks for the dot no further back than
// this plus one from the end of the path, so a longer extension is never recognised.
constexpr int kLongestExtension = 4;

// Built once, on the first call, from kMedia. The function-local static makes that build happen
// once even under concurrent first calls, and later calls return the same table.
const QHash<QString, MediaKind>& mediaByExtension() {
    static const QHash<QString, MediaKind> table = [] {
        QHash<QString, MediaKind> t;
        for (const MediaEntry& e : kMedia) t.insert(QString::fromLatin1(e.extension), e.kind);
        return t;
    }();
    return table;
}

// The blanks of both the srcset and the CSS readers: space, tab, line feed, carriage return and
// form feed.
bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

// Either case counts; starts and continues a CSS escape.
bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// A number of a srcset descriptor: digits with an optional fraction and
// exponent, nothing else. False for anything a browser would refuse.
bool descriptorNumber(QStringView text, double* value) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || u == u'.' || u == u'e' || u == u'E' || u == u'+' || u == u'-')) return false;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The value must be positive and at most 1e12: "0" and "-2" pass the character check but are
    // refused here, which in turn drops their candidate.
    if (!ok || !(v > 0) || v > 1e12) return false;
    *value = v;
    return true;
}

}  // namespace

MediaKind mediaKind(QStringView address) {
    qsizetype end = address.size();
    for (qsizetype i = 0; i < address.size(); ++i) {
        // Cuts at the first "?" or "#", so "a.mp3?x=1#t" is read as "a.mp3".
        if (address[i] == u'?' || address[i] == u'#') {
            end = i;
            break;
        }
    }
    const QStringView path = address.left(end);
    // The extension is what follows the last dot of the last path segment.
    qsizetype dot = -1;
    // Walks back at most five characters. A "/" met first means the last segment has no extension.
    // For "a.JPEG" (size 6) the loop checks indexes 5 down to 0 and finds the dot at 1. For
    // "x.mpeg4" it checks 6 down to 2, never reaches the dot, and the result is None.
    for (qsizetype i = path.size() - 1; i >= 0 && i >= path.size() - kLongestExtension - 1; --i) {
        if (path[i] == u'/') break;
        if (path[i] == u'.') {
            dot = i;
            break;
        }
    }
    // No dot, or a dot as the last character ("file."), gives None before any lookup.
    if (dot < 0 || dot + 1 >= path.size()) return MediaKind::None;
    // Lower-casing makes the lookup case-blind. An extension not in the table, such as "html",
    // falls back to None.
    return mediaByExtension().value(path.mid(dot + 1).toString().toLower(), MediaKind::None);
}

// Built once on the first call, in kMedia order, and never changed afterwards, so callers may keep
// the reference.
const QStringList& mediaExtensions() {
    static const QStringList list = [] {
        QStringList l;
        for (const MediaEntry& e : kMedia) l << QString::fromLatin1(e.extension);
        return l;
    }();
    return list;
}

std::vector<SrcsetCandidate> parseSrcset(QStringView text) {
    std::vector<SrcsetCandidate> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Each round reads one candidate: leading blanks and commas, then the address, then its
    // descriptors up to the next comma.
    while (i < n) {
        // Leading spaces and commas.
        while (i < n && (isSpace(text[i]) || text[i] == u',')) ++i;
        if (i >= n) break;
        // The address runs to the next space; trailing commas end the candidate.
        const qsizetype urlStart = i;
        while (i < n && !isSpace(text[i])) ++i;
        qsizetype urlEnd = i;
        bool endedByComma = false;
        // A comma glued to the end of the address ends the candidate with no descriptors: in
        // "a.jpg, b.jpg 2x" the first address is "a.jpg" with density 1. A comma inside the
        // address, as in "a.jpg?w=1,2 2x", stays part of it.
        while (urlEnd > urlStart && text[urlEnd - 1] == u',') {
            --urlEnd;
            endedByComma = true;
        }
        SrcsetCandidate c;
        c.url = text.mid(urlStart, urlEnd - urlStart).toString();
        bool valid = true;
        if (!endedByComma) {
            // Descriptors up to the next comma outside parentheses.
            QStringList descriptors;
            QString current;
            bool inParens = false;
            // Blanks and commas inside parentheses belong to the current descriptor, so "f(1, 2)"
            // is one token. It ends in neither w, x nor h, and so makes the candidate invalid.
            for (; i < n; ++i) {
                const QChar ch = text[i];
                if (inParens) {
                    if (ch == u')') inParens = false;
                    current += ch;
                } else if (isSpace(ch)) {
                    if (!current.isEmpty()) descriptors << current;
                    current.clear();
                } else if (ch == u',') {
                    // The comma is consumed so the outer loop starts after it.
                    ++i;
                    break;
                } else {
                    if (ch == u'(') inParens = true;
                    current += ch;
                }
            }
            if (!current.isEmpty()) descriptors << current;
            bool seenWidth = false;
            bool seenDensity = false;
            for (const QString& d : descriptors) {
                // The number is the descriptor without its last letter: "100w" gives "100".
                const QStringView number = QStringView(d).chopped(1);
                double v = 0;
                // A width must be a whole number and the first descriptor of either kind. "1.5w"
                // fails the whole-number test, and "2x 100w" fails because a density was already
                // seen; either makes the candidate invalid.
                if (d.endsWith(u'w') && !seenWidth && !seenDensity && descriptorNumber(number, &v) &&
                    v == double(qint64(v))) {
                    c.width = v;
                    seenWidth = true;
                } else if (d.endsWith(u'x') && !seenWidth && !seenDensity && descriptorNumber(number, &v)) {
                    c.density = v;
                    seenDensity = true;
                } else if (d.endsWith(u'h')) {
                    // A height hint: allowed, not used.
                } else {
                    // Any other descriptor, such as "2y", or a second density, invalidates the
                    // candidate.
                    valid = false;
                }
            }
        }
        // An invalid candidate is dropped whole, and reading goes on with the next one.
        if (valid && !c.url.isEmpty()) out.push_back(std::move(c));
    }
    return out;
}

int largestCandidate(const std::vector<SrcsetCandidate>& candidates) {
    int best = -1;
    for (int i = 0; i < int(candidates.size()); ++i) {
        if (best < 0) {
            best = i;
            continue;
        }
        const SrcsetCandidate& b = candidates[size_t(best)];
        const SrcsetCandidate& c = candidates[size_t(i)];
        // Any width beats no width, a greater width beats a smaller one, and density only matters
        // while the best has no width. For [2x, 100w, 50w], index 0 starts as best, 100w replaces
        // it, and 50w does not, so 1 is returned. Strict comparisons keep the earlier candidate on
        // a tie.
        const bool better = c.width > 0 ? (b.width <= 0 || c.width > b.width)
                                        : (b.width <= 0 && c.density > b.density);
        if (better) best = i;
    }
    return best;
}

namespace {

// A forward reader of CSS text: comments, strings, escapes and url(…) as the
// CSS syntax reads them, without building tokens nobody asks for.
class CssReader {
public:
    // imports may be null; run then gathers imports in a local list that is discarded.
    CssReader(QStringView css, QStringList* imports) : m_css(css), m_imports(imports) {}

    QStringList run() {
        QStringList out;
        QStringList ignoredImports;
        QStringList& imports = m_imports ? *m_imports : ignoredImports;
        const qsizetype n = m_css.size();
        while (m_i < n) {
            const QChar c = m_css[m_i];
            // Comments are skipped whole, so "url(" inside one is never seen.
            if (c == u'/' && m_i + 1 < n && m_css[m_i + 1] == u'*') {
                skipComment();
            } else if (c == u'"' || c == u'\'') {
                ++m_i;
                const QString s = readString(c);
                // A quoted string right after @import (blanks between allowed) is an import
                // target. Any other string is skipped unread, which keeps "url(" inside a string
                // from counting.
                if (m_afterImport && !s.isEmpty()) imports << s;
                m_afterImport = false;
            } else if (c == u'\\') {
                // An escaped character is part of an identifier, never a url( start.
                m_i += 2;
                m_afterImport = false;
            } else if (isIdentStart(c) || c == u'@' || c == u'-') {
                const qsizetype start = m_i;
                ++m_i;
                while (m_i < n && isIdentChar(m_css[m_i])) ++m_i;
                const QStringView word = m_css.mid(start, m_i - start);
                // "url" in any case must be followed directly by "(": "URL(a.png)" counts, "url
                // (a.png)" does not.
                if (m_i < n && m_css[m_i] == u'(' && word.compare(u"url", Qt::CaseInsensitive) == 0) {
                    ++m_i;
                    const QString u = readUrl();
                    // After @import the address goes to imports instead of the result: "@import
                    // url(b.css)" lists "b.css" there.
                    if (!u.isEmpty()) (m_afterImport ? imports : out) << u;
                    m_afterImport = false;
                } else {
                    // Any other word clears the @import state; only "@import" itself sets it.
                    m_afterImport = word.compare(u"@import", Qt::CaseInsensitive) == 0;
                }
            } else {
                // Blanks keep the @import state, so "@import   'b.css'" still counts; any other
                // character clears it.
                if (!isSpace(c)) m_afterImport = false;
                ++m_i;
            }
        }
        return out;
    }

private:
    static bool isIdentStart(QChar c) {
        const char16_t u = c.unicode();
        // Every code unit from 0x80 on counts, surrogates included, so non-ASCII names are read as
        // words.
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' || u >= 0x80;
    }
    static bool isIdentChar(QChar c) {
        const char16_t u = c.unicode();
        return isIdentStart(c) || (u >= u'0' && u <= u'9') || u == u'-';
    }

    void skipComment() {
        // An unclosed comment runs to the end of the text.
        const qsizetype close = m_css.indexOf(u"*/", m_i + 2);
        m_i = close < 0 ? m_css.size() : close + 2;
    }

    // An escape after its backslash: up to six hex digits and one space, or
    // the next character itself.
    void readEscape(QString& into) {
        const qsizetype n = m_css.size();
        if (m_i >= n) return;
        if (isHex(m_css[m_i])) {
            uint code = 0;
            int digits = 0;
            // Each digit shifts the code four bits left, for at most six digits. "\41 x" gives "A"
            // and consumes the one space after the digits, leaving "x" for the next read.
            while (m_i < n && digits < 6 && isHex(m_css[m_i])) {
                code = code * 16 + uint(QStringView(m_css.mid(m_i, 1)).toUInt(nullptr, 16));
                ++m_i;
                ++digits;
            }
            if (m_i < n && isSpace(m_css[m_i])) ++m_i;
            // Zero, a surrogate value or a value beyond the last code point becomes U+FFFD.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
            const char32_t cp = code;
            into += QString::fromUcs4(&cp, 1);
        } else {
            // A character that is not hex is taken literally, so "\)" yields ")".
            into += m_css[m_i++];
        }
    }

    // A string after its opening quote, up to the closing one. A raw line
    // break ends it unfinished (a browser drops such a string's declaration,
    // but its address is still worth listing).
    QString readString(QChar quote) {
        QString s;
        const qsizetype n = m_css.size();
        while (m_i < n) {
            const QChar c = m_css[m_i];
            if (c == quote) {
                ++m_i;
                break;
            }
            // The line break is left unread; run then passes over it as a blank.
            if (c == u'\n') break;
            if (c == u'\\') {
                ++m_i;
                // A backslash before a line break drops both. A backslash at the very end makes
                // readEscape return with nothing added.
                if (m_i < n && m_css[m_i] == u'\n') {
                    ++m_i;  // line continuation
                } else {
                    readEscape(s);
                }
                continue;
            }
            s += c;
            ++m_i;
        }
        return s;
    }

    // url( … ) after the parenthesis, quoted or not. The end of the text
    // ends an unterminated one.
    QString readUrl() {
        const qsizetype n = m_css.size();
        while (m_i < n && isSpace(m_css[m_i])) ++m_i;
        QString u;
        if (m_i < n && (m_css[m_i] == u'"' || m_css[m_i] == u'\'')) {
            const QChar quote = m_css[m_i++];
            u = readString(quote);
            // Whatever stands before the ")" (image hints, garbage) is passed over.
            while (m_i < n && m_css[m_i] != u')') ++m_i;
            if (m_i < n) ++m_i;
            return u;
        }
        while (m_i < n) {
            const QChar c = m_css[m_i];
            if (c == u')') {
                ++m_i;
                break;
            }
            // Blanks are allowed only directly before ")": "url( a.png )" gives "a.png", while
            // "url(a b.png)" gives nothing.
            if (isSpace(c)) {
                while (m_i < n && isSpace(m_css[m_i])) ++m_i;
                if (m_i < n && m_css[m_i] == u')') {
                    ++m_i;
                    break;
                }
                // Space inside an unquoted url is an error: the whole url is bad.
                return skipBadUrl();
            }
            // A quote or "(" inside an unquoted url makes the whole url bad.
            if (c == u'"' || c == u'\'' || c == u'(') return skipBadUrl();
            if (c == u'\\') {
                ++m_i;
                // An escaped line break is not allowed in an unquoted url.
                if (m_i < n && m_css[m_i] == u'\n') return skipBadUrl();
                readEscape(u);
                continue;
            }
            u += c;
            ++m_i;
        }
        return u;
    }

    // Skips to the ")" that closes a bad url, stepping over each escaped character so that "\)"
    // does not end it. It returns empty, and callers never list an empty address.
    QString skipBadUrl() {
        const qsizetype n = m_css.size();
        while (m_i < n && m_css[m_i] != u')') {
            if (m_css[m_i] == u'\\') ++m_i;
            ++m_i;
        }
        if (m_i < n) ++m_i;
        return QString();
    }

    // A view only: the caller's text must outlive the reader, as it does inside cssUrls.
    QStringView m_css;
    QStringList* m_imports = nullptr;
    // The single read position shared by run and every helper.
    qsizetype m_i = 0;
    // True while the last meaningful token was "@import"; it decides whether the next string or
    // url goes to imports.
    bool m_afterImport = false;
};

}  // namespace

// A fresh reader per call, so no state carries over from one text to the next.
QStringList cssUrls(QStringView css, QStringList* imports) { return CssReader(css, imports).run(); }

}  // namespace scan
