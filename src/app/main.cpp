#include <QApplication>
#include <QFont>

#include <cstdio>
#include <cstdlib>

#include "../capture/forms.h"
#include "../capture/frm_msave.h"
#include "../favourites/forms.h"
#include "../ftp/forms.h"
#include "../settings/forms.h"
#include "../shell/forms.h"
#include "../viewer/forms.h"
#include "../viewer/frm_ishow.h"
#include "appicon.h"
#include "pageview.h"
#include "program.h"

int main(int argc, char* argv[]) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool headlessPlatform = platform && (QByteArray(platform) == "offscreen" || QByteArray(platform) == "minimal");
    if ((!display || !*display) && (!wayland || !*wayland) && !headlessPlatform) {
        std::fprintf(stderr, "torimo: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session.\n");
        return 2;
    }

    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Torimo");
    QApplication::setOrganizationName("Torimo");
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("torimo"));
    installHomeSiteHandler();

    Program program;
    registerShellForms(program);
    registerCaptureForms(program);
    registerMSaveForms(program);
    registerFtpForms(program);
    registerFavouritesForms(program);
    registerViewerForms(program);
    registerIShowForm(program);
    registerSettingsForms(program);

    // The program starts by loading the main window; nothing else runs before it.
    if (BrowserApi* main = program.browser()) main->Show();
    return app.exec();
}
