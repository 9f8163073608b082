#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the found-files list and `torimo-capture scan --details` tell about a
// found address: its kind, size, pixel dimensions and length, read from the
// first bytes of the file (no picture is decoded for this), and the filters
// both apply to them.
namespace media {

enum class Kind { Unknown, Image, Audio, Video };

// "image", "audio", "video", "" (the command line's words).
QString kindWord(Kind kind);
// The command line's word back; Unknown for anything else.
Kind kindFromWord(const QString& word);

// The kind an address's extension names (before any "?" or "#"), ignoring case.
Kind kindOfAddress(const QString& address);
// The kind a Content-Type names ("image/png; x=y" is Image).
Kind kindOfContentType(const QString& contentType);

// What the first bytes of a file say.
struct Facts {
    Kind kind = Kind::Unknown;
    QString format;        // "JPEG", "PNG", "GIF", "BMP", "WebP", "ICO", "WAV", "MP3", "MIDI", "MP4", "AVI", "MPEG"
    int width = -1;        // pixels, when the header holds them
    int height = -1;
    qint64 durationMs = -1;  // length of sound or video, when the header says
};

// Reads the header at the start of `head`. `totalSize` (the whole file's
// length, -1 when unknown) lets a constant-rate MP3 give its length.
Facts sniff(const QByteArray& head, qint64 totalSize = -1);

// How many bytes from the start are enough for sniff() on sound and video.
inline constexpr qint64 kHeadBytes = 128 * 1024;

// A size as shown under a tile: "812 B", "12.3 KB", "4.5 MB", "1.2 GB"
// (1 KB = 1024 bytes); "" for an unknown size.
QString sizeText(qint64 bytes);
// A length as "m:ss" or "h:mm:ss"; "" when unknown.
QString durationText(qint64 ms);

// One found address and what is known of it so far.
struct Entry {
    enum class State { Pending, Done, Failed };
    QString address;
    QString page;  // the page it was found on ("" when not known)
    State state = State::Pending;
    qint64 size = -1;  // bytes; -1 while unknown
    Facts facts;
    QString reason;  // why it failed, when it did
    Kind kind() const;  // from its header when read, else its address
};

// The filters over the entries. A bound of 0 is no bound.
struct Filter {
    bool images = true;
    bool audio = true;
    bool video = true;
    int minWidth = 0;
    int minHeight = 0;
    qint64 minSize = 0;
    qint64 maxSize = 0;
    QString text;  // the address must contain it (ignoring case)
    bool hideFailed = false;
    bool active() const;
};

// Whether an entry is shown. The type and text filters apply to every
// entry; an entry still waiting for its data is shown until the data says
// otherwise; a failed one is shown unless failed ones are hidden; a finished
// one must meet every bound: a size or dimension that stayed unknown does not
// meet a bound set on it, and the pixel bounds apply to entries with pixel
// dimensions (pictures, and videos whose header gives them).
bool passes(const Entry& entry, const Filter& filter);

// A size typed by the user: "500", "500B", "12KB", "1.5 MB", "2m" (1024
// based, case and blanks ignored). -1 when it is not a size; 0 for "".
qint64 parseSize(const QString& text);

}  // namespace media
