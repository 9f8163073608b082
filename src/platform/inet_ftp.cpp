#include "ftp_session.h"

#include "inet.h"

FtpSession::FtpSession(Inet* owner) : m_owner(owner) {}
FtpSession::~FtpSession() = default;

void FtpSession::execute(const QString& operation) {
    (void)operation;
    m_owner->ResponseCode = 0;
    m_owner->ResponseInfo = QStringLiteral("FTP is not available");
    emit m_owner->StateChanged(11);
}

QString FtpSession::getChunk(int, int) { return {}; }

bool FtpSession::stillExecuting() const { return false; }
