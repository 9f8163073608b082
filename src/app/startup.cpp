#include "startup.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QTranslator>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstring>

#include "program.h"
#include "workfile.h"

StartOptions parseCommandLine(const QStringList& arguments, const QString& workingDir) {
    StartOptions o;
    bool onlyAddresses = false;
    // Qt's own options (-platform NAME, -reverse, ...) are Qt's to read.
    static const QStringList qtWithValue = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                            "-qmljsdebugger", "-qwindowgeometry", "-geometry", "-qwindowtitle",
                                            "-title", "-qwindowicon", "-icon", "-style", "-stylesheet", "-session",
                                            "-display", "-name", "-visual", "-widgetcount"};
    bool skipValue = false;
    for (const QString& a : arguments) {
        if (skipValue) {
            skipValue = false;
            continue;
        }
        if (!onlyAddresses && a.startsWith('-') && !a.startsWith(QLatin1String("--")) && a != QLatin1String("-v") &&
            a != QLatin1String("-h") && a.size() > 1) {
            skipValue = qtWithValue.contains(a.section('=', 0, 0)) && !a.contains('=');
            continue;
        }
        if (!onlyAddresses && a == QLatin1String("--")) {
            onlyAddresses = true;
        } else if (!onlyAddresses && (a == QLatin1String("--verbose") || a == QLatin1String("-v"))) {
            o.verbose = true;
        } else if (!onlyAddresses && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            o.help = true;
        } else if (!onlyAddresses && a.startsWith('-') && a.size() > 1) {
            o.error = QStringLiteral("不明なオプションです: %1").arg(a);
            return o;
        } else if (!o.address.isEmpty()) {
            o.error = QStringLiteral("アドレスは一つだけ指定してください: %1").arg(a);
            return o;
        } else if (a.trimmed().isEmpty()) {
            o.error = QStringLiteral("アドレスが空です");
            return o;
        } else {
            // A name the file system knows is a file to open; "example.com"
            // that happens not to exist here is an address.
            const QFileInfo file(QDir(workingDir), a);
            const bool looksLikeUrl = a.contains(QLatin1String("://")) || a.startsWith(QLatin1String("about:")) ||
                                      a.startsWith(QLatin1String("data:"));
            o.address = !looksLikeUrl && file.exists() ? file.absoluteFilePath() : a;
        }
    }
    return o;
}

QString usageText() {
    return QStringLiteral(
        "使い方: torimo [--verbose] [アドレス|ファイル]\n"
        "  アドレス    開くページ (省略時はホームページ)\n"
        "  --verbose   Qt とページ表示部のメッセージをすべて表示する\n"
        "  --help      この説明を表示する\n");
}

bool isQuietNoise(QtMsgType type, const char* category, const QString& message) {
    if (type != QtWarningMsg) return false;
    if (!category || std::strcmp(category, "default") != 0) return false;
    // Qt tells where it puts the runtime folder when the session has none;
    // the program works the same with that folder.
    static const char* const kNoise[] = {
        "QStandardPaths: XDG_RUNTIME_DIR not set",
    };
    for (const char* start : kNoise)
        if (message.startsWith(QLatin1String(start))) return true;
    return false;
}

namespace {

QtMessageHandler g_previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isQuietNoise(type, context.category, message)) return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

// The quiet handler sits in front of whatever handler was there before.
void useQuietHandler(bool on) {
    const QtMessageHandler current = qInstallMessageHandler(quietHandler);
    if (current != quietHandler) g_previousHandler = current;
    if (!on) qInstallMessageHandler(g_previousHandler);
}

}  // namespace

void setUpTerminalOutput(bool verbose) {
    useQuietHandler(!verbose);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (verbose) {
        // Information as well as warnings, page scripts' console included,
        // and Chromium's own log.
        QLoggingCategory::setFilterRules(QStringLiteral("*.info=true\n"
                                                        "js=true\n"
                                                        "js.*=true\n"
                                                        "qt.webenginecontext=true\n"
                                                        "qt.webenginecontext.*=true\n"));
        flags += " --enable-logging=stderr --v=0";
    } else {
        // Informational chatter of Qt and of the page view (GL set-up, sandbox
        // notes, page scripts' console) is off; our own warnings stay. The
        // user's QT_LOGGING_RULES still win over these rules.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n"
                                                        "*.info=false\n"
                                                        "qt.webenginecontext.*=false\n"
                                                        "qt.webenginecontext=false\n"
                                                        "js=false\n"
                                                        "js.*=false\n"));
        // Chromium writes its own log straight to the terminal: fatal only.
        flags += " --log-level=3 --disable-logging";
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

bool loadJapaneseTranslations(QApplication& app) {
    // Every text of the program is Japanese; Qt's own buttons and dialogs
    // follow whatever the session language is.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool loaded = false;
    for (const char* name : {"qtbase_ja", "qtwebengine_ja"}) {
        auto* t = new QTranslator(&app);
        if (t->load(QString::fromLatin1(name), dir)) {
            QApplication::installTranslator(t);
            loaded = loaded || QByteArray(name) == "qtbase_ja";
        } else {
            delete t;
        }
    }
    QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage(QStringLiteral("ja,en-US;q=0.8,en;q=0.6"));
    return loaded;
}

void openImagePlugins() {
    // A reader with neither name nor format asks every plugin whether it
    // knows the data; the plugins stay loaded for every later reader.
    QByteArray bytes("torimo");
    QBuffer data(&bytes);
    data.open(QIODevice::ReadOnly);
    QImageReader reader(&data);
    (void)reader.canRead();
}

// ------------------------------------------------------------------ one instance

namespace {
constexpr char kAck[] = "OK\n";
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
}

QString SingleInstance::socketPath() {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    // Two users, or two working folders of one user, are two programs.
    const QByteArray key =
        QCryptographicHash::hash(QDir::cleanPath(GetWinDir()).toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return runtime + QStringLiteral("/torimo-") + QString::fromLatin1(key);
}

bool SingleInstance::forward(const QString& address, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray line = address.toUtf8();
    line.replace('\n', ' ');
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray reply;
    while (!reply.endsWith('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
        reply += socket.readAll();
    }
    return reply == kAck;
}

bool SingleInstance::listen() {
    if (m_server) return m_server->isListening();
    const QString path = socketPath();
    // A program that answers keeps its socket.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) return false;
    }
    m_server = new QLocalServer(this);
    if (!m_server->listen(path)) {
        // Nobody answered: a program that crashed left its socket behind.
        QLocalServer::removeServer(path);
        if (!m_server->listen(path)) return false;
    }
    // Only this user may hand over addresses, wherever the socket lies.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->property("done").toBool()) return;
                if (s->bytesAvailable() > 64 * 1024) {
                    s->abort();
                    return;
                }
                if (!s->canReadLine()) return;
                const QString address = QString::fromUtf8(s->readLine()).trimmed();
                s->setProperty("done", true);
                s->write(kAck);
                s->flush();
                emit addressReceived(address);
            });
        }
    });
    return true;
}

void openForwardedAddress(Program& program, const QString& address) {
    BrowserApi* main = program.browser();
    if (!main) return;
    main->Show();
    if (!address.isEmpty()) main->Navigate(address);
}
