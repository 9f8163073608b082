#pragma once

#include <QString>
#include <QStringList>

// Numbered runs ("連番"): the addresses between a first and a last file of a
// run such as .../aaa/a001.jpg to .../aaa/a050.jpg, as Frm_MSave lists them.

// The split of the two addresses: the shared prefix, the two differing number
// texts and the shared suffix. Width is the length of n1 in characters.
struct NumberedRunSplit {
    QString prefix;
    QString n1;
    QString n2;
    QString suffix;
    int width = 0;
};

// Splits first and last character by character (a character outside the
// basic plane, such as a rare kanji, is one character and is never cut in
// half). Characters of last beyond the length of first are never looked at.
NumberedRunSplit splitNumberedRun(const QString& first, const QString& last);

// The number at the beginning of a text, 0 when there is none. Blanks, tabs
// and line feeds are passed over; a sign and a decimal fraction are read.
double leadingNumber(const QString& text);

// Every address of the run, in order: prefix + number written with at least
// `width` digits + suffix, for each number from the value of n1 to the value
// of n2. Widths other than 1 to 5 give nothing, as do a first number above
// the last and equal addresses.
QStringList numberedRun(const QString& first, const QString& last);

// What the command line needs: the run, or a Japanese text saying why the
// two addresses give no run at all.
struct NumberedRunOutcome {
    QStringList addresses;
    QString error;  // empty when addresses holds the run
};
NumberedRunOutcome numberedRunForCommandLine(const QString& first, const QString& last);
