#pragma once

// Small helpers shared by the harnesses.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken promise: print it with the input's text and abort, so libFuzzer
// keeps the input as a crash.
#define FUZZ_CHECK(cond, what)                                                      \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "property failed: %s (%s)\n", what, #cond);         \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

inline QByteArray fuzzBytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Splits the input at its first NUL byte into two texts (the second empty
// when there is none).
inline std::pair<QString, QString> fuzzTwoTexts(const uint8_t* data, size_t size) {
    const QByteArray all = fuzzBytes(data, size);
    const qsizetype nul = all.indexOf('\0');
    if (nul < 0) return {QString::fromUtf8(all), QString()};
    return {QString::fromUtf8(all.left(nul)), QString::fromUtf8(all.mid(nul + 1))};
}

inline bool hasControl(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) return true;
    return false;
}
