#include "scan_rules.h"

#include <algorithm>
#include <array>
#include <vector>

namespace scan {

namespace {

// The first double quote at or after a position. Walk positions only grow,
// so the last answer is reused while it is still ahead: a page full of
// keywords and no quotes costs one pass, not one pass per keyword.
class QuoteFinder {
public:
    explicit QuoteFinder(const QString& text) : m_text(text) {}
    int find(int from) {
        if (from >= m_text.size()) return -1;
        if (m_known && from >= m_from && (m_quote < 0 || from <= m_quote)) return m_quote;
        m_from = from;
        m_quote = m_text.indexOf(QLatin1Char('"'), from);
        m_known = true;
        return m_quote;
    }

private:
    const QString& m_text;
    bool m_known = false;
    int m_from = 0;
    int m_quote = -1;
};

// Whether `s` starts with the lower-case ASCII `prefix`, ignoring case as
// QString does. ASCII is compared here; anything else (a character that
// folds to an ASCII letter) goes to Qt's comparison.
bool startsWithAsciiCi(QStringView s, QLatin1StringView prefix) {
    if (s.size() < prefix.size()) return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x80) return s.startsWith(prefix, Qt::CaseInsensitive);
        const char16_t lower = (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
        if (lower != char16_t(prefix[i].unicode())) return false;
    }
    return true;
}

// What a page's base means for its media candidates, worked out once.
struct MediaBase {
    // What a relative candidate is put after: the base itself, or for a base
    // with "html" the part before its "html/" (null when it has none: the
    // candidate is dropped).
    QString prefix;
    // A candidate's leading "/" is dropped when the base ends in "/".
    bool endsWithSlash = false;

    explicit MediaBase(const QString& base) : endsWithSlash(base.endsWith(QLatin1Char('/'))) {
        if (!base.contains(QLatin1String("html"))) {
            prefix = base.isNull() ? QString(QLatin1String("")) : base;
            return;
        }
        const QString b2 = base.contains(QLatin1String("///")) ? fetchAddress(base) : base;
        const int h = b2.indexOf(QLatin1String("html/"));
        if (h >= 0) prefix = b2.left(h);
    }
};

// buildMediaAddress with the base already worked out.
QString mediaAddressAfter(const QString& text, int restStart, int quote, const MediaBase& base) {
    int s = restStart;
    const QStringView t = QStringView(text).mid(s);
    if (t.startsWith(QLatin1Char('/')) && base.endsWithSlash)
        s += 1;
    else if (t.startsWith(QLatin1String("./")))
        s += 2;
    else if (t.startsWith(QLatin1String("../")))
        s += 3;
    if (startsWithAsciiCi(QStringView(text).mid(s, 4), QLatin1StringView("http")))
        return text.mid(s, quote - s);
    if (base.prefix.isNull()) return {};
    const QStringView candidate = QStringView(text).mid(s, quote - s);
    QString address(base.prefix.size() + candidate.size(), Qt::Uninitialized);
    std::copy(base.prefix.cbegin(), base.prefix.cend(), address.begin());
    std::copy(candidate.begin(), candidate.end(), address.begin() + base.prefix.size());
    return address;
}

// Upper-cases character by character, so positions stay those of the text.
QString upperSamePositions(const QString& text) {
    QString up(text.size(), Qt::Uninitialized);
    const QChar* src = text.constData();
    QChar* dst = up.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = src[i].unicode();
        if (c < 0x80) {
            dst[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
        } else if ((c >= 0x3000 && c < 0xA000) || (c >= 0xAC00 && c < 0xFF00)) {
            // Kana, kanji, Hangul, surrogates and private use have no case.
            dst[i] = src[i];
        } else {
            dst[i] = src[i].toUpper();
        }
    }
    return up;
}

bool endsWithLower(const QString& s, QLatin1String tail) {
    return s.size() >= tail.size() && s.right(tail.size()).toLower() == tail;
}

// Visits every candidate of a page-link keyword: `visit(candidate)` for each
// occurrence that yields one. The next search starts right after the
// skipped opening character.
template <class Visit>
void walkPageLinks(const QString& text, const QString& keyword, Visit visit) {
    const QString upper = upperSamePositions(text);
    QuoteFinder quotes(text);
    int from = 0;
    for (;;) {
        const int k = upper.indexOf(keyword, from);
        if (k < 0) return;
        const int rest = k + int(keyword.size()) + 1;
        const int q = quotes.find(rest);
        if (q >= 0) visit(text.mid(rest, q - rest));
        from = rest;
    }
}

}  // namespace

