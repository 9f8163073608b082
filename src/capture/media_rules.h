#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// Small grammars of the full media scan: the media-type table, `srcset`
// lists and CSS `url(…)`. Each is one forward pass over its text, so a
// hostile input costs time linear in its length.
namespace scan {

// What kind of media an address names, by the extension of its path.
enum class MediaKind { None, Image, Sound, Video };

// The kind by the last extension of the address's path, case-blind, with the
// query ("?…") and fragment ("#…") ignored: "song.mp3?x=1" is a sound,
// "a.JPEG" an image, "dir.jpg/" and "x.html" none. The one media table.
MediaKind mediaKind(QStringView address);
inline bool isMediaAddress(QStringView address) { return mediaKind(address) != MediaKind::None; }

// The media table's extensions, lower-case, in table order.
const QStringList& mediaExtensions();

// One candidate of a `srcset`: its address and its descriptor. `width` is
// the "w" value (0 = none); `density` the "x" value (1 when neither is given).
struct SrcsetCandidate {
    QString url;
    double width = 0;
    double density = 1;
};

// The candidates of a `srcset` attribute, in order, by the HTML rules:
// candidates are separated by commas after the descriptors; a comma inside
// an address belongs to it ("a.jpg?w=1,2 2x"); bad descriptors drop the
// candidate; an empty address is skipped.
std::vector<SrcsetCandidate> parseSrcset(QStringView text);

// The index of the largest candidate: the greatest width among those that
// have one, else the greatest density; the first one on a tie. -1 when empty.
int largestCandidate(const std::vector<SrcsetCandidate>& candidates);

// Every address a piece of CSS names through `url(…)` (quoted or not, with
// CSS escapes and comments handled), in order. The targets of `@import`
// (a string or a url(…)) go to `imports` instead, when given. An
// unterminated `url(` runs to the end of the text, as a browser reads it;
// "url(" inside a string or comment does not count.
QStringList cssUrls(QStringView css, QStringList* imports = nullptr);

}  // namespace scan
