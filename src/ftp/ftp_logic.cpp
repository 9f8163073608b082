/*
 * Pure helpers for the FTP window, needing no window: they build operation strings, follow the
 * remote folder, split a listing reply into items, and form trace lines and messages. Per-host TLS
 * and name-encoding choices live in a QSettings INI file keyed by the host, while host, user and
 * password are three lines of a working file. Operation strings are joined as given, except that
 * getOperation always quotes both paths and enterOperation quotes only a name that begins with a
 * quote.
 */
#include "ftp_logic.h"

#include <QFile>
#include <QSettings>
#include <QUrl>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "ftp_text.h"
#include "workfile.h"

bool isFolderItem(const QString& item) { return item.endsWith('/'); }

QString enterOperation(const QString& item) {
    // Only the trailing folder slash is dropped: "dir/" gives "cd dir"; an empty item gives "cd ".
    const QString name = item.chopped(item.isEmpty() ? 0 : 1);
    // A name that itself begins with a quote would be read as a quoted argument.
    return "cd " + (name.startsWith('"') ? quoteFtpArgument(name) : name);
}

QString putOperation(const QString& localPath, const QString& folder, const QString& localName) {
    return "put " + localPath + " " + folder + localName;
}

QString deleteOperation(const QString& folder, const QString& item) { return "DELETE " + folder + item; }

QString getOperation(const QString& remotePath, const QString& localPath) {
    return "get " + quoteFtpArgument(remotePath) + " " + quoteFtpArgument(localPath);
}

QString enteredFolder(const QString& folder, const QString& item) {
    // From "/a/" with item "dir/" this gives "/a/dir/"; an empty item just appends "/".
    return folder + item.chopped(item.isEmpty() ? 0 : 1) + "/";
}

QString parentFolder(const QString& folder) {
    const QString cut = folder.chopped(folder.isEmpty() ? 0 : 1);
    const int slash = cut.lastIndexOf('/');
    // Without any slash in the cut text the result falls back to the root.
    return slash < 0 ? QStringLiteral("/") : cut.left(slash + 1);
}

QString localFilePath(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + "/" + name;
}

// With no "/" in the item, lastIndexOf gives -1, so the whole item is its name: "f.txt" stays
// "f.txt" and "/a/f.txt" gives "f.txt".
QString receiveLocalName(const QString& item) { return item.mid(item.lastIndexOf('/') + 1); }

QString previewAddress(const QString& host, const QString& user, const QString& folder, const QString& item) {
    return "http://" + host + "/" + user + folder + item;
}

QStringList listingItems(const QString& reply, const QString& folder) {
    QStringList items;
    if (folder != "/") items << QString::fromUtf8(kUpItem);
    int pos = 0;
    // Each item ends at a CR and the next starts two characters later, skipping the LF. For
    // "a/\r\nb\r\n" in "/x/": cr=2 gives "a/", pos=4; cr=5 gives "b", pos=7; no CR remains, so the
    // list is the up item, "a/", "b".
    for (int cr; (cr = reply.indexOf('\r', pos)) >= 0; pos = cr + 2) items << reply.mid(pos, cr - pos);
    return items;
}

// Two spaces before a number of zero or more put its first digit where a minus sign would stand.
QString stateTrace(int state) { return (state >= 0 ? " :  " : " : ") + QString::number(state); }

QString errorTraceLine(int code, const QString& info) {
    return "err =" + QString::number(code) + ":" + info + "\r\n";
}

