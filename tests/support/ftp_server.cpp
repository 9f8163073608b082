/*
 * Runs a Python FTP server as a child process for tests. start builds the command line from
 * Options, launches the interpreter and reads the port the script prints as its first output line;
 * stop ends the process. The server writes its command log into the certificate temporary folder,
 * and commandLog reads it from there.
 */
#include "ftp_server.h"

#include <QElapsedTimer>
#include <QFile>

TestFtpServer::TestFtpServer() : TestFtpServer(Options{}) {}

TestFtpServer::TestFtpServer(Options options) : m_options(std::move(options)) {}

TestFtpServer::~TestFtpServer() { stop(); }

QString TestFtpServer::host() const { return QString("127.0.0.1:%1").arg(m_port); }

QString TestFtpServer::path(const QString& relative) const { return m_root.path() + "/" + relative; }

bool TestFtpServer::start() {
    if (!m_root.isValid()) {
        m_error = "no temporary folder";
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Keeping stderr separate lets its text be quoted in the error when no port appears.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{QString(TORIMO_SOURCE_DIR) + "/tests/support/ftp_server.py",
                     "--root", m_root.path(), "--user", m_options.user,
                     "--password", m_options.password};
    if (m_options.noMlsd) args << "--no-mlsd";
    args << "--encoding" << m_options.encoding;
    if (!m_options.loginFolder.isEmpty()) args << "--login-folder" << m_options.loginFolder;
    if (m_options.noPassive) args << "--no-passive";
    if (m_options.noActive) args << "--no-active";
    if (m_options.tls != "none") args << "--tls" << m_options.tls << "--cert-dir" << m_certs.path();
    if (m_options.idleTimeoutSecs > 0) args << "--idle-timeout" << QString::number(m_options.idleTimeoutSecs);
    args << "--log" << m_certs.path() + "/commands.log";
    if (!m_options.listing.isEmpty()) args << "--listing" << m_options.listing;
    m_process->start(TORIMO_PYTHON, args);
    if (!m_process->waitForStarted(10000)) {
        m_error = "python3 did not start: " + m_process->errorString();
        return false;
    }
    // The first line is the port.
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // Reads until a newline arrives or 15 s pass, waiting at most 200 ms per round and leaving
    // early if the process exits.
    while (!out.contains('\n') && t.elapsed() < 15000) {
        if (m_process->state() != QProcess::Running) break;
        m_process->waitForReadyRead(200);
        out += m_process->readAllStandardOutput();
    }
    // toInt gives 0 for empty or non-numeric output, so an early exit counts as a failed start.
    m_port = out.trimmed().toInt();
    if (m_port <= 0) {
        m_error = "the FTP server did not start: " + QString::fromUtf8(m_process->readAllStandardError());
        stop();
        return false;
    }
    return true;
}

// Returns at once when there is no process, so the destructor can call it after a failed or
// earlier stop; it asks the process to terminate, then kills it if it is still running after 5 s.
void TestFtpServer::stop() {
    if (!m_process) return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

QStringList TestFtpServer::commandLog() const {
    QFile f(m_certs.path() + "/commands.log");
    // A missing log gives an empty list.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
