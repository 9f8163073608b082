/*
 * Runs pdftotext with output to standard output and decodes it as UTF-8, spelling out ligature
 * characters again by compatibility normalization.
 */
#include "pdf_text.h"

#include <QProcess>

QString pdfText(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    // Waits at most 30 seconds; on timeout a marker text is returned instead of any output.
    if (!p.waitForFinished(30000)) return QStringLiteral("<pdftotext did not finish>");
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // U+FB00..U+FB06: ff, fi, fl, ffi, ffl, long st, st.
        if (c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06)
            out += QString(c).normalized(QString::NormalizationForm_KC);
        else
            out += c;
    }
    return out;
}
