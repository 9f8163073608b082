#pragma once

#include <QString>
#include <QStringList>

// Small rules of the capture window's lists.
namespace savelist {

// The numeric value of a text as the Windows program read it: leading
// blanks, an optional sign, digits with an optional decimal part; anything
// else ends the number, and a text without one is 0 ("5" -> 5, "7x" -> 7,
// "abc" -> 0).
double vbVal(const QString& text);

// A count written back as a number: "7", "6.5".
QString numberText(double value);

// The order of the sorted list box: ascending by text, ignoring letter
// case, in the locale's collation. True when `a` goes before `b`.
bool listBoxLess(const QString& a, const QString& b);

// Where a sorted list box puts `text` among `sorted`: after the entries
// that compare equal, so equal entries keep their arrival order.
int sortedInsertPosition(const QStringList& sorted, const QString& text);

}  // namespace savelist
