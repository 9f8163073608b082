#pragma once

#include <QString>
#include <QtGlobal>

// Every bound on what one transfer may cost the program, in one place. A
// hostile or broken server must never make us hang or run out of memory:
// a body kept in memory has a size cap that is checked as the bytes arrive
// (after gzip/deflate/brotli decoding, piece by piece, so a small compressed
// body cannot expand past it), and the transfers a user waits on as a whole
// (pages, FTP listings) have an overall time limit on top of the low-speed
// limit. A file streamed to disk has neither: it may be as large and take as
// long as it likes while bytes keep coming, and the user can cancel it.
struct TransferLimits {
    static constexpr long kConnectTimeoutSecs = 15;
    static constexpr long kLowSpeedBytes = 1;
    static constexpr long kLowSpeedTimeSecs = 30;
    static constexpr long kMaxRedirects = 10;
    static constexpr qint64 kPageBytes = qint64(32) << 20;     // page text to scan, decoded
    static constexpr qint64 kMemoryBytes = qint64(64) << 20;   // any other body held in memory
    static constexpr qint64 kListingBytes = qint64(32) << 20;  // one FTP listing
    static constexpr long kWholeTransferSecs = 120;            // pages and listings

    long connectTimeoutSecs = kConnectTimeoutSecs;
    long lowSpeedBytes = kLowSpeedBytes;
    long lowSpeedTimeSecs = kLowSpeedTimeSecs;
    long maxRedirects = kMaxRedirects;
    qint64 pageBytes = kPageBytes;
    qint64 memoryBytes = kMemoryBytes;
    qint64 listingBytes = kListingBytes;
    long wholeTransferSecs = kWholeTransferSecs;
};

// What a transfer's body is for; it decides which limits apply.
enum class BodyUse {
    Page,     // text to be scanned or shown: pageBytes, wholeTransferSecs
    Memory,   // bytes held in memory (a file captured whole): memoryBytes
    File,     // streamed into a file: no size or overall time limit
    Listing,  // an FTP folder listing: listingBytes, wholeTransferSecs
};

// The most bytes the body may have for `use`; 0 for no limit.
qint64 bodyLimit(const TransferLimits& limits, BodyUse use);

// The overall time limit in seconds for `use`; 0 for none.
long wholeTimeLimit(const TransferLimits& limits, BodyUse use);

// Error numbers that go with the reasons below (libcurl's numbers for the
// same failures, so ResponseCode reads as it would for curl).
constexpr int kTooLargeCode = 63;  // CURLE_FILESIZE_EXCEEDED
constexpr int kTooSlowCode = 28;   // CURLE_OPERATION_TIMEDOUT

// The reason given when a body passed its limit ("ページが大きすぎます（32 MB を超えました）").
QString tooLargeReason(BodyUse use, qint64 limit);

// The reason given when a transfer passed its overall time limit.
QString tooSlowReason(long seconds);

// Makes every large block (1 MB and more) a mapping of its own, given back
// to the system when freed. Without it glibc raises its threshold after the
// first large free and serves growing bodies from the heap, where each
// regrowth copies and the freed copies stay resident: a body at its 32 MB
// limit then costs about twice that. Up to 2 MB of free heap is kept rather
// than given back at once. Called once at the start of a program.
void keepLargeBlocksMapped();
