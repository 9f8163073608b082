#include "test_server.h"

#include <brotli/encode.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

// Sleeps up to `ms`, waking early when the server is stopping. Returns false
// when it is.
bool sleepUnlessStopping(const std::atomic<bool>& stopping, long ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
    return false;
}

long paramOr(const httplib::Request& req, const char* name, long fallback) {
    if (!req.has_param(name)) return fallback;
    try {
        return std::stol(req.get_param_value(name));
    } catch (const std::exception&) {
        return fallback;
    }
}

// Compresses an endless run of zeros piece by piece, the way a bomb is
// built: a few KiB of output per MiB of input.
class ZeroCompressor {
public:
    explicit ZeroCompressor(const std::string& encoding) : m_brotli(encoding == "br") {
        if (m_brotli) {
            m_br = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
            BrotliEncoderSetParameter(m_br, BROTLI_PARAM_QUALITY, 1);
        } else {
            std::memset(&m_z, 0, sizeof m_z);
            // 15 + 16: a gzip wrapper; 15: the zlib wrapper of "deflate".
            deflateInit2(&m_z, 1, Z_DEFLATED, encoding == "gzip" ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
        }
    }
    ~ZeroCompressor() {
        if (m_brotli) BrotliEncoderDestroyInstance(m_br);
        else deflateEnd(&m_z);
    }
    // The compressed form of the next `bytes` zeros (finish: end the stream).
    std::string next(size_t bytes, bool finish) {
        static const std::string zeros(1 << 20, '\0');
        std::string out;
        char buf[1 << 16];
        if (m_brotli) {
            size_t inLeft = bytes;
            const uint8_t* in = reinterpret_cast<const uint8_t*>(zeros.data());
            const auto op = finish ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_FLUSH;
            do {
                size_t outLeft = sizeof buf;
                uint8_t* o = reinterpret_cast<uint8_t*>(buf);
                if (!BrotliEncoderCompressStream(m_br, op, &inLeft, &in, &outLeft, &o, nullptr)) break;
                out.append(buf, sizeof buf - outLeft);
            } while (inLeft > 0 || BrotliEncoderHasMoreOutput(m_br));
        } else {
            m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            m_z.avail_in = static_cast<uInt>(bytes);
            do {
                m_z.next_out = reinterpret_cast<Bytef*>(buf);
                m_z.avail_out = sizeof buf;
                deflate(&m_z, finish ? Z_FINISH : Z_SYNC_FLUSH);
                out.append(buf, sizeof buf - m_z.avail_out);
            } while (m_z.avail_out == 0);
        }
        return out;
    }

private:
    bool m_brotli;
    z_stream m_z{};
    BrotliEncoderState* m_br = nullptr;
};

}  // namespace

