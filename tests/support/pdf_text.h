#pragma once

#include <QString>

// The text of a PDF as pdftotext reads it. A font may set "fi", "fl" … as one
// ligature glyph, which pdftotext gives back as a single character (U+FB01);
// those are spelled out again, so that a random folder name compares as written.
QString pdfText(const QString& file);
