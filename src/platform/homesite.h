#pragma once

#include <QByteArray>
#include <QString>

// The product's home page ships with the program and is served under its own
// scheme, to the page view and to Inet alike, so a new user's start page
// works without a network.
namespace HomeSite {
inline constexpr const char* kScheme = "torimo";
// Used at start-up (with the final "/") and by the home button (without it).
inline constexpr const char* kStartAddress = "torimo://home/";
inline constexpr const char* kHomeAddress = "torimo://home";
inline constexpr const char* kSearchAddress = "https://www.google.co.jp/";
inline constexpr const char* kBrowserDownloadAddress = "https://www.chromium.org/getting-involved/download-chromium/";

bool isHomeUrl(const QString& url);
// The file behind a torimo: address; false when there is none.
bool lookup(const QString& url, QByteArray* body, QByteArray* mimeType);
}  // namespace HomeSite