TestHttpServer::TestHttpServer() {
    // Idle keep-alive connections and half-sent requests must not hold up stop().
    m_server.set_keep_alive_timeout(1);
    // Headers and body go out in two writes; without this, each answer on a
    // kept connection waits for the client's delayed acknowledgement (tens of
    // milliseconds), as no real server lets it.
    m_server.set_tcp_nodelay(true);
    m_server.set_read_timeout(5, 0);
    m_server.set_write_timeout(5, 0);

    auto stopping = m_stopping;

    m_server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int status = std::stoi(req.matches[1].str());
        res.status = status;
        res.set_content("status " + std::to_string(status), "text/plain");
    });

    m_server.Get("/slow", [stopping](const httplib::Request& req, httplib::Response& res) {
        const long bytes = paramOr(req, "bytes", 10);
        const long ms = paramOr(req, "ms", 100);
        auto sent = std::make_shared<long>(0);
        res.set_chunked_content_provider(
            "application/octet-stream",
            [stopping, bytes, ms, sent](size_t, httplib::DataSink& sink) {
                if (*sent >= bytes) {
                    sink.done();
                    return true;
                }
                if (!sleepUnlessStopping(*stopping, ms)) return false;
                const char c = static_cast<char>('a' + *sent % 26);
                if (!sink.write(&c, 1)) return false;
                ++*sent;
                return true;
            });
    });

    // A page that keeps loading: its length is announced, its title comes
    // in the first of `parts` equal parts, each further part `ms` later.
    m_server.Get("/slowpage", [stopping](const httplib::Request& req, httplib::Response& res) {
        const long parts = std::max(1L, paramOr(req, "parts", 5));
        const long ms = paramOr(req, "ms", 300);
        std::string html = "<html><head><title>slow page</title></head><body><p>slow page</p><!--";
        const size_t partSize = 2000;
        const std::string tail = "--></body></html>";
        html.resize(size_t(parts) * partSize - tail.size(), '.');
        html += tail;
        auto page = std::make_shared<std::string>(std::move(html));
        res.set_header("Cache-Control", "no-store");
        res.set_content_provider(
            page->size(), "text/html",
            [stopping, page, partSize, ms](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0 && !sleepUnlessStopping(*stopping, ms)) return false;
                const size_t n = std::min(partSize, page->size() - offset);
                return sink.write(page->data() + offset, n);
            });
    });

    m_server.Get("/stall", [stopping](const httplib::Request&, httplib::Response& res) {
        auto started = std::make_shared<bool>(false);
        res.set_chunked_content_provider(
            "text/plain", [stopping, started](size_t, httplib::DataSink& sink) {
                if (!*started) {
                    *started = true;
                    static const char head[] = "stalling";
                    return sink.write(head, sizeof head - 1);
                }
                // Nothing more for ten minutes, or until the server stops.
                sleepUnlessStopping(*stopping, 600000);
                return false;
            });
    });

    m_server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            100000, "application/octet-stream",
            [](size_t, size_t, httplib::DataSink& sink) {
                static const char part[] = "only part of the promised body";
                sink.write(part, sizeof part - 1);
                return false;  // closes the connection short of Content-Length
            });
    });

    m_server.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int n = std::stoi(req.matches[1].str());
        if (n <= 0) {
            res.set_content("redirected", "text/plain");
            return;
        }
        res.set_redirect("/redirect/" + std::to_string(n - 1));
    });

    m_server.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/loop");
    });

    m_server.Get("/bomb", [stopping](const httplib::Request& req, httplib::Response& res) {
        const std::string enc = req.has_param("enc") ? req.get_param_value("enc") : "gzip";
        const long mb = paramOr(req, "mb", 4096);
        auto zip = std::make_shared<ZeroCompressor>(enc);
        auto sent = std::make_shared<long>(0);
        res.set_header("Content-Encoding", enc);
        // Not a type the server would compress again on its own.
        res.set_chunked_content_provider(
            "application/octet-stream", [stopping, zip, sent, mb](size_t, httplib::DataSink& sink) {
                if (stopping->load()) return false;
                const bool last = ++*sent >= mb;
                const std::string piece = zip->next(1 << 20, last);
                if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
                if (last) sink.done();
                return true;
            });
    });

    m_server.Get("/endless", [stopping](const httplib::Request& req, httplib::Response& res) {
        // Not a text type by default: the server would gzip a text body itself,
        // which costs its time, not the client's.
        const std::string type = req.has_param("type") ? req.get_param_value("type") : "application/octet-stream";
        res.set_chunked_content_provider(type, [stopping](size_t, httplib::DataSink& sink) {
            static const std::string piece = [] {
                std::string p;
                while (p.size() < (1 << 16)) p += "<p>and on and on</p>\n";
                return p;
            }();
            if (stopping->load()) return false;
            return sink.write(piece.data(), piece.size());
        });
    });

    m_server.Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
        const long bytes = paramOr(req, "bytes", 0);
        res.set_content_provider(
            static_cast<size_t>(bytes), "application/octet-stream",
            [](size_t offset, size_t length, httplib::DataSink& sink) {
                std::string piece(std::min<size_t>(length, 1 << 16), '\0');
                for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>('a' + (offset + i) % 26);
                return sink.write(piece.data(), piece.size());
            });
    });

    m_server.Get("/controls.html", [](const httplib::Request&, httplib::Response& res) {
        // A line feed, a carriage return, an escape sequence, a DEL and a C1
        // control inside attribute values, each hiding a second address.
        res.set_content(
            "<html><body>\n"
            "<img src=\"x\nfile:///etc/passwd.jpg\">\n"
            "<img src=\"cr.jpg\rfile:///etc/hostname.jpg\">\n"
            "<img src=\"esc\x1b[2J.jpg\">\n"
            "<img src=\"del\x7f.jpg\">\n"
            "<img src=\"c1\xc2\x9b.jpg\">\n"
            "<img src=\"tab\tname.jpg\">\n"
            "<img src=\"plain.jpg\">\n"
            "</body></html>\n",
            "text/html; charset=UTF-8");
    });
}

TestHttpServer::~TestHttpServer() { stop(); }

void TestHttpServer::serveDir(const std::string& folder, const std::string& mount) {
    if (!m_server.set_mount_point(mount, folder))
        throw std::runtime_error("cannot serve folder " + folder);
}

void TestHttpServer::start() {
    if (m_thread.joinable()) return;
    m_stopping->store(false);
    // The library listens with a backlog of 5: of more connections opened
    // at once, some would lose their SYN and wait a second for its retry.
    int listening = -1;
    m_server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_server.set_socket_options(httplib::default_socket_options);  // the callback above was for this socket
    if (m_port <= 0) throw std::runtime_error("test server: no free port");
    if (listening < 0 || ::listen(listening, 64) != 0) throw std::runtime_error("test server: cannot listen");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // Connections are accepted by the bound socket's backlog even before the
    // thread reaches accept(), but wait for it so is_running() holds.
    for (int i = 0; i < 500 && !m_server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void TestHttpServer::stop() {
    m_stopping->store(true);
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

QString TestHttpServer::qurl(const std::string& path) const {
    return QString::fromStdString(url(path));
}
