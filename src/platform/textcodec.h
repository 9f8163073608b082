#pragma once

#include <QByteArray>
#include <QString>

// Decodes a page body by its own charset: the HTTP Content-Type header first,
// then a meta tag, then by inspection (UTF-8, Shift_JIS or EUC-JP).
QString decodePage(const QByteArray& body, const QString& contentType = {});

// The charset name decodePage would use ("UTF-8", "CP932", "EUC-JP", ...).
QString detectCharset(const QByteArray& body, const QString& contentType = {});

// Decodes bytes in a named charset through iconv ("CP932", "EUC-JP", ...).
QString decodeWith(const QByteArray& body, const QString& charset);
