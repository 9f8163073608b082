#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A loopback FTP server (pyftpdlib, started with /usr/bin/python3) on a free
// port, serving a temporary folder to one user with full rights.
class TestFtpServer {
public:
    struct Options {
        QString user = "webuser";
        QString password = "secret";
        bool noMlsd = false;  // answer MLSD as unknown, as older hosts do
        QString encoding = "utf8";  // names on the wire ("cp932" for older Japanese hosts)
        QString loginFolder;        // below the root, not locked in ("web": the user starts in /web)
        bool noPassive = false;     // refuse PASV and EPSV
        bool noActive = false;      // refuse PORT and EPRT
        QString tls = "none";       // "offered" (AUTH TLS answered) or "required" (USER refused without it)
        int idleTimeoutSecs = 0;    // close a control connection idle this long
        // A hostile folder listing instead of the folder's: "endless" never
        // ends, "drip" sends one byte every half second.
        QString listing;
    };
    TestFtpServer();
    explicit TestFtpServer(Options options);
    ~TestFtpServer();

    // Starts the server; false (with a reason in error()) when it did not come up.
    bool start();
    void stop();

    int port() const { return m_port; }
    // "127.0.0.1:<port>", as a user types a host name.
    QString host() const;
    // "ftp://127.0.0.1:<port>"
    QString url() const { return "ftp://" + host(); }
    const QString& user() const { return m_options.user; }
    const QString& password() const { return m_options.password; }
    // The served folder on disk (the host's "/").
    QString root() const { return m_root.path(); }
    // root() + "/" + relative path
    QString path(const QString& relative) const;
    QString error() const { return m_error; }
    // With TLS: the test CA that signed the server's certificate (made anew at start).
    QString caFile() const { return m_certs.path() + "/ca.pem"; }
    // Every command the server received, one per line: "TLS USER", "CLEAR AUTH", ...
    QStringList commandLog() const;

private:
    Options m_options;
    QTemporaryDir m_root;
    QTemporaryDir m_certs;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};
