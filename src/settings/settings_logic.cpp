/*
 * Holds the about window's rules without widgets: its fixed texts, and how the system-information
 * program is found and quoted for Shell.
 */
#include "about_rules.h"

#include <QStandardPaths>

QStringList systemInfoCandidates() {
    return {QStringLiteral("hardinfo"),        QStringLiteral("gnome-system-monitor"),
            QStringLiteral("ksysguard"),       QStringLiteral("plasma-systemmonitor"),
            QStringLiteral("xfce4-taskmanager"), QStringLiteral("mate-system-monitor"),
            QStringLiteral("lxtask")};
}

// The first name, in list order, that QStandardPaths finds on PATH wins; if none is found, the
// result is an empty string.
QString findSystemInfoProgram(const QStringList& candidates) {
    for (const QString& name : candidates) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty()) return path;
    }
    return {};
}

QString quotedCommandLine(const QString& program) {
    QString quoted = program;
    // Each quote becomes three, then the whole is quoted: a"b gives "a"""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString aboutCaption(const QString& appTitle) {
    return appTitle + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報");
}

QString aboutTitleText(const QString& productName) {
    QStringList letters;
    // One QString per UTF-16 unit, joined by single spaces.
    for (const QChar c : productName) letters << QString(c);
    return letters.join(QLatin1Char(' '));
}

QString aboutVersionText() {
    return QStringLiteral("自動画像・音楽・動画検索ダウンロードシステム");
}

QString aboutDescriptionText() {
    // The three paragraphs are joined with single line breaks.
    return QStringList{
        QStringLiteral("インターネットエクスプローラの基本部分の操作に加え、画像・音声・動画の取込（ハードディスク等に保存）及び保存した画像を見るブラウザアプリケーションです。"),
        QStringLiteral("リンクされた画像・音声・動画（リンクされた下のホームページのリンク・音声・動画まで）を、連続で取り込みができます。"),
        QStringLiteral("著作権等が設定してある場合には、注意して下さい！"),
    }.join(QLatin1Char('\n'));
}

QString aboutDisclaimerText() {
    return QStringLiteral("このプログラムでのトラブルは、一再負いません。また、トラブルが発生した場合には、") +
           kSupportAddress + QStringLiteral(" よりﾒｰﾙでお知らせ下さい！ ");
}
