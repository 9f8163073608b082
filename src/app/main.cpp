#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "all_forms.h"
#include "appicon.h"
#include "messages.h"
#include "pageview.h"
#include "program.h"
#include "startup.h"
#include "torimo_version.h"
#include "transfer_engine.h"
#include "transfer_limits.h"
#include "user_settings.h"

namespace {

void printTo(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// --help and --version are answered before anything needs a display; every
// other argument is left to Qt (-platform, -style, ...). Returns -1 to go on.
int answerInformationOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) break;
        if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            printTo(stdout, messages::translate("torimo", "Usage: %1 [OPTION]...\n").arg(QStringLiteral("torimo")) +
                                messages::translate("torimo",
                                                    "Torimo: a web browser that captures the images, music and videos of pages.\n"
                                                    "The windows are in Japanese.\n\n"
                                                    "Options:\n"
                                                    "  -h, --help     print this help and exit\n"
                                                    "  -V, --version  print the version and exit\n"
                                                    "The standard options of Qt applications (-platform NAME, -style NAME, ...)\n"
                                                    "are accepted too.\n\n"
                                                    "Exit status:\n"
                                                    "  0  the program ended normally\n"
                                                    "  2  no display was found\n") +
                                messages::translate("torimo",
                                                    "\n%1 [OPTION]... ADDRESS|FILE opens the address or file instead of\n"
                                                    "the home page; when Torimo already runs, it opens it there.\n"
                                                    "  -v, --verbose  show every message of Qt and of the page view\n")
                                    .arg(QStringLiteral("torimo")));
            return 0;
        }
        if (std::strcmp(a, "-V") == 0 || std::strcmp(a, "--version") == 0) {
            printTo(stdout, QStringLiteral("torimo (Torimo) " TORIMO_VERSION "\n"));
            return 0;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    keepLargeBlocksMapped();
    messages::load();
    if (const int status = answerInformationOptions(argc, argv); status >= 0) return status;

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool headlessPlatform = platform && (QByteArray(platform) == "offscreen" || QByteArray(platform) == "minimal");
    if ((!display || !*display) && (!wayland || !*wayland) && !headlessPlatform) {
        printTo(stderr, messages::translate("torimo", "torimo: no display found (neither DISPLAY nor WAYLAND_DISPLAY is "
                                                      "set); start it from a desktop session.\n"));
        return 2;
    }

    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const StartOptions options = parseCommandLine(arguments, QDir::currentPath());
    if (!options.error.isEmpty()) {
        printTo(stderr, QStringLiteral("torimo: ") + options.error + QStringLiteral("\n") + usageText());
        return 2;
    }
    setUpTerminalOutput(options.verbose);
    transfer::ConnectionLimits::setPerHost(UserSettings::connectionsPerHost());
    // Already running: the address goes to that program, whose history and
    // working files stay the only ones written.
    if (SingleInstance::forward(options.address)) return 0;

    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Torimo");
    QApplication::setOrganizationName("Torimo");
    QGuiApplication::setDesktopFileName(QStringLiteral("torimo"));
    // Qt's image plugins are opened on the other core while the page view
    // starts; the menu bar's first picture would otherwise wait for them.
    std::thread imagePlugins(openImagePlugins);
    // The windows are Japanese in every locale; so are Qt's own dialogs and
    // standard buttons, when Qt's Japanese catalogue is installed.
    loadJapaneseTranslations(app);
    installHomeSiteHandler();
    imagePlugins.join();

    Program program;
    program.CommandLineAddress = options.address;
    registerAllForms(program);

    SingleInstance instance;
    if (!instance.listen())
        printTo(stderr, QStringLiteral("torimo: 他の起動からアドレスを受け取れません (ソケットを作れません)\n"));
    QObject::connect(&instance, &SingleInstance::addressReceived, &program,
                     [&program](const QString& address) { openForwardedAddress(program, address); });

    // The program starts by loading the main window; nothing else runs before it.
    if (BrowserApi* main = program.browser()) main->Show();
    // The program's icon (eight pictures) is read once the window is on its
    // way to the screen; every window takes it from here.
    QTimer::singleShot(0, &app, [] { QApplication::setWindowIcon(programIcon()); });
    return app.exec();
}
