#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The page media scanner's text rules. Plain substring work on the page
// source, not HTML parsing: the found lists must match what users of the
// Windows program got for the same page, quirks included. All walks keep a
// position in the text instead of cutting copies, so a page costs time
// linear in its length.
namespace scan {

// Base address of a page address. Steps: "htm" -> up to the last "/";
// "cgi-bin" -> before it; "?" or "cgi" -> up to the last "/"; else the
// address itself. With `mediaPage` (the pages of the media walks), a base
// taken by the "htm" step loses the "/../.." of its first "/../../".
QString baseAddress(const QString& address, bool mediaPage = false);

// The address actually downloaded: the first "///" becomes "//" (keeping at
// most 1000 characters after it). "file:///C:/a.html" -> "file://C:/a.html".
QString fetchAddress(const QString& address);

// True when a candidate's last three characters, lower-cased, are one of
// jpg mid mpg mp3 bmp mov ram gif.
bool hasMediaExtension(QStringView candidate);

// True when `text` holds a control character: C0 (U+0000-U+001F), DEL or
// C1 (U+0080-U+009F).
bool hasControlCharacter(QStringView text);

// Whether an address found on `page` may be followed or downloaded: http,
// https and ftp from anywhere; file: only from a file: page (a remote page
// must not make us copy local files); the built-in home site only from
// itself. Anything else (no scheme, javascript:, mailto:) is dropped, and so
// is any address with a control character (one line of output per address).
bool linkAllowed(const QString& page, const QString& target);

// The page list: slot 0 is the start page, frame and link targets follow.
// Targets past slot 500 are not kept, but still counted (the count is the
// divisor of the progress percentage).
class PageList {
public:
    static constexpr int kSlots = 501;
    explicit PageList(const QString& startPage);
    void add(const QString& address);
    int counter() const { return m_counter; }
    // Slot i, or "" for an empty or out-of-range slot.
    QString slot(int i) const;
    // The stored addresses in slot order.
    QStringList stored() const { return m_slots; }

private:
    QStringList m_slots;
    int m_counter = 1;
};

// Stage 2: every "FRAME SRC=" (any case; IFRAME too) of the start page whose
// candidate ends in "html" or "htm" goes to the list, relative ones after `base`.
void collectFrames(const QString& text, const QString& base, const QString& startPage, PageList& pages);

// Stage 3: the same for "A HREF=", with the "/./html/" and photobbs
// "/../../" repairs for relative ".html" targets.
void collectLinks(const QString& text, const QString& base, const QString& startPage, PageList& pages);

// The address of a media candidate. `rest` is the page text from the
// character after the keyword's skipped opening character; `quote` is the
// position (in `rest`'s terms: from `restStart`) of the closing double quote.
// Returns "" when the candidate is dropped (a base with "html" but no "html/").
QString buildMediaAddress(const QString& text, int restStart, int quote, const QString& base);

// The six media keywords, in walk order.
const QStringList& mediaKeywords();

// Result of walking one page.
enum class WalkResult { Finished, Stopped };

// Stage 4 on one page: the six media walks over `text`. Every accepted
// address goes to `found`; `poll` runs once per keyword occurrence (the
// windows pump events there) and returns true to stop the scan.
WalkResult walkMedia(const QString& text, const QString& base, const QString& page,
                     const std::function<void(const QString&)>& found,
                     const std::function<bool()>& poll = {});

}  // namespace scan
