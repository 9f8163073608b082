#pragma once

#include <QString>
#include <QStringList>

// The full media scan's page rules: a page is parsed as a browser parses it
// (gumbo, an HTML5 parser) and every address is resolved as a browser
// resolves it (QUrl, against the page's final address and its <base href>).
// Attributes may come in any order, any case, with any quoting, and
// character references are decoded by the parser.
namespace scan {

// What one page leads to. Every address is absolute, without a fragment,
// allowed by linkAllowed for the page, and listed once, in document order.
struct FullPage {
    QStringList frames;       // frame and iframe targets
    QStringList links;        // a and area targets that are pages, not media
    QStringList media;        // media addresses (the media table decides)
    QStringList stylesheets;  // style sheets the page links or imports
};

// Reads one page. `text` is its decoded source; `address` the page's final
// address (after redirects), which its <base href> may replace as the base.
FullPage readFullPage(const QString& text, const QString& address);

// The media a style sheet at `sheetAddress` names, resolved against the
// sheet's own address; `page` is the page that linked it (for linkAllowed).
QStringList stylesheetMedia(const QString& css, const QString& sheetAddress, const QString& page);

// `ref` resolved against `base` as a browser would (spaces around it and
// line breaks in it dropped, "\" read as "/" for hierarchical addresses),
// without its fragment. "" when the result is not an address we may
// download for `page`: data:, blob:, javascript:, mailto:, invalid ones.
QString resolveAddress(const QString& base, const QString& ref, const QString& page);

// Whether an address the page view reported may join the found list: an
// allowed absolute address in the media table. Returns it without fragment,
// or "".
QString acceptRenderedMedia(const QString& address, const QString& page);

// Elements nested deeper than this are closed right after their start tag
// (their attributes are kept, their content follows as siblings). Browsers
// cap the depth of the tree they build too; an HTML5 parser's work for a
// tag grows with the depth, so without a cap a page of 100,000 nested tags
// would take minutes.
inline constexpr int kMaxNesting = 128;

// The page text with every start tag that would open an element deeper than
// `maxDepth` followed by its end tag. Elements whose end tag may be left out
// (p, li, td, …), void elements, framesets and the text of script, style and
// comments do not count. The text itself when nothing is that deep.
QString limitNesting(const QString& html, int maxDepth = kMaxNesting);

// Whether a link target is worth reading as a page: not media and not a
// download such as an archive, a program or a document.
bool looksLikePage(const QString& address);

}  // namespace scan
