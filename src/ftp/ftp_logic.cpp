#include "ftp_logic.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "workfile.h"

bool isFolderItem(const QString& item) { return item.endsWith('/'); }

QString enterOperation(const QString& item) { return "cd " + item.chopped(item.isEmpty() ? 0 : 1); }

QString putOperation(const QString& localPath, const QString& folder, const QString& localName) {
    return "put " + localPath + " " + folder + localName;
}

QString deleteOperation(const QString& folder, const QString& item) { return "DELETE " + folder + item; }

QString getOperation(const QString& remotePath, const QString& localPath) {
    return "get \"" + remotePath + "\" \"" + localPath + "\"";
}

QString enteredFolder(const QString& folder, const QString& item) {
    return folder + item.chopped(item.isEmpty() ? 0 : 1) + "/";
}

QString parentFolder(const QString& folder) {
    const QString cut = folder.chopped(folder.isEmpty() ? 0 : 1);
    const int slash = cut.lastIndexOf('/');
    return slash < 0 ? QStringLiteral("/") : cut.left(slash + 1);
}

QString localFilePath(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + "/" + name;
}

QString receiveLocalName(const QString& item) { return item.mid(item.lastIndexOf('/') + 1); }

QString previewAddress(const QString& host, const QString& user, const QString& folder, const QString& item) {
    return "http://" + host + "/" + user + folder + item;
}

QStringList listingItems(const QString& reply, const QString& folder) {
    QStringList items;
    if (folder != "/") items << QString::fromUtf8(kUpItem);
    int pos = 0;
    for (int cr; (cr = reply.indexOf('\r', pos)) >= 0; pos = cr + 2) items << reply.mid(pos, cr - pos);
    return items;
}

QString stateTrace(int state) { return (state >= 0 ? " :  " : " : ") + QString::number(state); }

QString errorTraceLine(int code, const QString& info) {
    return "err =" + QString::number(code) + ":" + info + "\r\n";
}

namespace {
QString hostReply(int code, const QString& info) {
    return info.isEmpty() ? QString::number(code) : QString::number(code) + " " + info;
}
}  // namespace

QString sendQuestion(const QString& localPath) { return localPath + " をサーバにコピーしますか？"; }
QString sendDoneMessage(const QString& localPath) { return localPath + " のコピーが終了しました!"; }
QString sendFailedMessage(const QString& localPath, int code, const QString& info) {
    return localPath + " をコピーできませんでした\n" + hostReply(code, info);
}
QString receiveQuestion(const QString& item) { return item + " をパソコンにコピーしますか？"; }
QString receiveDoneMessage(int failed) {
    QString message = QStringLiteral("取込が終了しました。");
    if (failed > 0) message += QStringLiteral("\n取り込めなかったファイルが %1 件あります。").arg(failed);
    return message;
}
QString deleteQuestion(const QString& item) { return item + "　を削除してもよろしいですか？"; }
QString deleteDoneMessage(const QString& item) { return item + " の削除が終了しました!"; }
QString deleteFailedMessage(const QString& item, int code, const QString& info) {
    return item + " を削除できませんでした\n" + hostReply(code, info);
}
QString localDeleteQuestion(const QString& localPath) { return localPath + " を削除してもよろしいですか？"; }

FtpSettings ftpSettingsFromLines(const QStringList& lines) {
    FtpSettings s;
    s.host = lines.value(0);
    s.user = lines.value(1);
    s.password = lines.value(2);
    return s;
}

QStringList ftpSettingsLines(const FtpSettings& s) { return {s.host, s.user, s.password}; }

std::optional<FtpSettings> loadFtpSettings() {
    QStringList lines;
    if (!readWorkingFile(workingFilePath(kFtpSettingsFile), &lines, 3)) return std::nullopt;
    return ftpSettingsFromLines(lines);
}

bool saveFtpSettings(const FtpSettings& settings, QString* error) {
    const QString path = workingFilePath(kFtpSettingsFile);
    const QByteArray native = QFile::encodeName(path);
    // The replacement takes over the old file's permissions, so the old file
    // (or a new empty one) is made private first.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    else ::chmod(native.constData(), 0600);
    const bool ok = writeWorkingFile(path, ftpSettingsLines(settings), error);
    ::chmod(native.constData(), 0600);
    return ok;
}
