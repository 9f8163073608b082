#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "ftp_text.h"
#include "transfer_limits.h"

class FtpSession;

// What one download brought back.
struct FetchResult {
    bool ok = false;
    QByteArray body;
    QString contentType;   // the Content-Type header, if any
    QString effectiveUrl;  // after redirects
    long httpStatus = 0;
    int code = 0;          // ResponseCode: HTTP status >= 400, or curl's error number
    QString reason;        // ResponseInfo: a readable reason
};

// Takes the body piece by piece as it arrives; false aborts the transfer.
using BodySink = std::function<bool(const char* data, qsizetype size)>;

// Blocking download of one address (http, https, ftp, file, and the built-in
// torimo: home site). Runs on the calling thread; `cancel` (if given) is
// polled during the transfer. A failed download has ok == false and an empty
// body. With a sink, the body goes to the sink instead of `body`, and an
// HTTP error status fails before any of its body is handed over. `use`
// picks the size and overall time limits (transfer_limits.h); a body that passes its
// size limit fails with kTooLargeCode and nothing of it is kept.
FetchResult fetchUrl(const QString& url, const TransferLimits& limits = {},
                     const std::function<bool()>& cancelled = {}, const BodySink& sink = {},
                     BodyUse use = BodyUse::Page);

// The internet transfer control `Inet1`. OpenURL blocks its caller, but the
// transfer itself runs on a worker thread while the Qt event loop keeps
// running, so windows repaint and buttons (stop, cancel) keep working.
class Inet : public QObject {
    Q_OBJECT
public:
    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    // Creates the control through the replaceable factory (tests may install
    // a recording stand-in).
    static Inet* create(QObject* parent = nullptr);
    using Factory = std::function<Inet*(QObject*)>;
    static void setFactory(Factory factory);  // an empty factory restores the real one

    // Body as text, decoded by its charset (header, meta tag, then inspection).
    // A page of more than limits.pageBytes, or one that takes longer than
    // limits.wholeTransferSecs, gives nothing.
    virtual QString OpenURL(const QString& url);
    // Body as bytes (dataType 1), exactly as sent; nothing when it passes
    // limits.memoryBytes (use OpenURLToFile for large files).
    virtual QByteArray OpenURL(const QString& url, int dataType);
    // Body written into `out` as it arrives, so a large file never sits in
    // memory whole; no size or overall time limit. False on failure
    // (ResponseCode / ResponseInfo say why); what was written by then is the
    // caller's to discard.
    virtual bool OpenURLToFile(const QString& url, QIODevice* out);

    // FTP side: operation strings against URL / UserName / Password.
    virtual void Execute(const QString& operation);
    virtual QString GetChunk(int size, int dataType);
    virtual bool StillExecuting() const;

    // Aborts the transfer under way (OpenURL then returns an empty result).
    void Cancel();

    // OpenURL calls waiting right now (they nest when the event loop runs
    // another command meanwhile).
    int activeTransfers() const { return m_active; }

    int ResponseCode = 0;
    QString ResponseInfo;
    QString URL;
    QString UserName;
    QString Password;

    TransferLimits limits;
    // FTP: TLS and name encoding chosen for the host in URL.
    FtpHostOptions ftpOptions;

    // The last download in full (status, content type), for callers that need more.
    const FetchResult& lastResult() const { return m_last; }

signals:
    void StateChanged(int state);
    // The last waiting OpenURL has returned to its caller.
    void transfersFinished();

protected:
    FetchResult runBlocking(const QString& url, BodyUse use, const BodySink& sink = {});
    FetchResult m_last;

private:
    int m_active = 0;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<FtpSession> m_ftp;
    friend class FtpSession;
};
