#pragma once

// What the two image windows share: the drive change of the drive and
// folder pane, decoding a picture at the size it is shown, and starting the
// paint and imaging programs.

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include "controltable.h"
#include "dialogs.h"
#include "events.h"
#include "filelists.h"
#include "pageview.h"
#include "spread.h"
#include "thumbnails.h"
#include "twips.h"
#include "viewer_rules.h"

namespace viewer {

// The windows' control tables are built by the platform's table builder.
using Kind = ControlKind;
using ::ControlRow;
using ::buildControls;

// The drive change of the pane: the folder list opens the chosen volume; a
// volume that cannot be read is reported and the folder stays as it was.
inline void changeDrive(DriveListBox* drive, DirListBox* dir) {
    if (!dir->setPath(drive->Drive())) MsgBox(QStringLiteral("ドライブの準備ができていません！"), vbOKOnly);
}

// Decodes a picture file, at most `fit` pixels large (its proportions kept),
// so that a sheet of photos is decoded once at the size it is shown. A null
// image when the file is no picture (a page, a broken file).
inline QImage decodePicture(const QString& path, const QSize& fit = QSize()) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (fit.isValid() && !fit.isEmpty()) {
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > fit.width() || size.height() > fit.height()))
            reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

// The small picture of a file for a cell of `fit` pixels, through the
// shared thumbnail path (desktop cache, EXIF thumbnail, reduced decoding).
inline QImage cellPicture(const QString& path, const QSize& fit) { return thumbs::forFile(path, fit).image; }

// Starts the paint or imaging program on a file: the programs of the table in
// their order until one starts. Failures are passed over.
inline void startExternalProgram(ExternalProgram which, const QString& path) {
    for (const QString& command : externalProgramCommands(which, path))
        if (Shell(command)) return;
}

}  // namespace viewer
