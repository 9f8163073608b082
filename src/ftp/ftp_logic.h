#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "ftp_text.h"

// Rules of the FTP window that need no window: operation strings, the remote
// folder, local paths, the listing, the trace, messages and the settings file.

// The first listing item whenever the remote folder is not the root.
inline constexpr const char* kUpItem = "１つ上に移動";

// The settings file under the working folder.
inline constexpr const char* kFtpSettingsFile = "Torimo21.tmp";

// A listing item that ends with "/" names a folder.
bool isFolderItem(const QString& item);

// "cd " + the item without its last character.
QString enterOperation(const QString& item);
// "put " + local path + " " + remote folder + local name.
QString putOperation(const QString& localPath, const QString& folder, const QString& localName);
// "DELETE " + remote folder + item.
QString deleteOperation(const QString& folder, const QString& item);
// get "REMOTE" "LOCAL" (quoted, both may hold blanks; a quote in a name is doubled).
QString getOperation(const QString& remotePath, const QString& localPath);

// The folder after entering item from folder: folder + item without its last character + "/".
QString enteredFolder(const QString& folder, const QString& item);
// The parent: the last character dropped, then up to and including the last "/".
// /a/b/ -> /a/, /a/ -> /, and / stays /.
QString parentFolder(const QString& folder);

// Folder, a "/" when it does not end with one, and name.
QString localFilePath(const QString& folder, const QString& name);
// The local name of a received item: its text after the last "/" ("" for a folder item).
QString receiveLocalName(const QString& item);

// "http://" + host + "/" + user + folder + item.
QString previewAddress(const QString& host, const QString& user, const QString& folder, const QString& item);

// The items of the remote list for a listing reply: the up item unless the
// folder is "/", then the text before each CR (the CR and the character after
// it dropped). Text after the last CR is not listed.
QStringList listingItems(const QString& reply, const QString& folder);

// " : " and the state in signed-number form (" :  12", " : -1").
QString stateTrace(int state);
// "err =" + code + ":" + info + CR LF
QString errorTraceLine(int code, const QString& info);

// Messages of the window.
QString sendQuestion(const QString& localPath);
QString sendDoneMessage(const QString& localPath);
QString sendFailedMessage(const QString& localPath, int code, const QString& info);
QString receiveQuestion(const QString& item);
QString receiveDoneMessage(int failed);
QString deleteQuestion(const QString& item);
QString deleteDoneMessage(const QString& item);
QString deleteFailedMessage(const QString& item, int code, const QString& info);
QString localDeleteQuestion(const QString& localPath);
// A connection, log-in or listing that failed: the host and its reply.
QString listFailedMessage(const QString& host, int code, const QString& info);

// The TLS choices as the window lists them, in order: 使う (when the host
// offers it), 必須, 使わない.
QStringList ftpTlsChoices();
int ftpTlsIndex(FtpTls tls);
FtpTls ftpTlsAt(int index);

// What the user chose for a host (TLS, name encoding), kept in our own
// settings file (not in the Windows working files). A host never chosen
// gets the defaults: TLS when offered, names read one by one.
FtpHostOptions loadFtpHostOptions(const QString& host);
void saveFtpHostOptions(const QString& host, const FtpHostOptions& options);

// The three lines of the settings file: host, user, password.
struct FtpSettings {
    QString host;
    QString user;
    QString password;
    bool operator==(const FtpSettings&) const = default;
};
// Whole lines, so a comma or a double quote in a field comes back as it was
// written; missing lines are empty.
FtpSettings ftpSettingsFromLines(const QStringList& lines);
QStringList ftpSettingsLines(const FtpSettings& settings);

// The settings file at workingFilePath(kFtpSettingsFile): nullopt when there is none.
std::optional<FtpSettings> loadFtpSettings();
// Writes the three lines anew (the old file stays whole if that fails). The
// file holds a password, so it is readable by its owner only.
bool saveFtpSettings(const FtpSettings& settings, QString* error = nullptr);
