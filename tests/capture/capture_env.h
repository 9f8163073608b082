#pragma once

// A small world for the capture windows: a Program with the capture forms,
// a stand-in main window with the real Inet (talking to the loopback server)
// and a recording page view, and a request log of the server.

#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>

#include "fakes.h"
#include "forms.h"
#include "frm_save.h"
#include "inet.h"
#include "program.h"
#include "test_server.h"
#include "stand_in_browser.h"

// Counts the server's requests by path. Counted before the answer goes out,
// so a count read after a download has returned is complete. Declare it
// before the server, so it outlives the server's threads.
class RequestLog {
public:
    void attach(TestHttpServer& server) {
        server.server().set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts[req.path];
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    int count(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[path];
    }

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_counts;
};

// Program + forms + stand-in main window; Frm_Save's page view is a
// recording stand-in (no Chromium in these tests).
struct CaptureWorld {
    FakeFactories factories;
    Program program;
    StandInBrowser* browser = nullptr;

    CaptureWorld() {
        program.registerForm(QString::fromLatin1(kMainForm), [this](Program&) {
            browser = new StandInBrowser;
            return browser;
        });
        registerCaptureForms(program);
        program.browser();
    }
    Frm_Save* save() { return program.formAs<Frm_Save>(QStringLiteral("Frm_Save")); }
    QStringList list1() {
        QStringList out;
        if (Frm_Save* f = save())
            for (int i = 0; i < f->List1->count(); ++i) out << f->List1->item(i)->text();
        return out;
    }
    // Runs the scanner as toolbar button 8 does.
    QStringList scan(const QString& address) {
        browser->address = address;
        program.Sub_Save();
        return list1();
    }
};

// Runs torimo-capture; returns its exit status (-1 when it did not finish).
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Its messages follow `locale` (LC_ALL; the other locale variables removed).
inline CliRun runCli(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 60000,
                     const char* locale = "ja_JP.UTF-8") {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_MESSAGES", "LANG"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TORIMO_CAPTURE_EXE), args);
    CliRun r;
    if (!p.waitForStarted(10000)) return r;
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline QString captureFixture(const QString& relative) {
    return QStringLiteral(TORIMO_CAPTURE_FIXTURES "/") + relative;
}