QString baseAddress(const QString& x, bool mediaPage) {
    if (x.contains(QLatin1String("htm"))) {
        QString base = x.left(x.lastIndexOf(QLatin1Char('/')) + 1);
        if (mediaPage) {
            const int i = base.indexOf(QLatin1String("/../../"));
            if (i >= 0) base.remove(i, 6);
        }
        return base;
    }
    const int cgiBin = x.indexOf(QLatin1String("cgi-bin"));
    if (cgiBin >= 0) return x.left(cgiBin);
    if (x.contains(QLatin1Char('?')) || x.contains(QLatin1String("cgi")))
        return x.left(x.lastIndexOf(QLatin1Char('/')) + 1);
    return x;
}

QString fetchAddress(const QString& x) {
    const int i = x.indexOf(QLatin1String("///"));
    if (i < 0) return x;
    return x.left(i) + x.mid(i + 1, 1000);
}

bool hasMediaExtension(QStringView c) {
    if (c.size() < 3) return false;
    const QStringView ext = c.right(3);
    static const char* const kExt[] = {"jpg", "mid", "mpg", "mp3", "bmp", "mov", "ram", "gif"};
    for (const char* e : kExt)
        if (startsWithAsciiCi(ext, QLatin1StringView(e))) return true;
    return false;
}

bool hasControlCharacter(QStringView text) {
    // Every address passes here, some twice: no branch per character, so
    // that the compiler can test many at once.
    const char16_t* p = text.utf16();
    unsigned bad = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        bad |= unsigned(p[i] < 0x20) | unsigned(char16_t(p[i] - 0x7f) <= 0x9f - 0x7f);
    return bad != 0;
}

bool linkAllowed(const QString& page, const QString& target) {
    if (hasControlCharacter(target)) return false;
    auto starts = [](const QString& s, const char* prefix) { return startsWithAsciiCi(s, QLatin1StringView(prefix)); };
    if (starts(target, "http://") || starts(target, "https://") || starts(target, "ftp://")) return true;
    if (starts(target, "file:")) return starts(page, "file:");
    if (starts(target, "torimo:")) return starts(page, "torimo:");
    return false;
}

PageList::PageList(const QString& startPage) { m_slots << startPage; }

void PageList::add(const QString& address) {
    if (m_counter < kSlots) m_slots << address;
    ++m_counter;
}

QString PageList::slot(int i) const { return i >= 0 && i < m_slots.size() ? m_slots.at(i) : QString(); }

void collectFrames(const QString& text, const QString& base, const QString& startPage, PageList& pages) {
    walkPageLinks(text, QStringLiteral("FRAME SRC="), [&](const QString& c) {
        if (c.size() <= 4) return;
        if (!endsWithLower(c, QLatin1String("html")) && !endsWithLower(c, QLatin1String("htm"))) return;
        const QString address = c.startsWith(QLatin1String("http")) ? c : base + c;
        if (linkAllowed(startPage, address)) pages.add(address);
    });
}

