#include "naming.h"

#include <QFileInfo>

namespace naming {

QString plainName(const QString& address) {
    return address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
}

QString tailName(const QString& address) {
    QString tail;
    int from = 0;  // the remaining text R is address.mid(from); no copies per step
    const int n = address.size();
    for (;;) {
        const int slash = address.indexOf(QLatin1Char('/'), from);
        if (slash < 0) break;
        tail = address.mid(from);
        from = slash + 1;
        if (n - from < 11 && address.indexOf(QLatin1Char('/'), from) >= 0) break;
    }
    return tail;
}

QString flattenTail(const QString& tail) {
    QString name = tail;
    for (int slash = name.indexOf(QLatin1Char('/')); slash >= 0;
         slash = name.indexOf(QLatin1Char('/'))) {
        name = name.left(slash) + QLatin1Char('_') + name.mid(slash + 1, 100);
    }
    return name;
}

QString fileNameFor(const QString& address, bool addressNames) {
    return addressNames ? flattenTail(tailName(address)) : plainName(address);
}

bool isUsableFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0))) return false;
    return name.toUtf8().size() <= kNameMax;
}

QString numberedName(const QString& name, int k) {
    const bool hasExt = name.size() > 4;
    QString stem = hasExt ? name.left(name.size() - 4) : name;
    const QString ext = hasExt ? name.right(4) : QString();
    const QString number = QLatin1Char('(') + QString::number(k) + QLatin1Char(')');
    // A name near the file system's limit has no room for the number: the
    // stem gives up whole characters from its end (never half of a
    // surrogate pair) until the name fits.
    const qsizetype room = kNameMax - number.toUtf8().size() - ext.toUtf8().size();
    qsizetype bytes = stem.toUtf8().size();
    while (bytes > room && !stem.isEmpty()) {
        const qsizetype cut = stem.size() >= 2 && stem.back().isLowSurrogate() &&
                                      stem.at(stem.size() - 2).isHighSurrogate()
                                  ? 2
                                  : 1;
        bytes -= stem.right(cut).toUtf8().size();
        stem.chop(cut);
    }
    return stem + number + ext;
}

QStringList nameCandidates(const QString& name) {
    QStringList out;
    out.reserve(101);
    out << name;
    for (int k = 1; k <= 100; ++k) out << numberedName(name, k);
    return out;
}

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString freeName(const QString& folder, const QString& name) {
    for (const QString& c : nameCandidates(name)) {
        // exists() follows links; a dangling link still takes the name.
        const QFileInfo fi(folder + c);
        if (!fi.exists() && !fi.isSymLink()) return c;
    }
    return {};
}

}  // namespace naming
