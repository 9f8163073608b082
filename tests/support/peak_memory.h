#pragma once

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

// Peak resident sizes say something about our memory only in a plain build:
// under AddressSanitizer they measure its shadow memory and its quarantine
// of freed blocks (256 MB by default) as well. Checks of a peak are made
// only where it means what it says.
#ifdef TORIMO_SANITIZED
inline constexpr bool kPeakMemoryMeaningful = false;
#else
inline constexpr bool kPeakMemoryMeaningful = true;
#endif

// A size field of /proc/self/status in KiB ("VmRSS:" now, "VmHWM:" the peak);
// -1 when it cannot be read.
inline long statusKib(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Resets the peak (VmHWM) to the current size, so a later reading shows the
// most that one step took. False where the kernel does not offer it.
inline bool resetPeak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
}
