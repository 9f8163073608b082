/*
 * Holds the widget-free rules of page open, save and source view: dialog filters as
 * "description|pattern" strings, the proposed save name, line splitting for display, and the
 * saving itself. Both save functions end in writeSavedPageFrom, which writes through a QSaveFile:
 * the target changes only on commit, and any failure cancels writing so an earlier file stays as
 * it was.
 */
#include "page_rules.h"

#include <QSaveFile>

QString pageOpenFilter() {
    // "*.jpg" where older builds wrote "*.jpig", which matched no file at all.
    return QStringLiteral("Inter Net ファイル (*.html;*.htm;*.jpg;*.gif)|*.html;*.htm;*.jpg;*.gif|") +
           QStringLiteral("HTML ファイル (*.html;*.htm)|*.html;*.htm|") +
           QStringLiteral("画像 ファイル (*.jpg;*.gif)|*.jpg;*.gif|") +
           QStringLiteral("全てのファイル (*.*)|*.*");
}

QString pageSaveFilter() {
    return QStringLiteral("HTML ファイル (*.html;*.htm)|*.html;*.htm|");
}

QString proposedSaveName(const QString& address) {
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? address : address.mid(slash + 1);
}

QStringList splitSourceLines(const QString& source) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines << source.mid(start, i - start);
        // CR LF counts as one line end: "a\r\nb" gives "a","b", while "a\n\nb" gives "a","","b".
        if (c == QLatin1Char('\r') && i + 1 < n && source.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    // A trailing line end adds no empty line: "a\n" gives just "a".
    if (start < n) lines << source.mid(start);
    return lines;
}

QString sourceDisplayText(const QString& source) {
    // Every kind of line end comes out as LF.
    return splitSourceLines(source).join(QLatin1Char('\n'));
}

QString saveDoneMessage() {
    return QStringLiteral("保存が終了しました") + QStringLiteral("\r\n") +
           QStringLiteral("画像データは、保存できませんので、「画像の取込」で行ってください。");
}

bool writeSavedPage(const QString& path, const QByteArray& body, QString* error) {
    if (body.isEmpty()) {
        if (error) *error = QStringLiteral("empty body");
        return false;
    }
    return writeSavedPageFrom(path, [&body](QFileDevice& file) { return file.write(body) == body.size(); }, error);
}

bool writeSavedPageFrom(const QString& path, const std::function<bool(QFileDevice& file)>& fill, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (path.isEmpty()) return fail(QStringLiteral("no file name"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    const bool filled = fill(file);
    // The body may have gone past Qt's buffer straight to the file: the size
    // on disk (after Qt's own buffer is flushed) is what was received.
    const bool empty = file.size() == 0;
    // The checks run in order: failed fill, then empty file, then the appended CR LF; the first
    // that fails names the error.
    if (!filled || empty || file.write("\r\n", 2) != 2) {
        const QString why = !filled ? QStringLiteral("download failed")
                            : empty ? QStringLiteral("empty body")
                                    : file.errorString();
        // Discards the temporary file, so nothing of the partial download reaches the target path.
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}
