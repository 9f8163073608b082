#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "fakes.h"
#include "forms.h"
#include "frm_browser.h"
#include "gui.h"
#include "twips.h"

namespace {

QImage render(const QString& text, const QFont& font) {
    QImage img(200, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(img.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
    return img;
}

// Japanese captions must come out as glyphs, not as the empty boxes of a
// missing font: two different words must not render alike, and neither may
// look like characters no font has.
TEST(Screenshot, JapaneseTextHasGlyphs) {
    const QFont font;  // the application font the windows use
    const QImage a = render(QString::fromUtf8("自動取込"), font);
    const QImage b = render(QString::fromUtf8("画像表示"), font);
    const QImage missing = render(QString(4, QChar(0xE000)), font);
    EXPECT_NE(a, b);
    EXPECT_NE(a, missing);
    bool anyJapanese = false;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese))
        anyJapanese = anyJapanese || family.contains("CJK", Qt::CaseInsensitive);
    EXPECT_TRUE(anyJapanese) << "no CJK font installed";
}

// The main window's own pixels: grey toolbar, cyan address box.
TEST(Screenshot, MainWindowColours) {
    FakeFactories fakes;
    Program program;
    registerShellForms(program);
    auto* w = dynamic_cast<Frm_Browser*>(program.browser());
    w->Show();
    w->resize(1000, 600);
    QCoreApplication::processEvents();
    const QImage shot = w->grab().toImage();
    shot.save(testHome() + "/main.png");
    const QPoint toolbar = w->picAddress->mapTo(w, QPoint(w->picAddress->width() - 3, twips(800)));
    EXPECT_EQ(QColor(shot.pixel(toolbar)), QColor(0xC0, 0xC0, 0xC0));
    const QPoint box = w->Txt_Address->mapTo(w, QPoint(w->Txt_Address->width() - 8, w->Txt_Address->height() / 2));
    EXPECT_EQ(QColor(shot.pixel(box)), QColor(0x00, 0xFF, 0xFF));
}

}  // namespace
