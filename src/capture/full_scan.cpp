#include "full_scan.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <gumbo.h>

#include <vector>

#include "media_rules.h"
#include "scan_rules.h"

namespace scan {

namespace {

// Lazy-loading attributes whose value is the picture itself (or a srcset of
// it): they take part in choosing the image's largest candidate.
constexpr const char* kLazyAddress[] = {"data-src",      "data-original", "data-lazy-src", "data-lazy",
                                        "data-original-src", "data-hi-res-src", "data-full-src"};
constexpr const char* kLazySrcset[] = {"data-srcset", "data-lazy-srcset", "data-original-set"};

// Link targets that are downloads, not pages to read.
constexpr const char* kNotPages[] = {"zip", "lzh", "lha", "rar", "7z",  "gz",   "tgz",  "bz2",  "xz",
                                     "tar", "exe", "msi", "dmg", "iso", "pdf",  "doc",  "docx", "xls",
                                     "xlsx", "ppt", "pptx", "css", "js", "swf", "woff", "woff2", "ttf",
                                     "otf", "apk", "deb", "rpm", "bin", "cab", "jar"};

// Meta properties (or names) whose content is a picture or a video.
constexpr const char* kMetaMedia[] = {"og:image",     "og:image:url",   "og:image:secure_url", "og:video",
                                      "og:video:url", "og:video:secure_url", "og:audio",       "og:audio:url",
                                      "og:audio:secure_url", "twitter:image", "twitter:image:src",
                                      "twitter:player:stream"};

QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// The element's tag name in lower case, also for tags gumbo has no number
// for (picture, for one).
QString tagName(const GumboElement& e) {
    if (e.tag != GUMBO_TAG_UNKNOWN) return QString::fromLatin1(gumbo_normalized_tagname(e.tag));
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

const char* attribute(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? a->value : nullptr;
}

bool oneOf(const QString& value, const auto& table) {
    for (const char* t : table)
        if (value.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The words of a rel attribute.
bool relHas(const char* rel, const char* word) {
    if (!rel) return false;
    const QStringList words = fromUtf8(rel).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& w : words)
        if (w.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString elementText(const GumboNode* node) {
    QString text;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
            text += fromUtf8(child->v.text.text);
    }
    return text;
}

// The HTML parse of one page, freed with it.
class ParsedPage {
public:
    explicit ParsedPage(const QString& text) : m_utf8(limitNesting(text).toUtf8()) {
        m_options = kGumboDefaultOptions;
        // Errors are not wanted, and recording them costs memory on garbage.
        m_options.max_errors = 0;
        m_output = gumbo_parse_with_options(&m_options, m_utf8.constData(), size_t(m_utf8.size()));
    }
    ~ParsedPage() {
        if (m_output) gumbo_destroy_output(&m_options, m_output);
    }
    ParsedPage(const ParsedPage&) = delete;
    ParsedPage& operator=(const ParsedPage&) = delete;

    const GumboNode* root() const { return m_output ? m_output->document : nullptr; }

    // Visits every element in document order (without recursion: a page of
    // deeply nested tags must not exhaust the stack). `visit` returns false
    // to skip the element's children.
    template <class Visit>
    void forEachElement(Visit visit) const {
        if (!root()) return;
        std::vector<const GumboNode*> stack{root()};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            bool descend = true;
            if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) descend = visit(node);
            if (!descend) continue;
            const GumboVector* children = nullptr;
            if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
            else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
                children = &node->v.element.children;
            if (!children) continue;
            for (unsigned i = children->length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
        }
    }

private:
    QByteArray m_utf8;
    GumboOptions m_options;
    GumboOutput* m_output = nullptr;
};

// A list that keeps each entry once, in order.
class OnceList {
public:
    explicit OnceList(QStringList& into) : m_into(into) {}
    void add(const QString& s) {
        if (s.isEmpty() || m_seen.contains(s)) return;
        m_seen.insert(s);
        m_into << s;
    }

private:
    QStringList& m_into;
    QSet<QString> m_seen;
};

// Collects a page's addresses as its elements are visited.
class PageCollector {
public:
    PageCollector(const QString& base, const QString& page, FullPage& out)
        : m_base(base), m_page(page), m_frames(out.frames), m_links(out.links), m_media(out.media),
          m_sheets(out.stylesheets) {}

    bool visit(const GumboNode* node) {
        const GumboElement& e = node->v.element;
        const QString tag = tagName(e);
        const QString parent = node->parent && node->parent->type == GUMBO_NODE_ELEMENT
                                   ? tagName(node->parent->v.element)
                                   : QString();

        if (tag == u"frame" || tag == u"iframe") {
            m_frames.add(resolve(attribute(e, "src")));
        } else if (tag == u"a" || tag == u"area") {
            const QString target = resolve(attribute(e, "href"));
            if (isMediaAddress(target)) m_media.add(target);
            else if (!target.isEmpty() && looksLikePage(target)) m_links.add(target);
        } else if (tag == u"picture") {
            pictureMedia(node);
        } else if (tag == u"img" && parent != u"picture") {
            std::vector<SrcsetCandidate> pool;
            imageCandidates(e, pool);
            addLargest(pool);
        } else if (tag == u"source") {
            if (parent == u"video" || parent == u"audio") {
                addMedia(attribute(e, "src"));
            } else if (parent != u"picture") {
                std::vector<SrcsetCandidate> pool;
                addSrcset(attribute(e, "srcset"), pool);
                addSingle(attribute(e, "src"), pool);
                addLargest(pool);
            }
        } else if (tag == u"video" || tag == u"audio") {
            addMedia(attribute(e, "poster"));
            addMedia(attribute(e, "src"));
        } else if (tag == u"embed") {
            addMedia(attribute(e, "src"));
        } else if (tag == u"object") {
            addMedia(attribute(e, "data"));
        } else if (tag == u"input") {
            if (const char* type = attribute(e, "type"); type && qstricmp(type, "image") == 0)
                addMedia(attribute(e, "src"));
        } else if (tag == u"image" || (e.tag_namespace == GUMBO_NAMESPACE_SVG && tag == u"img")) {
            // An SVG <image>: href, or xlink:href in older files.
            const char* href = attribute(e, "href");
            addMedia(href ? href : attribute(e, "xlink:href"));
        } else if (tag == u"link") {
            const char* rel = attribute(e, "rel");
            if (relHas(rel, "stylesheet")) m_sheets.add(resolve(attribute(e, "href")));
            else if (relHas(rel, "image_src")) addMedia(attribute(e, "href"));
        } else if (tag == u"meta") {
            const char* key = attribute(e, "property");
            if (!key) key = attribute(e, "name");
            if (key && oneOf(fromUtf8(key).trimmed(), kMetaMedia)) addMedia(attribute(e, "content"));
        } else if (tag == u"style") {
            styleText(elementText(node));
        }

        // What any element may carry.
        addMedia(attribute(e, "background"));
        if (const char* style = attribute(e, "style")) styleText(fromUtf8(style));
        // An img's lazy attributes, and those of a picture's sources, were
        // candidates of their picture above.
        const bool lazyTaken = tag == u"img" || (tag == u"source" && parent == u"picture");
        dataAttributes(e, lazyTaken);
        return true;
    }

private:
    QString resolve(const char* ref) const { return ref ? resolve(fromUtf8(ref)) : QString(); }
    // Pages repeat their addresses (a spacer, a background per cell): each
    // distinct text is resolved once.
    QString resolve(const QString& ref) const {
        auto known = m_resolved.constFind(ref);
        if (known == m_resolved.constEnd()) known = m_resolved.insert(ref, resolveAddress(m_base, ref, m_page));
        return *known;
    }
    void addMedia(const QString& ref) {
        const QString address = resolve(ref);
        if (isMediaAddress(address)) m_media.add(address);
    }

    void addMedia(const char* ref) {
        const QString address = resolve(ref);
        if (isMediaAddress(address)) m_media.add(address);
    }

    void addSrcset(const char* value, std::vector<SrcsetCandidate>& pool) const {
        if (!value) return;
        for (SrcsetCandidate& c : parseSrcset(fromUtf8(value))) pool.push_back(std::move(c));
    }
    void addSingle(const char* value, std::vector<SrcsetCandidate>& pool) const {
        if (!value) return;
        SrcsetCandidate c;
        c.url = fromUtf8(value).trimmed();
        if (!c.url.isEmpty()) pool.push_back(std::move(c));
    }

    // An img's candidates: the lazy ones first, so that on a tie the real
    // picture wins over the placeholder in src.
    void imageCandidates(const GumboElement& e, std::vector<SrcsetCandidate>& pool) const {
        for (const char* name : kLazySrcset) addSrcset(attribute(e, name), pool);
        for (const char* name : kLazyAddress) addSingle(attribute(e, name), pool);
        addSrcset(attribute(e, "srcset"), pool);
        addSingle(attribute(e, "src"), pool);
    }

    // The largest candidate that resolves to media; the others are sizes of
    // the same picture.
    void addLargest(std::vector<SrcsetCandidate>& pool) {
        // The largest first: resolving is the costly part, and the largest
        // is nearly always usable. After a few that are not, all are sorted out.
        for (int tries = 0; tries < 4 && !pool.empty(); ++tries) {
            const int best = largestCandidate(pool);
            const QString address = resolve(pool[size_t(best)].url);
            if (isMediaAddress(address)) {
                m_media.add(address);
                return;
            }
            pool.erase(pool.begin() + best);
        }
        std::vector<SrcsetCandidate> usable;
        for (SrcsetCandidate& c : pool) {
            c.url = resolve(c.url);
            if (isMediaAddress(c.url)) usable.push_back(std::move(c));
        }
        const int best = largestCandidate(usable);
        if (best >= 0) m_media.add(usable[size_t(best)].url);
    }

    // One picture: its sources and its img offer sizes (and formats, and
    // crops) of the same picture; the largest is listed. The img's own
    // candidates come first: when nothing tells the sizes apart, the
    // picture a wide desktop window shows without a media query is its img.
    void pictureMedia(const GumboNode* picture) {
        std::vector<SrcsetCandidate> pool;
        const GumboVector& children = picture->v.element.children;
        for (const bool img : {true, false}) {
            for (unsigned i = 0; i < children.length; ++i) {
                const auto* child = static_cast<const GumboNode*>(children.data[i]);
                if (child->type != GUMBO_NODE_ELEMENT) continue;
                const GumboElement& ce = child->v.element;
                const QString t = tagName(ce);
                if (img && t == u"img") {
                    imageCandidates(ce, pool);
                } else if (!img && t == u"source") {
                    for (const char* name : kLazySrcset) addSrcset(attribute(ce, name), pool);
                    addSrcset(attribute(ce, "srcset"), pool);
                    addSingle(attribute(ce, "src"), pool);
                }
            }
        }
        addLargest(pool);
    }

    void styleText(const QString& css) {
        QStringList imports;
        for (const QString& u : cssUrls(css, &imports)) addMedia(u);
        for (const QString& u : imports) m_sheets.add(resolve(u));
    }

    // data-* attributes: the lazy ones of an img are part of its candidates;
    // any other one naming media (data-bg, data-zoom-image, …) is listed.
    void dataAttributes(const GumboElement& e, bool lazyTaken) {
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            if (qstrncmp(a->name, "data-", 5) != 0) continue;
            const QString name = fromUtf8(a->name);
            if (lazyTaken && (oneOf(name, kLazyAddress) || oneOf(name, kLazySrcset))) continue;
            if (name.endsWith(QLatin1String("srcset"))) {
                std::vector<SrcsetCandidate> pool;
                addSrcset(a->value, pool);
                addLargest(pool);
            } else {
                addMedia(a->value);
            }
        }
    }

    QString m_base;
    QString m_page;
    mutable QHash<QString, QString> m_resolved;
    OnceList m_frames;
    OnceList m_links;
    OnceList m_media;
    OnceList m_sheets;
};

bool isAsciiAlpha(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Tags that never hold others, or whose end tag may be left out, or whose
// nesting costs the parser nothing: none of them counts as a level.
bool levelFree(const QString& lowerName) {
    static const QSet<QString> names = [] {
        QSet<QString> n;
        for (const char* t : {"area", "base", "br", "col", "embed", "hr", "img", "image", "input", "link", "meta",
                              "param", "source", "track", "wbr", "basefont", "bgsound", "frame", "keygen",
                              "p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "rb", "rt", "rp",
                              "rtc", "thead", "tbody", "tfoot", "colgroup", "caption", "html", "head", "body",
                              "frameset"})
            n.insert(QString::fromLatin1(t));
        return n;
    }();
    return names.contains(lowerName);
}

// Elements whose content is text up to their own end tag.
bool rawText(const QString& lowerName) {
    return lowerName == u"script" || lowerName == u"style" || lowerName == u"textarea" || lowerName == u"title" ||
           lowerName == u"xmp" || lowerName == u"iframe" || lowerName == u"noembed" || lowerName == u"noframes";
}

}  // namespace

QString limitNesting(const QString& html, int maxDepth) {
    const qsizetype n = html.size();
    QString out;  // stays null until a tag has to be closed
    qsizetype copied = 0;
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0 || lt + 1 >= n) break;
        const QChar next = html.at(lt + 1);
        if (next == u'!') {
            const bool comment = html.mid(lt, 4) == QLatin1String("<!--");
            const qsizetype end = comment ? html.indexOf(QLatin1String("-->"), lt + 4) : html.indexOf(QLatin1Char('>'), lt);
            if (end < 0) break;
            i = end + 1;
            continue;
        }
        if (next == u'?') {
            const qsizetype end = html.indexOf(QLatin1Char('>'), lt);
            if (end < 0) break;
            i = end + 1;
            continue;
        }
        const bool closing = next == u'/';
        const qsizetype nameStart = lt + (closing ? 2 : 1);
        if (nameStart >= n || !isAsciiAlpha(html.at(nameStart))) {
            i = lt + 1;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && !html.at(nameEnd).isSpace() && html.at(nameEnd) != u'>' && html.at(nameEnd) != u'/')
            ++nameEnd;
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        // The end of the tag: a ">" outside quoted attribute values.
        qsizetype end = nameEnd;
        QChar quote;
        bool afterEquals = false;
        for (; end < n; ++end) {
            const QChar c = html.at(end);
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == u'>') {
                break;
            } else if (c == u'=') {
                afterEquals = true;
                continue;
            } else if (afterEquals && (c == u'"' || c == u'\'')) {
                quote = c;
            }
            if (!c.isSpace()) afterEquals = false;
        }
        if (end >= n) break;
        i = end + 1;
        if (closing) {
            if (!levelFree(name) && depth > 0) --depth;
            continue;
        }
        if (rawText(name)) {
            // Up to "</name", whatever stands between.
            const qsizetype close = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            if (close < 0) break;
            const qsizetype closeEnd = html.indexOf(QLatin1Char('>'), close);
            if (closeEnd < 0) break;
            i = closeEnd + 1;
            continue;
        }
        if (name == u"plaintext") break;
        const bool selfClosing = end > lt && html.at(end - 1) == u'/';
        if (levelFree(name) || selfClosing) continue;
        if (++depth <= maxDepth) continue;
        --depth;
        if (out.isNull()) out.reserve(n + n / 8);
        out += QStringView(html).mid(copied, i - copied);
        out += QStringLiteral("</") + name + QLatin1Char('>');
        copied = i;
    }
    if (out.isNull()) return html;
    out += QStringView(html).mid(copied);
    return out;
}

