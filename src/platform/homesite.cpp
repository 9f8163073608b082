/*
 * Serves pages stored in the program's home resource for addresses in its own scheme. lookup
 * accepts only the host "home", maps an empty or folder path to index.html, reads the file and
 * picks a MIME type from the extension.
 */
#include "homesite.h"

#include <QFile>
#include <QUrl>

// The pages live in a resource of a static library: make sure they are linked in.
static void initHomeResource() {
    // The static initializer registers the resource once, on the first lookup.
    static const bool done = [] {
        Q_INIT_RESOURCE(home);
        return true;
    }();
    (void)done;
}

namespace HomeSite {

bool isHomeUrl(const QString& url) {
    return url.startsWith(QLatin1String(kScheme) + ":", Qt::CaseInsensitive);
}

bool lookup(const QString& url, QByteArray* body, QByteArray* mimeType) {
    if (!isHomeUrl(url)) return false;
    initHomeResource();
    const QUrl u(url);
    if (u.host().compare("home", Qt::CaseInsensitive) != 0) return false;
    QString path = u.path();
    if (path.isEmpty() || path.endsWith('/')) path += "index.html";
    // Any ".." refuses the path, so it cannot climb out of :/home.
    if (path.contains("..")) return false;
    QFile f(":/home" + (path.startsWith('/') ? path : "/" + path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    *body = f.readAll();
    const QString lower = path.toLower();
    if (lower.endsWith(".html") || lower.endsWith(".htm")) *mimeType = "text/html";
    else if (lower.endsWith(".jpg")) *mimeType = "image/jpeg";
    else if (lower.endsWith(".gif")) *mimeType = "image/gif";
    else if (lower.endsWith(".bmp")) *mimeType = "image/bmp";
    else *mimeType = "application/octet-stream";
    return true;
}

}  // namespace HomeSite
