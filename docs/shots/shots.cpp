// Takes the pictures of the README: the main window on the home page, the
// capture window after 自動取込 on it, and the image list window, each grabbed
// from the X screen as a user sees it.
//   torimo_shots OUT_DIR SUFFIX
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <functional>

#include "all_forms.h"
#include "../../src/capture/forms.h"
#include "../../src/capture/frm_msave.h"
#include "../../src/favourites/forms.h"
#include "../../src/ftp/forms.h"
#include "../../src/settings/forms.h"
#include "../../src/shell/forms.h"
#include "../../src/viewer/forms.h"
#include "../../src/viewer/frm_ishow.h"
#include "frm_browser.h"
#include "pageview.h"
#include "program.h"
#include "startup.h"

namespace {

// Runs the event loop in slices of up to 20 ms until pred holds; returns false once more than ms
// milliseconds pass, so a caller gives up instead of hanging.
bool waitUntil(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Keeps events flowing for the whole ms, whatever happens, so painting and window moves can
// finish.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Grabs the window's frame rectangle from the whole screen (window 0), so borders and title bar
// appear as a user sees them; prints name and pixel size, returns whether saving worked.
bool shoot(QWidget* window, const QString& file) {
    window->raise();
    window->activateWindow();
    settle(1500);
    const QRect r = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    std::printf("%s %dx%d\n", qPrintable(file), shot.width(), shot.height());
    return shot.save(file);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: torimo_shots OUT_DIR SUFFIX\n");
        return 2;
    }
    // Set before the page view and QApplication start, as in the program's own main.
    setUpTerminalOutput(false);
    prepareWebEngine();
    QApplication app(argc, argv);
    loadJapaneseTranslations(app);
    installHomeSiteHandler();
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString suffix = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);

    Program program;
    registerAllForms(program);
    auto* main = dynamic_cast<Frm_Browser*>(program.browser());
    main->Show();
    // Up to a minute for the home page to finish loading; without it the shot would catch a blank
    // or half-drawn page.
    if (!waitUntil([&] { return !main->brwWebBrowser->Busy() && main->brwWebBrowser->LocationURL() == "torimo://home/"; },
                   60000))
        return 1;
    bool ok = shoot(main, out + "/main" + suffix + ".png");

    main->Cmd_Click(8);
    QWidget* capture = program.loadedForm("Frm_Save");
    // The form is looked up again on every poll, since it may only be loaded after the click's
    // work runs.
    if (!waitUntil([&] { return (capture = program.loadedForm("Frm_Save")) && capture->isVisible(); }, 60000)) return 1;
    ok = shoot(capture, out + "/capture" + suffix + ".png") && ok;
    // Hidden so it cannot cover the image list.
    capture->hide();

    QWidget* images = program.showForm("Frm_Image");
    // Each shoot call comes before "&& ok", so a failed earlier shot never skips a later one.
    ok = images && shoot(images, out + "/image-list" + suffix + ".png") && ok;
    return ok ? 0 : 1;
}
