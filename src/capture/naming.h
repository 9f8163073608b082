#pragma once

#include <QString>
#include <QStringList>

// File names of captured media. Pure text rules; only freeName() and
// nameCandidates()' users look at the disk.
namespace naming {

// The text after the address's last "/" (all of it when there is none);
// query text is kept: "http://h/a.cgi?id=3" -> "a.cgi?id=3".
QString plainName(const QString& address);

// The address's tail: cut at the first "/" while the rest is long enough.
// "http://host/img/photo/a.jpg" -> "photo/a.jpg",
// "http://host/ab/cd/e.jpg" -> "ab/cd/e.jpg", "http://ho/x.gif" -> the whole
// address. Empty when the address has no "/".
QString tailName(const QString& address);

// The tail with every "/" turned into "_"; each turn keeps at most 100
// characters after the "/" it replaces. "photo/a.jpg" -> "photo_a.jpg".
QString flattenTail(const QString& tail);

// The file name for an address: the plain name, or with `addressNames`
// (the "アドレスをファイル名に考慮する" option) the flattened tail.
QString fileNameFor(const QString& address, bool addressNames);

// False for a name that would name no file or leave its folder: "", ".",
// "..", a name holding "/" or NUL, or one longer than the file system's
// 255-byte limit.
bool isUsableFileName(const QString& name);

// The longest file name in bytes (NAME_MAX of the usual Linux file systems).
constexpr qsizetype kNameMax = 255;

// The names tried in order for `name`: the name itself, then stem(1)ext ...
// stem(100)ext, where ext is the last 4 characters ("a.jpg" -> "a(1).jpg",
// "a.jpeg" -> "a.(1)jpeg"). A name of 4 characters or fewer has no
// extension part ("ab" -> "ab(1)"). When stem(k)ext would pass kNameMax
// bytes, the stem is shortened by whole characters until it fits.
QStringList nameCandidates(const QString& name);

// The numbered name k (1..100) of `name`, as nameCandidates() builds it.
QString numberedName(const QString& name, int k);

// `folder` with a final "/" (unchanged when it has one).
QString withSlash(const QString& folder);

// The first candidate that names no existing file in `folder` (which ends
// in "/"); empty when all 101 are taken. Only a hint: the writer creates
// the file exclusively and moves on when it loses a race.
QString freeName(const QString& folder, const QString& name);

}  // namespace naming
