#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "publisher/tests/test_support.h"

namespace quorvello::publisher::testing {

/// A certificate authority and a server certificate for 127.0.0.1, made once per test
/// program with the openssl tool in a temporary folder.
class TestCa {
public:
    static const TestCa &instance();
    std::filesystem::path ca_file;
    std::filesystem::path cert_file;
    std::filesystem::path key_file;

private:
    TestCa();
    TempFolder m_dir;
};

/// One request as a loopback server received it.
struct ReceivedRequest {
    std::string method;
    std::string target;                         ///< path and query
    std::map<std::string, std::string> headers; ///< names in lower case
    std::vector<std::string> header_names;      ///< as sent, in order
    std::string body;
};

/// Raw HTTP/1.1 answer bytes with Content-Length and Connection: close.
std::string http_answer(int status, const std::string &body, const std::string &extra_headers = "");

/// An HTTPS server on 127.0.0.1 with the test CA's certificate, answering each request with
/// the handler's raw bytes. Connections are served one at a time; it stops when destroyed.
class HttpsServer {
public:
    using Handler = std::function<std::string(const ReceivedRequest &)>;
    explicit HttpsServer(Handler handler);
    ~HttpsServer();
    HttpsServer(const HttpsServer &) = delete;
    HttpsServer &operator=(const HttpsServer &) = delete;
    int port() const { return m_port; }
    /// "https://127.0.0.1:<port>"
    std::string base() const;
    std::vector<ReceivedRequest> requests() const;

private:
    void serve();
    void serve_one(int fd);
    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    void *m_ctx = nullptr; // SSL_CTX
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_requests;
    std::thread m_thread;
};

/// A tunnelling proxy on 127.0.0.1: HTTP CONNECT (in the clear or inside TLS with the test
/// CA's certificate) or SOCKS5 (RFC 1928), optionally demanding a user name and password
/// (Basic for CONNECT, RFC 1929 for SOCKS5).
class TunnelProxy {
public:
    enum class Kind { HttpConnect, HttpsConnect, Socks5 };
    TunnelProxy(Kind kind, std::optional<std::pair<std::string, std::string>> credentials);
    ~TunnelProxy();
    TunnelProxy(const TunnelProxy &) = delete;
    TunnelProxy &operator=(const TunnelProxy &) = delete;
    int port() const { return m_port; }
    /// Tunnels opened, as "host:port"; refused attempts are not listed.
    std::vector<std::string> tunnels() const;
    /// Connections accepted, tunnelled or not.
    int connections() const { return m_connections.load(); }

private:
    void serve();
    void handle(int fd);
    void handle_tls(int fd);
    bool authorised(const ReceivedRequest &request) const;
    std::optional<std::string> open_connect(int fd);
    std::optional<std::string> open_socks(int fd);
    Kind m_kind;
    std::optional<std::pair<std::string, std::string>> m_credentials;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_tunnels;
    std::vector<std::thread> m_workers;
    std::thread m_thread;
};

} // namespace quorvello::publisher::testing

namespace quorvello::publisher::testing {

/// Answers a request the way the platform owning its path would, for a well-formed request:
/// WordPress posts (201, id 42), the WeChat draft API (a media id), Ghost admin posts, DEV
/// articles and the Hashnode GraphQL root (each reporting the state asked for), and a
/// Webhook receiver at any other path that checks the signature with `webhook_secret` and
/// answers "accepted" to a publication and "published" to a status request.
std::string platform_double(const ReceivedRequest &request, const std::string &webhook_secret);

} // namespace quorvello::publisher::testing
