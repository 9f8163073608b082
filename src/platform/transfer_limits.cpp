#include "transfer_limits.h"

#include <malloc.h>

qint64 bodyLimit(const TransferLimits& limits, BodyUse use) {
    switch (use) {
    case BodyUse::Page: return limits.pageBytes;
    case BodyUse::Memory: return limits.memoryBytes;
    case BodyUse::Listing: return limits.listingBytes;
    case BodyUse::File: break;
    }
    return 0;
}

long wholeTimeLimit(const TransferLimits& limits, BodyUse use) {
    return use == BodyUse::Page || use == BodyUse::Listing ? limits.wholeTransferSecs : 0;
}

namespace {

QString sizeText(qint64 bytes) {
    constexpr qint64 kMb = qint64(1) << 20;
    if (bytes >= kMb && bytes % kMb == 0) return QStringLiteral("%1 MB").arg(bytes / kMb);
    return QStringLiteral("%1 バイト").arg(bytes);
}

}  // namespace

QString tooLargeReason(BodyUse use, qint64 limit) {
    const QString what = use == BodyUse::Page      ? QStringLiteral("ページ")
                         : use == BodyUse::Listing ? QStringLiteral("ファイル一覧")
                                                   : QStringLiteral("データ");
    return QStringLiteral("%1が大きすぎます（%2 を超えました）").arg(what, sizeText(limit));
}

QString tooSlowReason(long seconds) {
    return QStringLiteral("%1 秒以内に受信が終わりませんでした").arg(seconds);
}

void keepLargeBlocksMapped() {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Fixing the threshold also fixes the trim threshold at 128 KB: each
    // thread's heap then shrinks and regrows (a system call each time) with
    // every page a scan decodes there. Free space up to 2 MB stays instead
    // (each thread's heap may keep that much, no more).
    mallopt(M_TRIM_THRESHOLD, 2 << 20);
    // And a heap grows 2 MB at a time rather than a page at a time (only
    // what is touched takes memory).
    mallopt(M_TOP_PAD, 2 << 20);
}
