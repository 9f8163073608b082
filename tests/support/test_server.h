#pragma once

#include <httplib.h>

#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// A loopback HTTP server in the test process, on a free port. Serves a
// fixture folder and a few hostile routes:
//   /status/<n>        answers with status n and a short body
//   /slow?bytes=&ms=   drips `bytes` bytes, one every `ms` milliseconds
//   /slowpage?parts=&ms=  an HTML page ("slow page") of announced length,
//                      sent in `parts` parts `ms` milliseconds apart
//   /stall             sends the headers and a few bytes, then nothing
//   /broken            promises more bytes than it sends, then closes
//   /redirect/<n>      redirects n times, then serves "redirected"
//   /loop              redirects to itself for ever
// and the hostile ones, each aimed at one way of exhausting the client:
//   /bomb?enc=gzip|deflate|br&mb=  a small compressed body that decodes to
//                      `mb` MiB of zeros (4096 by default), compressed as it goes
//   /endless?type=     an HTML-ish body that never ends (Content-Type `type`,
//                      application/octet-stream by default)
//   /sized?bytes=      exactly `bytes` bytes with a Content-Length
//   /controls.html     a page whose attributes hide control characters
// More routes can be added on server() before start().
class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();

    httplib::Server& server() { return m_server; }
    // Serves files of `folder` under `mount` ("/" by default).
    void serveDir(const std::string& folder, const std::string& mount = "/");
    void start();
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path
    std::string url(const std::string& path = "/") const;
    // The same as a QString, for the program's own calls.
    QString qurl(const std::string& path = "/") const;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Raised by stop(): the dripping and stalling routes end at once.
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
};