void collectLinks(const QString& text, const QString& base, const QString& startPage, PageList& pages) {
    walkPageLinks(text, QStringLiteral("A HREF="), [&](const QString& c) {
        if (c.size() <= 4) return;
        QString address;
        if (endsWithLower(c, QLatin1String("html"))) {
            if (c.startsWith(QLatin1String("http"))) {
                address = c;
            } else {
                address = base + c;
                const int dot = address.indexOf(QLatin1String("/./html/"));
                if (dot >= 0) address = address.left(dot + 1) + address.mid(dot + 3, 1000);
                if (address.contains(QLatin1String("photobbs")) && address.contains(QLatin1String("/../.."))) {
                    // Without a full "/../../" there is nothing to take out.
                    const int up = address.indexOf(QLatin1String("/../../"));
                    if (up >= 0) address = address.left(up + 1) + address.mid(up + 7, 1000);
                }
            }
        } else if (endsWithLower(c, QLatin1String("htm"))) {
            address = c.startsWith(QLatin1String("http")) ? c : base + c;
        } else {
            return;
        }
        if (linkAllowed(startPage, address)) pages.add(address);
    });
}

QString buildMediaAddress(const QString& text, int restStart, int quote, const QString& base) {
    return mediaAddressAfter(text, restStart, quote, MediaBase(base));
}

const QStringList& mediaKeywords() {
    static const QStringList k{QStringLiteral("BACKGROUND="), QStringLiteral("background="),
                               QStringLiteral("SRC="),        QStringLiteral("src="),
                               QStringLiteral("href="),       QStringLiteral("HREF=")};
    return k;
}

WalkResult walkMedia(const QString& text, const QString& base, const QString& page,
                     const std::function<void(const QString&)>& found, const std::function<bool()>& poll) {
    // Every keyword ends in "=", so one pass over the "=" signs finds the
    // occurrences of all six (a '=' search is far quicker than six substring
    // searches over a long page). Each walk then takes its own positions in order.
    const QStringList& keywords = mediaKeywords();
    std::vector<std::vector<int>> positions(size_t(keywords.size()));
    const QStringView view(text);
    // Most "=" signs end other attributes (width=, border=): the letter
    // before the sign rules them out before any keyword is compared. The
    // letters are those the (ASCII) keywords have before their "=".
    static const std::array<bool, 128> kLastLetters = [] {
        std::array<bool, 128> letters{};
        for (const QString& keyword : mediaKeywords()) letters[keyword.at(keyword.size() - 2).unicode() & 0x7f] = true;
        return letters;
    }();
    const auto mayEndKeyword = [](QChar c) { return c.unicode() < 128 && kLastLetters[c.unicode()]; };
    for (qsizetype e = view.indexOf(QLatin1Char('=')); e >= 0; e = view.indexOf(QLatin1Char('='), e + 1)) {
        if (e == 0 || !mayEndKeyword(view[e - 1])) continue;
        for (qsizetype k = 0; k < keywords.size(); ++k) {
            const qsizetype start = e + 1 - keywords.at(k).size();
            if (start >= 0 && view.mid(start, keywords.at(k).size()) == keywords.at(k)) {
                positions[size_t(k)].push_back(int(start));
                break;  // no keyword ends another
            }
        }
    }

    const MediaBase mediaBase(base);
    for (qsizetype k = 0; k < keywords.size(); ++k) {
        const int keyLength = int(keywords.at(k).size());
        QuoteFinder quotes(text);
        int from = 0;
        for (const int at : positions[size_t(k)]) {
            if (at < from) continue;  // inside text the walk has already cut away
            if (poll && poll()) return WalkResult::Stopped;
            const int rest = at + keyLength + 1;
            const int q = quotes.find(rest);
            if (q < 0) {
                from = rest;
                continue;
            }
            if (q - rest > 4 && hasMediaExtension(view.mid(q - 3, 3))) {
                const QString address = mediaAddressAfter(text, rest, q, mediaBase);
                if (!address.isEmpty() && linkAllowed(page, address)) found(address);
            }
            from = q + 1;
        }
    }
    return WalkResult::Finished;
}

}  // namespace scan