QString resolveAddress(const QString& base, const QString& ref, const QString& page) {
    QString r = ref.trimmed();
    r.remove(QLatin1Char('\t'));
    r.remove(QLatin1Char('\n'));
    r.remove(QLatin1Char('\r'));
    if (r.isEmpty() || r.startsWith(QLatin1Char('#'))) return QString();
    const QUrl baseUrl(base, QUrl::TolerantMode);
    const QString scheme = baseUrl.scheme().toLower();
    // Browsers read "\" as "/" in http, https, ftp and file addresses.
    const bool hierarchical = scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"file";
    if (hierarchical && !r.contains(QLatin1Char(':'))) r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QUrl refUrl(r, QUrl::TolerantMode);
    if (!refUrl.isValid()) return QString();
    QUrl resolved = baseUrl.isValid() && !baseUrl.isRelative() ? baseUrl.resolved(refUrl) : refUrl;
    if (!resolved.isValid() || resolved.isRelative() ||
        (resolved.host().isEmpty() && resolved.scheme() != u"file"))
        return QString();
    resolved.setFragment(QString());
    const QString address = resolved.toString();
    return linkAllowed(page, address) ? address : QString();
}

QString acceptRenderedMedia(const QString& address, const QString& page) {
    const QString a = resolveAddress(page, address, page);
    return isMediaAddress(a) ? a : QString();
}

