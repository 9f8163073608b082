#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>

// Rules of page open, page save and the source view (no widgets).

// Open dialog filter: four description|pattern pairs, the first offered first.
QString pageOpenFilter();
// Save dialog filter: one pair followed by a bar.
QString pageSaveFilter();

// The file name proposed when saving: the last segment of the page address,
// empty when the address ends with "/".
QString proposedSaveName(const QString& address);

// The lines of a page source. LF, CR LF and a lone CR each end one line; a
// final line without a line end is still a line; nothing else is touched.
QStringList splitSourceLines(const QString& source);
// The source as the source window shows it: one source line per line.
QString sourceDisplayText(const QString& source);

// Messages of the save command.
inline const QString kSaveFailedMessage = QStringLiteral("保存が出来ませんでした");
QString saveDoneMessage();

// Writes a downloaded page: the body's bytes unchanged, then CR LF. The file
// only appears (or is replaced) when everything was written; an empty body is
// refused. On failure `error` (if given) says why, and false is returned.
bool writeSavedPage(const QString& path, const QByteArray& body, QString* error = nullptr);

// The same for a page that `fill` streams into the file as it arrives, so a
// page of any size never sits in memory whole. `fill` returns false when the
// download failed; nothing of it is kept then, and an earlier file stays.
bool writeSavedPageFrom(const QString& path, const std::function<bool(QFileDevice& file)>& fill,
                        QString* error = nullptr);
