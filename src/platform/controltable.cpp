#include "controltable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include "filelists.h"
#include "pageview.h"
#include "spread.h"
#include "twips.h"

QHash<QString, QWidget*> buildControls(QWidget* form, std::span<const ControlRow> table) {
    QHash<QString, QWidget*> built;
    for (const ControlRow& row : table) {
        QWidget* parent = row.container ? built.value(QString::fromLatin1(row.container), form) : form;
        const QString caption = QString::fromUtf8(row.caption ? row.caption : "");
        QWidget* w = nullptr;
        switch (row.kind) {
            case ControlKind::Label: w = new QLabel(caption, parent); break;
            case ControlKind::WrapLabel: {
                auto* label = new QLabel(caption, parent);
                label->setWordWrap(true);
                w = label;
                break;
            }
            case ControlKind::Text: w = new QLineEdit(caption, parent); break;
            case ControlKind::Password: {
                auto* e = new QLineEdit(caption, parent);
                e->setEchoMode(QLineEdit::Password);
                w = e;
                break;
            }
            case ControlKind::TextArea: {
                auto* e = new QPlainTextEdit(caption, parent);
                e->setReadOnly(true);
                w = e;
                break;
            }
            case ControlKind::Button: w = new QPushButton(caption, parent); break;
            case ControlKind::ToolButton: {
                auto* b = new QToolButton(parent);
                b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
                b->setText(caption);
                w = b;
                break;
            }
            case ControlKind::PictureButton: {
                auto* b = new QPushButton(parent);
                QIcon icon = QIcon::fromTheme(QString::fromLatin1(row.icon ? row.icon : ""));
                if (icon.isNull()) icon = form->style()->standardIcon(QStyle::SP_FileDialogContentsView);
                b->setIcon(icon);
                w = b;
                break;
            }
            case ControlKind::ArrowButton: {
                auto* b = new QPushButton(parent);
                b->setIcon(form->style()->standardIcon(QStyle::SP_ArrowDown));
                w = b;
                break;
            }
            case ControlKind::List: {
                auto* list = new QListWidget(parent);
                list->setSelectionMode(QAbstractItemView::ExtendedSelection);
                w = list;
                break;
            }
            case ControlKind::Check: w = new QCheckBox(caption, parent); break;
            case ControlKind::Option: w = new QRadioButton(caption, parent); break;
            case ControlKind::Combo: w = new QComboBox(parent); break;
            case ControlKind::Frame: {
                auto* f = new QFrame(parent);
                f->setFrameShape(QFrame::NoFrame);
                w = f;
                break;
            }
            case ControlKind::GroupFrame: w = new QGroupBox(caption, parent); break;
            case ControlKind::Box: {
                auto* f = new QFrame(parent);
                f->setFrameShape(QFrame::Box);
                w = f;
                break;
            }
            case ControlKind::Line: {
                auto* f = new QFrame(parent);
                f->setFrameShape(QFrame::HLine);
                w = f;
                break;
            }
            case ControlKind::PageView: w = PageView::create(parent); break;
            case ControlKind::Drive: w = new DriveListBox(parent); break;
            case ControlKind::Dir: w = new DirListBox(parent); break;
            case ControlKind::File: w = new FileListBox(parent); break;
            case ControlKind::Grid: w = new Spread(parent); break;
            case ControlKind::Image: w = new QLabel(parent); break;
            case ControlKind::VScroll: w = new QScrollBar(Qt::Vertical, parent); break;
        }
        w->setObjectName(QString::fromLatin1(row.name));
        if (row.toolTip && *row.toolTip) w->setToolTip(QString::fromUtf8(row.toolTip));
        placeTwips(w, row.left, row.top, row.width, row.height);
        built.insert(w->objectName(), w);
    }
    return built;
}
