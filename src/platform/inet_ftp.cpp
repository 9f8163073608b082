#include "ftp_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "ca_store.h"
#include "ftp_text.h"
#include "inet.h"

namespace {

// Our own error numbers, for failures that are not the host's or curl's.
constexpr int kStillExecuting = 35764;  // the number the Windows control used
constexpr int kBadOperation = 35750;
constexpr int kLocalFileError = 35753;
constexpr int kNoDataConnection = 35755;

// Symbolic links tried as folders in one listing, at most.
constexpr int kMaxLinksTried = 100;

// Reply codes that say the host does not know MLSD: list with LIST instead.
bool mlsdUnknown(long code) { return code == 500 || code == 501 || code == 502 || code == 504; }

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The result of one curl transfer.
struct Outcome {
    CURLcode rc = CURLE_OK;
    long code = 0;          // the host's last reply code
    QStringList replies;    // the host's reply lines, in order
    QString error;          // curl's reason
    bool noDataConnection = false;  // neither passive nor active mode gave one
    bool ok() const { return rc == CURLE_OK; }
};

size_t onReplyLine(char* data, size_t size, size_t count, void* user) {
    auto* lines = static_cast<QStringList*>(user);
    QByteArray line(data, static_cast<qsizetype>(size * count));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    lines->append(decodeHostText(line));
    return size * count;
}

// A listing held in memory, up to its limit.
struct Listing {
    QByteArray body;
    qint64 limit = 0;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* listing = static_cast<Listing*>(user);
    const auto n = static_cast<qsizetype>(size * count);
    if (listing->limit > 0 && listing->body.size() + n > listing->limit) {
        listing->tooLarge = true;
        return 0;  // ends the transfer
    }
    listing->body.append(data, n);
    return size * count;
}

size_t onFileBody(char* data, size_t size, size_t count, void* user) {
    auto* file = static_cast<QFile*>(user);
    const qint64 n = static_cast<qint64>(size * count);
    return file->write(data, n) == n ? size * count : 0;  // 0 makes curl fail the transfer
}

size_t onFileRead(char* data, size_t size, size_t count, void* user) {
    auto* file = static_cast<QFile*>(user);
    const qint64 n = file->read(data, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// The host has closed the control connection (an idle limit, a restart):
// worth one more try on a new connection.
bool connectionLost(const Outcome& o) {
    return o.code == 421 || o.rc == CURLE_SEND_ERROR || o.rc == CURLE_RECV_ERROR ||
           o.rc == CURLE_GOT_NOTHING || o.rc == CURLE_FTP_WEIRD_SERVER_REPLY;
}

// Passive mode did not give a data connection: refused (EPSV and PASV both),
// an unusable answer, or an address that could not be reached.
bool passiveFailed(const Outcome& o) {
    if (o.rc == CURLE_FTP_WEIRD_PASV_REPLY || o.rc == CURLE_FTP_WEIRD_227_FORMAT ||
        o.rc == CURLE_FTP_CANT_GET_HOST)
        return true;
    if (o.rc != CURLE_COULDNT_CONNECT) return false;
    for (const QString& line : o.replies)
        if (line.startsWith("227") || line.startsWith("229")) return true;
    return false;
}

bool activeFailed(const Outcome& o) {
    return passiveFailed(o) || o.rc == CURLE_FTP_PORT_FAILED || o.rc == CURLE_FTP_ACCEPT_FAILED ||
           o.rc == CURLE_FTP_ACCEPT_TIMEOUT;
}

// A clear reason for a failed TLS set-up, or "" for other failures. The
// password has not been sent in any of these cases.
QString tlsFailure(const Outcome& o) {
    switch (o.rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("サーバーの証明書を信頼できないため、接続を中止しました（パスワードは送っていません）。\n") + o.error;
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("このサーバーは暗号化通信（TLS）に対応していないため、接続を中止しました（パスワードは送っていません）。");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("暗号化通信（TLS）を始められませんでした。\n") + o.error;
    default:
        return {};
    }
}

// The text of the host's reply with the given code ("550 No such file" ->
// "No such file"), the last such line.
QString replyText(const QStringList& replies, long code) {
    const QString prefix = QString::number(code);
    for (auto it = replies.crbegin(); it != replies.crend(); ++it) {
        if (it->startsWith(prefix) && (it->size() == 3 || it->at(3) == ' ' || it->at(3) == '-'))
            return it->mid(4).trimmed();
    }
    return replies.isEmpty() ? QString() : replies.last();
}

}  // namespace

// What one Execute call hands to the worker: a snapshot of the log-in taken
// on the UI thread, so the worker never reads the owner's members.
struct FtpSession::Job {
    QString operation;
    QString url;
    QString user;
    QString password;
    TransferLimits limits;
    FtpHostOptions options;
};

// The worker's side: the curl handle (kept, so the connection is reused) and
// what it knows about the host. Paths are the window's: "/" is the log-in
// folder, and every path sent to the host is the log-in folder joined with one.
struct FtpSession::Worker {
    CURL* curl = nullptr;
    QString loginKey;
    bool loggedIn = false;
    QByteArray home;           // the log-in folder in the host's bytes; "" for the host's root
    QString cwd = "/";         // the current folder below the log-in folder
    QHash<QString, QByteArray> rawNames;  // listed path -> the bytes the host listed for its name
    bool cp932 = false;        // new names go out in cp932: the host's names are
    bool noMlsd = false;
    bool active = false;       // the host refused passive mode
    bool reused = false;       // the connection has served an operation before

    ~Worker() {
        if (curl) curl_easy_cleanup(curl);
    }
    // A new connection, keeping what is known about the host.
    void reconnect() {
        if (curl) curl_easy_cleanup(curl);
        curl = curl_easy_init();
        reused = false;
    }
    void drop() {
        if (curl) curl_easy_cleanup(curl);
        curl = nullptr;
        loggedIn = false;
        home.clear();
        cwd = "/";
        rawNames.clear();
        cp932 = false;
        noMlsd = false;
        active = false;
        reused = false;
    }
};

FtpSession::FtpSession(Inet* owner) : m_owner(owner), m_worker(std::make_unique<Worker>()) {
    static CurlGlobal global;
}

FtpSession::~FtpSession() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

bool FtpSession::stillExecuting() const { return m_busy; }

QString FtpSession::getChunk(int size, int) {
    const int n = chunkLength(m_reply, m_replyPos, size);
    const QString piece = m_reply.mid(m_replyPos, n);
    m_replyPos += n;
    return piece;
}

void FtpSession::execute(const QString& operation) {
    Inet* owner = m_owner;
    if (m_busy) {
        // One operation at a time; the one under way goes on.
        QMetaObject::invokeMethod(owner, [owner] {
            owner->ResponseCode = kStillExecuting;
            owner->ResponseInfo = QStringLiteral("前の操作がまだ終わっていません");
            emit owner->StateChanged(11);
        }, Qt::QueuedConnection);
        return;
    }
    if (m_thread.joinable()) m_thread.join();  // the last job has ended (it posted its result)
    m_busy = true;
    m_reply.clear();
    m_replyPos = 0;
    Job job{operation, owner->URL, owner->UserName, owner->Password, owner->limits, owner->ftpOptions};
    m_thread = std::thread([this, job] { run(job); });
}

void FtpSession::run(const Job& job) {
    Inet* owner = m_owner;
    Worker& w = *m_worker;
    auto state = [owner](int s) {
        QMetaObject::invokeMethod(owner, [owner, s] { emit owner->StateChanged(s); }, Qt::QueuedConnection);
    };
    auto finish = [this, owner](bool ok, int code, const QString& info, const QString& reply) {
        QMetaObject::invokeMethod(owner, [this, owner, ok, code, info, reply] {
            m_reply = reply;
            m_replyPos = 0;
            m_busy = false;
            if (ok) {
                emit owner->StateChanged(12);
            } else {
                owner->ResponseCode = code;
                owner->ResponseInfo = info;
                emit owner->StateChanged(11);
            }
        }, Qt::QueuedConnection);
    };
    auto fail = [&](const Outcome& o) {
        if (const QString tls = tlsFailure(o); !tls.isEmpty()) finish(false, static_cast<int>(o.rc), tls, {});
        else if (o.code >= 400) finish(false, static_cast<int>(o.code), replyText(o.replies, o.code), {});
        else finish(false, static_cast<int>(o.rc), o.error, {});
    };

    const QString base = ftpBaseUrl(job.url);
    const FtpOperation op = parseFtpOperation(job.operation, [](const QString& p) {
        return QFileInfo(p).isFile();
    });

    state(3);
    // A line break would end the command early and start another one.
    static const QRegularExpression breaks(QStringLiteral("[\r\n\\x{0}]"));
    if (op.kind == FtpOperation::Invalid || op.first.contains(breaks) || op.second.contains(breaks)) {
        finish(false, kBadOperation, QStringLiteral("不明な操作です: ") + job.operation, {});
        return;
    }
    if (op.kind == FtpOperation::Close) {
        w.drop();
        w.loginKey.clear();
        finish(true, 0, {}, {});
        return;
    }

    // A new host, log-in or choice starts from its log-in folder on a new connection.
    const QString loginKey = base + '\n' + job.user + '\n' + job.password + '\n' +
                             QString::number(int(job.options.tls)) + QString::number(int(job.options.encoding));
    if (loginKey != w.loginKey) {
        w.drop();
        w.loginKey = loginKey;
    }
    if (!w.curl) w.curl = curl_easy_init();

    const QByteArray user = job.user.toUtf8();
    const QByteArray pass = job.password.toUtf8();
    auto perform = [&](const QString& url, const std::function<void()>& setup) {
        CURL* curl = w.curl;
        Outcome o;
        char errbuf[CURL_ERROR_SIZE] = {0};
        curl_easy_reset(curl);  // keeps the connection
        const QByteArray u = url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, u.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        // TLS before the log-in when the host offers it; a certificate that
        // fails verification ends the connection, it never falls back to clear text.
        const long useSsl = job.options.tls == FtpTls::Never      ? CURLUSESSL_NONE
                            : job.options.tls == FtpTls::Required ? CURLUSESSL_ALL
                                                                  : CURLUSESSL_TRY;
        curl_easy_setopt(curl, CURLOPT_USE_SSL, useSsl);
        curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        applyCaSettings(curl);
        if (w.active) {
            curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");  // the address of the control connection
            curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, job.limits.connectTimeoutSecs * 1000);
        }
        // A silent host must not hang the window: every wait is bounded.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, job.limits.connectTimeoutSecs);
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, job.limits.lowSpeedTimeSecs);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, job.limits.lowSpeedBytes);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, job.limits.lowSpeedTimeSecs);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onReplyLine);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &o.replies);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_cancel);
        if (setup) setup();
        o.rc = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &o.code);
        o.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(o.rc));
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
        return o;
    };
    // One request with the two fall-backs: a connection the host has closed
    // meanwhile is made anew once, and a host that refuses passive mode is
    // asked for an active one (and keeps it). setup runs before every try.
    auto request = [&](const QString& url, const std::function<void()>& setup, bool data) {
        Outcome o = perform(url, setup);
        if (!o.ok() && w.reused && connectionLost(o) && !m_cancel) {
            w.reconnect();
            o = perform(url, setup);
        }
        if (!o.ok() && data && !w.active && passiveFailed(o) && !m_cancel) {
            w.active = true;
            o = perform(url, setup);
            if (!o.ok() && activeFailed(o)) {
                w.active = false;
                const QString reply = o.code >= 400 ? replyText(o.replies, o.code) : o.error;
                o.error = QStringLiteral("データ接続ができません（パッシブモードもアクティブモードも使えません）。\n") + reply;
                o.noDataConnection = true;
            }
        }
        if (o.ok()) w.reused = true;
        return o;
    };
    auto failData = [&](const Outcome& o) {
        if (o.noDataConnection) finish(false, kNoDataConnection, o.error, {});
        else fail(o);
    };
    // Sends raw commands (CWD, DELE) after the log-in, without a transfer.
    auto command = [&](const QList<QByteArray>& commands) {
        curl_slist* list = nullptr;
        for (const QByteArray& c : commands) list = curl_slist_append(list, c.constData());
        Outcome o = request(base + "/", [&] {
            curl_easy_setopt(w.curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(w.curl, CURLOPT_QUOTE, list);
        }, false);
        curl_slist_free_all(list);
        return o;
    };
    // The host's path of a path below the log-in folder: every name in the
    // bytes the host listed it with, new names in the host's encoding.
    auto hostPath = [&](const QString& path) {
        const bool cp932 = job.options.encoding == FtpNameEncoding::Cp932 ||
                           (job.options.encoding == FtpNameEncoding::Auto && w.cp932);
        QByteArray out = w.home;
        QString at = QStringLiteral("/");
        for (const QString& seg : path.split('/', Qt::SkipEmptyParts)) {
            at = ftpResolvePath(at, seg);
            out += '/';
            out += w.rawNames.value(at, encodeHostText(seg, cp932));
        }
        return out.isEmpty() ? QByteArray("/") : out;
    };

    // Log in once to learn the host's log-in folder.
    if (!w.loggedIn) {
        Outcome o = request(base + "/", [&] { curl_easy_setopt(w.curl, CURLOPT_NOBODY, 1L); }, false);
        if (!o.ok()) {
            fail(o);
            return;
        }
        char* entry = nullptr;
        curl_easy_getinfo(w.curl, CURLINFO_FTP_ENTRY_PATH, &entry);
        // A host that names its folders otherwise ("C:\...", none at all) is
        // taken to log in at its root.
        QByteArray home = entry ? QByteArray(entry) : QByteArray();
        if (!home.startsWith('/')) home.clear();
        while (home.endsWith('/')) home.chop(1);
        w.home = home;
        w.cwd = "/";
        w.loggedIn = true;
    }
    state(4);

    switch (op.kind) {
    case FtpOperation::Dir: {
        const QString folder = op.first.isEmpty() ? w.cwd : ftpResolvePath(w.cwd, op.first);
        const QString url = ftpPathUrl(base, hostPath(folder), true);
        Listing listing;
        listing.limit = bodyLimit(job.limits, BodyUse::Listing);
        const long wholeSecs = wholeTimeLimit(job.limits, BodyUse::Listing);
        auto receive = [&] {
            listing.body.clear();
            listing.tooLarge = false;
            curl_easy_setopt(w.curl, CURLOPT_WRITEFUNCTION, onBody);
            curl_easy_setopt(w.curl, CURLOPT_WRITEDATA, &listing);
            if (wholeSecs > 0) curl_easy_setopt(w.curl, CURLOPT_TIMEOUT, wholeSecs);
        };
        bool mlsd = !w.noMlsd;
        Outcome o;
        const auto started = std::chrono::steady_clock::now();
        if (mlsd) {
            o = request(url, [&] {
                curl_easy_setopt(w.curl, CURLOPT_CUSTOMREQUEST, "MLSD");
                receive();
            }, true);
            if (!o.ok() && mlsdUnknown(o.code)) {
                w.noMlsd = true;
                mlsd = false;
            }
        }
        if (!mlsd) {
            o = request(url, receive, true);
        }
        if (listing.tooLarge) {
            finish(false, kTooLargeCode, tooLargeReason(BodyUse::Listing, listing.limit), {});
            return;
        }
        if (o.rc == CURLE_OPERATION_TIMEDOUT && wholeSecs > 0 &&
            std::chrono::steady_clock::now() - started >= std::chrono::seconds(wholeSecs) - std::chrono::milliseconds(100)) {
            finish(false, kTooSlowCode, tooSlowReason(wholeSecs), {});
            return;
        }
        if (!o.ok()) {
            failData(o);
            return;
        }
        QList<FtpListedEntry> listed = parseListingBytes(listing.body, mlsd, job.options.encoding);
        int cp932Names = 0, utf8Names = 0;
        for (const FtpListedEntry& e : listed) {
            w.rawNames.insert(ftpResolvePath(folder, e.entry.name), e.raw);
            const bool plain = std::all_of(e.raw.begin(), e.raw.end(), [](char c) { return uchar(c) < 0x80; });
            if (!plain) ++(e.cp932 ? cp932Names : utf8Names);
        }
        // New names follow the host: cp932 only where no UTF-8 name is seen.
        if (cp932Names + utf8Names > 0) w.cp932 = utf8Names == 0;
        // A link may lead to a folder: it is one when the host lets us enter it.
        int tried = 0;
        for (FtpListedEntry& e : listed) {
            if (!e.entry.link || e.entry.folder || tried++ >= kMaxLinksTried || m_cancel) continue;
            const Outcome entered = command({"CWD " + hostPath(ftpResolvePath(folder, e.entry.name))});
            e.entry.folder = entered.ok();
        }
        QList<FtpEntry> entries;
        for (const FtpListedEntry& e : listed) entries << e.entry;
        state(8);
        finish(true, 0, {}, formatDirReply(entries));
        return;
    }
    case FtpOperation::Cd: {
        const QString target = ftpResolvePath(w.cwd, op.first);
        Outcome o = command({"CWD " + hostPath(target)});
        if (!o.ok()) {
            fail(o);
            return;
        }
        w.cwd = target;
        state(8);
        finish(true, 0, {}, {});
        return;
    }
    case FtpOperation::Delete: {
        const QString target = ftpResolvePath(w.cwd, op.first);
        Outcome o = command({"DELE " + hostPath(target)});
        if (!o.ok()) {
            fail(o);
            return;
        }
        state(8);
        finish(true, 0, {}, {});
        return;
    }
    case FtpOperation::Put: {
        QFile file(op.first);
        if (!QFileInfo(op.first).isFile() || !file.open(QIODevice::ReadOnly)) {
            finish(false, kLocalFileError, QStringLiteral("ローカルファイルを読めません: ") + op.first, {});
            return;
        }
        const QString target = ftpResolvePath(w.cwd, op.second);
        Outcome o = request(ftpPathUrl(base, hostPath(target), false), [&] {
            file.seek(0);
            curl_easy_setopt(w.curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(w.curl, CURLOPT_READFUNCTION, onFileRead);
            curl_easy_setopt(w.curl, CURLOPT_READDATA, &file);
            curl_easy_setopt(w.curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
        }, true);
        if (!o.ok()) {
            failData(o);
            return;
        }
        state(8);
        finish(true, 0, {}, {});
        return;
    }
    case FtpOperation::Get: {
        const QString source = ftpResolvePath(w.cwd, op.first);
        const QFileInfo local(op.second);
        const QString folder = local.absolutePath();
        const QString name = local.fileName();
        if (name.isEmpty() || !QFileInfo(folder).isDir()) {
            finish(false, kLocalFileError, QStringLiteral("保存先がありません: ") + op.second, {});
            return;
        }
        // Received into a hidden file of the same folder; it gets its name
        // only when complete, and goes away with the object otherwise.
        QTemporaryFile part(QDir(folder).filePath(QStringLiteral(".torimo-XXXXXX.part")));
        if (!part.open()) {
            finish(false, kLocalFileError, QStringLiteral("保存先に書き込めません: ") + folder, {});
            return;
        }
        Outcome o = request(ftpPathUrl(base, hostPath(source), false), [&] {
            part.resize(0);
            part.seek(0);
            curl_easy_setopt(w.curl, CURLOPT_WRITEFUNCTION, onFileBody);
            curl_easy_setopt(w.curl, CURLOPT_WRITEDATA, &part);
        }, true);
        if (!o.ok()) {
            failData(o);
            return;
        }
        if (!part.flush() || ::fsync(part.handle()) != 0) {
            finish(false, kLocalFileError, QStringLiteral("保存先に書き込めません: ") + op.second, {});
            return;
        }
        part.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        const QByteArray from = QFile::encodeName(part.fileName());
        QString written;
        for (int n = 0; n < 10000 && written.isEmpty(); ++n) {
            const QString candidate = QDir(folder).filePath(numberedName(name, n));
            const QByteArray to = QFile::encodeName(candidate);
            // Never over an existing file, not even one that just appeared.
            int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
                rc = ::link(from.constData(), to.constData());
                if (rc == 0) ::unlink(from.constData());
            }
            if (rc == 0) written = candidate;
            else if (errno != EEXIST) break;
        }
        if (written.isEmpty()) {
            finish(false, kLocalFileError, QStringLiteral("保存先に書き込めません: ") + op.second, {});
            return;
        }
        part.setAutoRemove(false);
        state(8);
        finish(true, 0, {}, written + "\r\n");
        return;
    }
    case FtpOperation::Invalid:
    case FtpOperation::Close:
        break;
    }
}