namespace {
QString hostReply(int code, const QString& info) {
    // A reply without text shows only its code, e.g. "550".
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
    // The count line is added only when at least one file failed.
    if (failed > 0) message += QStringLiteral("\n取り込めなかったファイルが %1 件あります。").arg(failed);
    return message;
}
QString deleteQuestion(const QString& item) { return item + "　を削除してもよろしいですか？"; }
QString deleteDoneMessage(const QString& item) { return item + " の削除が終了しました!"; }
QString deleteFailedMessage(const QString& item, int code, const QString& info) {
    return item + " を削除できませんでした\n" + hostReply(code, info);
}
QString localDeleteQuestion(const QString& localPath) { return localPath + " を削除してもよろしいですか？"; }
QString listFailedMessage(const QString& host, int code, const QString& info) {
    return "サーバー " + host + " の一覧を取得できませんでした\n" + hostReply(code, info);
}

QStringList ftpTlsChoices() { return {QStringLiteral("使う"), QStringLiteral("必須"), QStringLiteral("使わない")}; }

int ftpTlsIndex(FtpTls tls) {
    switch (tls) {
    case FtpTls::WhenOffered: return 0;
    case FtpTls::Required: return 1;
    case FtpTls::Never: return 2;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

FtpTls ftpTlsAt(int index) {
    // Any other index, such as -1 from an empty combo, falls back to TLS when offered.
    return index == 1 ? FtpTls::Required : index == 2 ? FtpTls::Never : FtpTls::WhenOffered;
}

namespace {

// Our own settings file in the XDG config folder.
std::unique_ptr<QSettings> ownSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "torimo", "torimo");
}

// A host as a key: "/" and other separators of the settings file escaped.
QString hostKey(const QString& host) {
    // Trimmed and lowercased, so " Host " and "host" share one group; "a/b" becomes
    // "ftp-hosts/a%2Fb".
    return "ftp-hosts/" + QString::fromLatin1(QUrl::toPercentEncoding(host.trimmed().toLower()));
}

const struct {
    FtpTls tls;
    const char* text;
} kTlsNames[] = {{FtpTls::WhenOffered, "offered"}, {FtpTls::Required, "required"}, {FtpTls::Never, "never"}};
const struct {
    FtpNameEncoding encoding;
    const char* text;
} kEncodingNames[] = {{FtpNameEncoding::Auto, "auto"}, {FtpNameEncoding::Utf8, "utf-8"}, {FtpNameEncoding::Cp932, "cp932"}};

}  // namespace

FtpHostOptions loadFtpHostOptions(const QString& host) {
    FtpHostOptions o;
    // An empty host reads nothing and returns the defaults.
    if (host.trimmed().isEmpty()) return o;
    auto settings = ownSettings();
    settings->beginGroup(hostKey(host));
    const QString tls = settings->value("tls").toString();
    // A missing or unknown stored text matches no entry and leaves the default in place.
    for (const auto& t : kTlsNames)
        if (tls == t.text) o.tls = t.tls;
    const QString encoding = settings->value("names").toString();
    for (const auto& e : kEncodingNames)
        if (encoding == e.text) o.encoding = e.encoding;
    return o;
}

void saveFtpHostOptions(const QString& host, const FtpHostOptions& options) {
    // An empty host is never written, matching the load side.
    if (host.trimmed().isEmpty()) return;
    auto settings = ownSettings();
    settings->beginGroup(hostKey(host));
    for (const auto& t : kTlsNames)
        if (options.tls == t.tls) settings->setValue("tls", t.text);
    for (const auto& e : kEncodingNames)
        if (options.encoding == e.encoding) settings->setValue("names", e.text);
    settings->endGroup();
    // Flushed at once so the next load, which opens its own QSettings, sees the change.
    settings->sync();
}

FtpSettings ftpSettingsFromLines(const QStringList& lines) {
    FtpSettings s;
    // value() yields an empty string for each missing line, so a short file still loads.
    s.host = lines.value(0);
    s.user = lines.value(1);
    s.password = lines.value(2);
    return s;
}

QStringList ftpSettingsLines(const FtpSettings& s) { return {s.host, s.user, s.password}; }

std::optional<FtpSettings> loadFtpSettings() {
    QStringList lines;
    // The 3 caps the lines read to host, user and password.
    if (!readWorkingFile(workingFilePath(kFtpSettingsFile), &lines, 3)) return std::nullopt;
    return ftpSettingsFromLines(lines);
}

bool saveFtpSettings(const FtpSettings& settings, QString* error) {
    const QString path = workingFilePath(kFtpSettingsFile);
    const QByteArray native = QFile::encodeName(path);
    // The replacement takes over the old file's permissions, so the old file
    // (or a new empty one) is made private first.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL succeeds only when no file existed, creating it empty with 0600; otherwise the
    // existing file is changed to 0600.
    if (fd >= 0) ::close(fd);
    else ::chmod(native.constData(), 0600);
    const bool ok = writeWorkingFile(path, ftpSettingsLines(settings), error);
    ::chmod(native.constData(), 0600);
    return ok;
}
