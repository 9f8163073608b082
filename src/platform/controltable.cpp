/*
 * Builds a form's controls from a table of rows, each giving kind, name, container, caption and
 * twips position, and returns them by object name. The remaining functions measure how far each
 * caption overflows its control, shrink fonts in half-point steps until captions fit, and grow a
 * window to hold its placed controls. fitCaptions depends on captionExcess for every control kind
 * it handles, so a new kind must be measured there to be fitted.
 */
#include "controltable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>

#include "filelists.h"
#include "icons.h"
#include "pageview.h"
#include "spread.h"
#include "twips.h"

QHash<QString, QWidget*> buildControls(QWidget* form, std::span<const ControlRow> table) {
    QHash<QString, QWidget*> built;
    for (const ControlRow& row : table) {
        // A container is looked up among rows already built, so it must come before its children;
        // an unknown or later container falls back to the form itself.
        QWidget* parent = row.container ? built.value(QString::fromLatin1(row.container), form) : form;
        // A row without caption gets empty text.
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
                b->setIcon(deferredButtonIcon(QString::fromLatin1(row.icon ? row.icon : ""),
                                              QStyle::SP_FileDialogContentsView));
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
                evenRows(list);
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
        // A duplicate name replaces the earlier entry, so later lookups find the last control of
        // that name.
        built.insert(w->objectName(), w);
    }
    return built;
}

namespace {

// The size of one caption as drawn, fallback fonts (the Japanese glyphs of a
// Latin default font) included.
QSize textSize(const QFont& font, const QString& text, int flags = Qt::TextShowMnemonic) {
    // The huge rectangle avoids clipping, and TextShowMnemonic keeps a mnemonic "&" out of the
    // measured width.
    return QFontMetrics(font).boundingRect(QRect(0, 0, 100000, 100000), flags, text).size();
}

QSize excessOver(QSize need, QSize room) {
    // Each dimension is clamped at zero: a need of 120x20 in room 100x24 gives 20x0.
    return QSize(std::max(0, need.width() - room.width()), std::max(0, need.height() - room.height()));
}

}  // namespace

QSize captionExcess(const QWidget* control) {
    if (!control) return {};
    const QFont& font = control->font();
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        // Empty and rich-text labels are never reported as overflowing.
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText) return {};
        // The room is the contents rectangle less the label's margin on all four sides.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        if (label->wordWrap()) {
            const QSize need = QFontMetrics(font)
                                   .boundingRect(QRect(0, 0, room.width(), 100000),
                                                 Qt::TextWordWrap | Qt::TextShowMnemonic, label->text())
                                   .size();
            // Wrapped text is measured at the room's width, so only its height can overflow.
            return QSize(0, std::max(0, need.height() - room.height()));
        }
        return excessOver(textSize(font, label->text()), room.size());
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
        if (group->title().isEmpty()) return {};
        // The title sits on the frame's top edge, a few pixels in from each side.
        const QSize need = textSize(font, group->title()) + QSize(2 * 6, 0);
        // Only the title's width is checked against the box, with 6 pixels allowed on each side.
        return QSize(std::max(0, need.width() - group->width()), 0);
    }
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    if (!button || button->text().isEmpty()) return {};
    const QSize text = textSize(font, button->text());
    QStyle* style = button->style();
    if (qobject_cast<const QRadioButton*>(button) || qobject_cast<const QCheckBox*>(button)) {
        const bool radio = qobject_cast<const QRadioButton*>(button);
        const int indicator = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                                 nullptr, button);
        const int spacing = style->pixelMetric(
            radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        // The indicator and its spacing come before the text, and the sum is checked against the
        // whole button.
        return excessOver(QSize(indicator + spacing + text.width(), text.height()), button->size());
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        // Frame of 2 pixels on each side; a picture above the caption.
        QSize need = text + QSize(4, 4);
        if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon && !tool->icon().isNull())
            need = QSize(std::max(need.width(), tool->iconSize().width() + 4), need.height() + tool->iconSize().height());
        return excessOver(need, tool->size());
    }
    // A push button draws its caption inside its frame; the caption's line
    // may reach into the frame's one-pixel shadow but no further.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    int width = text.width();
    // An icon beside the caption takes its width plus 4 pixels of gap.
    if (!button->icon().isNull()) width += button->iconSize().width() + 4;
    // The height allowed is the button's height less its 2 shadow pixels, not the contents
    // rectangle's.
    return excessOver(QSize(width, text.height()), QSize(contents.width(), button->height() - 2));
}

QList<QWidget*> fitCaptions(QWidget* window) {
    QList<QWidget*> still;
    if (!window) return still;
    QList<QWidget*> controls = window->findChildren<QWidget*>();
    // The window comes first, so shrinking its font reaches, by Qt's font propagation, children
    // without a font of their own before they are measured.
    controls.prepend(window);
    for (QWidget* w : controls) {
        if (captionExcess(w).isNull()) continue;
        QFont font = w->font();
        double point = font.pointSizeF();
        if (point <= 0) continue;  // a pixel-sized font is the window's own choice
        // Steps stop once the caption fits or the next half point would fall below
        // kSmallestCaptionPoint.
        while (!captionExcess(w).isNull() && point - 0.5 >= kSmallestCaptionPoint) {
            point -= 0.5;
            font.setPointSizeF(point);
            w->setFont(font);
        }
        // The returned list holds only controls still overflowing at the smallest size allowed.
        if (!captionExcess(w).isNull()) still << w;
    }
    return still;
}

void fitWindowToControls(QWidget* window) {
    if (!window) return;
    const QRect inside = window->rect();
    QRect needed = inside;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Only placed controls (those with a designRect property) that are shown count.
        if (w->property("designRect").isNull() || w->isHidden()) continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        // A control lying wholly outside the window is left out rather than making it grow.
        if (!r.intersects(inside)) continue;
        needed |= r;
    }
    if (needed == inside) return;
    // A little room past the last control, as its neighbours have.
    const int margin = 4;
    // The window only grows: a control ending at x=409 in a 400-wide window makes it 409+1+4 = 414
    // wide, while a side with no overflow keeps its size.
    window->resize(needed.right() > inside.right() ? needed.right() + 1 + margin : inside.width(),
                   needed.bottom() > inside.bottom() ? needed.bottom() + 1 + margin : inside.height());
}
