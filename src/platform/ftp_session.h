#pragma once

#include <QString>

class Inet;

// The FTP conversation behind Inet::Execute.
class FtpSession {
public:
    explicit FtpSession(Inet* owner);
    ~FtpSession();
    void execute(const QString& operation);
    QString getChunk(int size, int dataType);
    bool stillExecuting() const;

private:
    Inet* m_owner;
};
