#pragma once

// What the two image windows share: building their controls from a table,
// the drive change of the drive and folder pane, decoding a picture at the
// size it is shown, and starting the paint and imaging programs.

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

#include "dialogs.h"
#include "events.h"
#include "filelists.h"
#include "pageview.h"
#include "spread.h"
#include "twips.h"
#include "viewer_rules.h"

namespace viewer {

enum class Kind { Label, Drive, Dir, File, Option, Grid, PageView, Image, Frame, Button, PictureButton, Text, VScroll, Combo };

// One control as the window's design lists it: rectangle in twips, relative
// to its container (the form, or the frame named in `container`).
struct ControlRow {
    const char* name;
    Kind kind;
    const char* caption;
    const char* toolTip;
    int left, top, width, height;
    const char* container = nullptr;
    const char* icon = nullptr;  // theme icon of a picture button
};

// Builds every control of a table; returns them by name.
template <size_t N>
QHash<QString, QWidget*> buildControls(QWidget* form, const ControlRow (&table)[N]) {
    QHash<QString, QWidget*> built;
    for (const ControlRow& row : table) {
        QWidget* parent = row.container ? built.value(QString::fromLatin1(row.container), form) : form;
        const QString caption = QString::fromUtf8(row.caption ? row.caption : "");
        QWidget* w = nullptr;
        switch (row.kind) {
            case Kind::Label: w = new QLabel(caption, parent); break;
            case Kind::Drive: w = new DriveListBox(parent); break;
            case Kind::Dir: w = new DirListBox(parent); break;
            case Kind::File: w = new FileListBox(parent); break;
            case Kind::Option: w = new QRadioButton(caption, parent); break;
            case Kind::Grid: w = new Spread(parent); break;
            case Kind::PageView: w = PageView::create(parent); break;
            case Kind::Image: w = new QLabel(parent); break;
            case Kind::Frame: {
                auto* f = new QFrame(parent);
                f->setFrameShape(QFrame::NoFrame);
                w = f;
                break;
            }
            case Kind::Button: w = new QPushButton(caption, parent); break;
            case Kind::PictureButton: {
                auto* b = new QPushButton(parent);
                QIcon icon = QIcon::fromTheme(QString::fromLatin1(row.icon ? row.icon : ""));
                if (icon.isNull()) icon = form->style()->standardIcon(QStyle::SP_FileDialogContentsView);
                b->setIcon(icon);
                w = b;
                break;
            }
            case Kind::Text: w = new QLineEdit(caption, parent); break;
            case Kind::VScroll: w = new QScrollBar(Qt::Vertical, parent); break;
            case Kind::Combo: w = new QComboBox(parent); break;
        }
        w->setObjectName(QString::fromLatin1(row.name));
        if (row.toolTip) w->setToolTip(QString::fromUtf8(row.toolTip));
        placeTwips(w, row.left, row.top, row.width, row.height);
        built.insert(w->objectName(), w);
    }
    return built;
}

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

// Starts the paint or imaging program on a file: the programs of the table in
// their order until one starts. Failures are passed over.
inline void startExternalProgram(ExternalProgram which, const QString& path) {
    for (const QString& command : externalProgramCommands(which, path))
        if (Shell(command)) return;
}

}  // namespace viewer
