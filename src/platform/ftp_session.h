#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class Inet;

// The FTP conversation behind Inet::Execute. Each operation runs on a worker
// thread with libcurl; its states reach the owner's StateChanged on the UI
// thread: 3 connecting, 4 logged in, 8 response received, then 12 when the
// operation completed or 11 on an error (ResponseCode / ResponseInfo then hold
// the host's reply code and text, or curl's error number and reason).
//
// Paths are those of the window: "/" is the folder the host logs the user in
// to, whatever the host calls it, and nothing above it can be reached. The
// session keeps the current folder itself, so "cd" is relative to it while
// every command names the log-in folder joined with the path. Names go back
// in the bytes the host listed them with (UTF-8 or cp932, name by name).
// Passive mode first, active when the host refuses it; TLS as chosen for the
// host; a connection the host closed meanwhile is made anew once. Operations:
//   dir                  the current folder, one name per CR LF line, folders
//                        (and links that can be entered) with "/"
//   cd X / cd ..         enter a folder (checked by the host) / go up
//   put LOCAL REMOTE     send a local file
//   get REMOTE LOCAL     fetch a file into the local folder of LOCAL, under
//                        LOCAL's name or, when that is taken, "name(1).ext" ...;
//                        the reply is the local path written. Nothing is left
//                        behind when it fails.
//   DELETE REMOTE        delete a remote file
//   close                forget the connection and the current folder
class FtpSession {
public:
    explicit FtpSession(Inet* owner);
    ~FtpSession();
    void execute(const QString& operation);
    QString getChunk(int size, int dataType);
    bool stillExecuting() const;

private:
    struct Job;
    struct Worker;
    void run(const Job& job);

    Inet* m_owner;
    std::thread m_thread;
    std::unique_ptr<Worker> m_worker;  // touched by one job at a time
    std::atomic<bool> m_cancel{false};
    bool m_busy = false;  // UI thread only
    QString m_reply;      // UI thread only
    int m_replyPos = 0;
};