bool looksLikePage(const QString& address) {
    if (isMediaAddress(address)) return false;
    QString path = QUrl(address).path();
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    if (dot <= slash) return true;
    return !oneOf(path.mid(dot + 1), kNotPages);
}

FullPage readFullPage(const QString& text, const QString& address) {
    FullPage out;
    const ParsedPage parsed(text);

    // The document's base: the first <base> with an href, wherever it stands.
    QString base = address;
    bool baseFound = false;
    parsed.forEachElement([&](const GumboNode* node) {
        if (baseFound) return false;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_BASE) {
            if (const char* href = attribute(e, "href")) {
                const QUrl b = QUrl(address).resolved(QUrl(fromUtf8(href).trimmed(), QUrl::TolerantMode));
                if (b.isValid() && !b.isRelative()) base = b.toString();
                baseFound = true;
            }
        }
        return true;
    });

    PageCollector collector(base, address, out);
    parsed.forEachElement([&](const GumboNode* node) { return collector.visit(node); });
    return out;
}

QStringList stylesheetMedia(const QString& css, const QString& sheetAddress, const QString& page) {
    QStringList out;
    OnceList once(out);
    for (const QString& u : cssUrls(css)) {
        const QString address = resolveAddress(sheetAddress, u, page);
        if (isMediaAddress(address)) once.add(address);
    }
    return out;
}

}  // namespace scan
