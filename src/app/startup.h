#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QApplication;
class QLocalServer;
class Program;

// What the command line asks for: `torimo [--verbose] [ADDRESS]`.
struct StartOptions {
    QString address;   // "" = the home page; a file is given as its absolute path
    bool verbose = false;
    bool help = false;
    QString error;     // non-empty: the line was refused (Japanese message)
};

// Reads the arguments after the program name. A word that is not an option
// is the address: an existing file or folder becomes its absolute path, any
// other text is passed on as typed.
StartOptions parseCommandLine(const QStringList& arguments, const QString& workingDir);

// The usage text printed for --help and after a refused line.
QString usageText();

// Keeps the terminal quiet: Qt's and Chromium's informational messages off,
// warnings and errors of our own still shown. `verbose` turns everything on.
// Runs before the QApplication exists (Chromium reads its flags then) and
// before anything that may print (the single-instance check does).
void setUpTerminalOutput(bool verbose);

// True for a message of Qt's that only tells what Qt chose by itself (a
// warning in name, but nothing the user has to act on); the quiet terminal
// leaves these out. Errors are never noise.
bool isQuietNoise(QtMsgType type, const char* category, const QString& message);

// Loads Qt's own Japanese texts (standard buttons, file dialogs) and makes
// Japanese the locale of the page view. False when Qt's translations are not
// installed; the program then runs with Qt's English buttons.
bool loadJapaneseTranslations(QApplication& app);

// Has Qt open its image plugins. The first picture Qt reads makes it open
// every image plugin (and the libraries behind them); run on another thread
// while the page view starts, this takes that work off the main window's way
// to the screen. Safe on any thread once the QApplication exists.
void openImagePlugins();

// One running program per user and working folder. The first start listens
// on a local socket; a later start hands its address over and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path for this user and working folder.
    static QString socketPath();

    // Tries to pass `address` to a running program. True when one took it.
    static bool forward(const QString& address, int timeoutMs = 3000);

    // Starts listening. False when the socket cannot be made.
    bool listen();

signals:
    // A later start asked for this address ("" = just bring the window up).
    void addressReceived(const QString& address);

private:
    QLocalServer* m_server = nullptr;
};

// Opens an address handed over by a later start in the main window.
void openForwardedAddress(Program& program, const QString& address);
