// Every window of the program at the default font: no caption cut off, no
// control over another one that the window's layout keeps apart, no English
// standard button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>

#include "all_forms.h"
#include "../../src/capture/forms.h"
#include "../../src/capture/frm_msave.h"
#include "../../src/favourites/forms.h"
#include "../../src/ftp/forms.h"
#include "../../src/settings/forms.h"
#include "../../src/shell/forms.h"
#include "../../src/viewer/forms.h"
#include "../../src/viewer/frm_ishow.h"
#include "fakes.h"
#include "gui.h"
#include "program.h"
#include "responder.h"

namespace {

// The caption's drawn size, and the room the control leaves for it.
struct Fit {
    QSize text;
    QSize room;
};

Fit captionFit(const QWidget* w) {
    const QFontMetrics fm(w->font());
    auto size = [&](const QString& t) {
        return fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextShowMnemonic, t).size();
    };
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText) return {};
        return {size(l->text()), l->contentsRect().size()};
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty()) return {};
        return {QSize(size(g->title()).width(), 0), QSize(g->width(), 0)};
    }
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    if (!b || b->text().isEmpty()) return {};
    if (qobject_cast<const QRadioButton*>(b) || qobject_cast<const QCheckBox*>(b)) {
        // The caption starts after the round or square indicator.
        const int indicator = b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b);
        return {size(b->text()), b->size() - QSize(indicator, 0)};
    }
    // Inside a button's two-pixel frame.
    return {size(b->text()), b->size() - QSize(4, 2)};
}

struct EveryWindow : ::testing::Test {
    FakeFactories fakes;
    ScriptedResponder responder;
    Program program;

    void SetUp() override {
        registerAllForms(program);
        program.browser()->Show();
    }
};

TEST_F(EveryWindow, CaptionsFitNothingOverlapsByAccidentAndNoButtonIsEnglish) {
    const QStringList english = {"Cancel", "Yes", "No", "Open", "Save", "Close", "Apply", "Browse", "Help"};
    int checked = 0;
    for (const QString& name : program.formNames()) {
        QWidget* window = program.showForm(name);
        ASSERT_NE(window, nullptr) << name.toStdString();
        QCoreApplication::processEvents();
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window) || w->window() != window) continue;
            const QWidget* parent = w->parentWidget();
            // Moved out of sight (below its container) on purpose.
            if (parent && !parent->rect().intersects(w->geometry())) continue;
            const std::string where = name.toStdString() + "/" + w->objectName().toStdString();

            const Fit fit = captionFit(w);
            if (!fit.text.isEmpty()) {
                ++checked;
                EXPECT_LE(fit.text.width(), fit.room.width()) << where << " width";
                if (fit.room.height() > 0) {
                    EXPECT_LE(fit.text.height(), fit.room.height()) << where << " height";
                }
            }
            // Qt's standard buttons (a button box's) speak Japanese; the
            // window's own captions are its own.
            const auto* b = qobject_cast<const QAbstractButton*>(w);
            if (b && qobject_cast<const QDialogButtonBox*>(b->parentWidget())) {
                QString bare = b->text();
                bare.remove('&');
                EXPECT_FALSE(english.contains(bare, Qt::CaseInsensitive)) << where << ": " << bare.toStdString();
            }

            // Siblings that share pixels must share them in the layout too.
            const QRect planned = w->property("designRect").toRect();
            // A control that starts inside its window ends inside it (a
            // frame may hide its top edge above the window on purpose). The
            // main window may be made narrower than its toolbar by the user.
            if (!planned.isNull() && name != QLatin1String(kMainForm)) {
                const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
                if (inWindow.intersects(window->rect())) {
                    EXPECT_LE(inWindow.right(), window->rect().right()) << where << " runs past the right edge";
                    EXPECT_LE(inWindow.bottom(), window->rect().bottom()) << where << " runs past the bottom";
                }
            }
            if (planned.isNull() || !parent) continue;
            for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other == w || !other->isVisibleTo(window) || other->objectName() < w->objectName()) continue;
                const QRect otherPlanned = other->property("designRect").toRect();
                if (otherPlanned.isNull() || !parent->rect().intersects(other->geometry())) continue;
                if (w->geometry().intersects(other->geometry())) {
                    EXPECT_TRUE(planned.intersects(otherPlanned))
                        << where << " runs over " << other->objectName().toStdString();
                }
            }
        }
        window->hide();
    }
    // Every window has captions: the walk found them.
    EXPECT_GT(checked, 60);
}

TEST_F(EveryWindow, EveryButtonShowsSomethingAndNoTwoPicturesOfAWindowAreAlike) {
    int pictures = 0;
    for (const QString& name : program.formNames()) {
        QWidget* window = program.showForm(name);
        ASSERT_NE(window, nullptr);
        QHash<QByteArray, QString> seen;  // picture -> button
        for (auto* b : window->findChildren<QAbstractButton*>()) {
            if (b->window() != window || !b->isVisibleTo(window)) continue;
            const std::string where = name.toStdString() + "/" + b->objectName().toStdString();
            EXPECT_FALSE(b->text().isEmpty() && b->icon().isNull()) << where << " is blank";
            if (b->icon().isNull() || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) continue;
            // Drawn for a display scaled to 200 %.
            const QImage image = b->icon().pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_GE(image.width(), 32) << where << ": blurred on a 200 % display";
            const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
            ++pictures;
            if (seen.contains(bits))
                ADD_FAILURE() << where << " shows the same picture as " << seen.value(bits).toStdString();
            seen.insert(bits, b->objectName());
        }
        window->hide();
    }
    EXPECT_GT(pictures, 15);  // the toolbar alone has fifteen
}

}  // namespace
