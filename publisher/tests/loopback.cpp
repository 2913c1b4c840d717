#include "publisher/tests/loopback.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "engine/text/base64.h"
#include "engine/text/hex.h"
#include "publisher/crypto.h"

namespace quorvello::publisher::testing {
namespace {

using namespace std::chrono_literals;

// Every loopback connection gives up after this long, so a stuck client never hangs a test.
constexpr auto kConnectionBudget = 15s;

int listen_loopback(int &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    // SO_REUSEADDR lets the address be bound while sockets from earlier tests linger in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

/// Waits for a connection while watching `stop`; -1 when stopping.
int accept_until(int listen_fd, const std::atomic<bool> &stop) {
    // Polls in 50 ms slices, so a stop request is noticed within about that long even when no
    // client connects.
    while (!stop.load()) {
        pollfd item{listen_fd, POLLIN, 0};
        if (::poll(&item, 1, 50) > 0) {
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Five-second send and receive time-outs stop a silent client from blocking the
                // serving loop indefinitely.
                timeval timeout{5, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
                return fd;
            }
        }
    }
    return -1;
}

// Loops because send may take only part of the buffer; MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE. Returns false when send returns zero or an error.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Loops over short reads until length bytes arrive; false on end of stream or error, with out then
// only partly filled.
bool read_exact(int fd, char *out, std::size_t length) {
    while (length > 0) {
        const ssize_t got = ::recv(fd, out, length, 0);
        if (got <= 0) {
            return false;
        }
        out += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// ASCII-only lowercasing, used to make header lookup case-insensitive.
std::string lower(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

/// Parses the request head; the body is read separately by Content-Length.
ReceivedRequest parse_head(const std::string &head) {
    ReceivedRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const auto space1 = first.find(' ');
    const auto space2 = first.find(' ', space1 + 1);
    request.method = first.substr(0, space1);
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    std::size_t at = line_end + 2;
    while (at < head.size()) {
        const auto end = head.find("\r\n", at);
        const std::string line = head.substr(at, end - at);
        at = end == std::string::npos ? head.size() : end + 2;
        const auto colon = line.find(':');
        // Lines without a colon are skipped.
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        // Only leading spaces are trimmed; trailing whitespace stays in the value.
        while (!value.empty() && value.front() == ' ') {
            value.erase(0, 1);
        }
        // header_names keeps the original spelling and order, repeats included. headers maps
        // lowercased names to values, so a repeated header keeps its last value there.
        request.header_names.push_back(line.substr(0, colon));
        request.headers[lower(line.substr(0, colon))] = value;
    }
    return request;
}

/// Relays bytes both ways until either side closes or the budget runs out.
void relay(int a, int b, const std::atomic<bool> &stop) {
    // The deadline bounds the whole relay, not idle time, so even a busy tunnel closes after
    // kConnectionBudget.
    const auto deadline = std::chrono::steady_clock::now() + kConnectionBudget;
    char buffer[16384];
    while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
        pollfd items[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // A 100 ms poll keeps checking the stop flag and deadline while both sides are idle.
        if (::poll(items, 2, 100) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // Hang-up and error also lead to a read, so recv returns 0 or -1 and the relay ends.
            if ((items[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const int from = i == 0 ? a : b;
            const int to = i == 0 ? b : a;
            const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            if (got <= 0 ||
                !write_all(to, std::string_view(buffer, static_cast<std::size_t>(got)))) {
                return;
            }
        }
    }
}

int connect_loopback(const std::string &host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // The proxies only ever reach the loopback servers of the tests.
    if (fd < 0 || (host != "127.0.0.1" && host != "localhost") ||
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

} // namespace

TestCa::TestCa() {
    const auto dir = m_dir.path();
    ca_file = dir / "ca.pem";
    cert_file = dir / "server.pem";
    key_file = dir / "server.key";
    write_bytes(dir / "ext.cnf", "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n");
    const std::string d = dir.string();
    const std::string script =
        "cd '" + d + "' && " +
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Loopback Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
        ">/dev/null 2>&1 && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key "
        "-out server.csr -subj '/CN=127.0.0.1' >/dev/null 2>&1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.pem -days 2 -extfile ext.cnf >/dev/null 2>&1";
    if (std::system(script.c_str()) != 0) {
        throw std::runtime_error("openssl could not make the test certificates");
    }
}

// A function-local static, so the certificates are made once per test program and shared by every
// server and proxy; the language runs the construction once even if threads race to it.
const TestCa &TestCa::instance() {
    static const TestCa ca;
    return ca;
}

// Builds a complete HTTP/1.1 response with the reason phrase "Answer", a Content-Length taken from
// the body and Connection: close. extra_headers goes just before the blank line, so each header in
// it must end in CRLF.
std::string http_answer(int status, const std::string &body, const std::string &extra_headers) {
    return "HTTP/1.1 " + std::to_string(status) +
           " Answer\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}

HttpsServer::HttpsServer(Handler handler) : m_handler(std::move(handler)) {
    // OpenSSL writes to sockets without MSG_NOSIGNAL; a client that hangs up (a refused
    // certificate, a time-out) must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // The TLS context is built before the socket and thread exist, so a failed set-up throws with
    // nothing to join or close.
    const TestCa &ca = TestCa::instance();
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, ca.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, ca.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("server TLS set-up failed");
    }
    m_ctx = ctx;
    m_listen = listen_loopback(m_port);
    // The thread captures this; the destructor joins it before freeing the context and socket it
    // uses.
    m_thread = std::thread([this] { serve(); });
}

// Order matters: stopping first lets accept_until return, and joining ensures serve no longer uses
// the socket or context before they are closed and freed.
HttpsServer::~HttpsServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
    SSL_CTX_free(static_cast<SSL_CTX *>(m_ctx));
}

std::string HttpsServer::base() const {
    return "https://127.0.0.1:" + std::to_string(m_port);
}

// Returns a copy taken under the lock, since the serve thread may append at the same time.
std::vector<ReceivedRequest> HttpsServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Serves connections one after another on the background thread, at most 200 per server, and
// returns once accept_until reports the stop flag.
void HttpsServer::serve() {
    for (int served = 0; served < 200; ++served) {
        const int fd = accept_until(m_listen, m_stop);
        if (fd < 0) {
            return;
        }
        serve_one(fd);
        ::close(fd);
    }
}

// Serves one request per connection. It completes the TLS handshake, reads until the blank line
// ending the head (giving up past 64 KiB), then reads the body up to Content-Length. It records
// the request and writes the handler's answer.
void HttpsServer::serve_one(int fd) {
    SSL *ssl = SSL_new(static_cast<SSL_CTX *>(m_ctx));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    std::string data;
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    while (head_end == std::string::npos && data.size() < 65536) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) {
            SSL_free(ssl);
            return;
        }
        data.append(buffer, static_cast<std::size_t>(got));
        head_end = data.find("\r\n\r\n");
    }
    if (head_end == std::string::npos) {
        SSL_free(ssl);
        return;
    }
    ReceivedRequest request = parse_head(data.substr(0, head_end));
    std::size_t length = 0;
    // Without Content-Length the body is whatever arrived together with the head.
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
        length = std::stoul(it->second);
    }
    request.body = data.substr(head_end + 4);
    // If the client stops early, the shorter body is recorded as received.
    while (request.body.size() < length) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        request.body.append(buffer, static_cast<std::size_t>(got));
    }
    {
        // The request is recorded before the handler runs, so a test sees it even when the answer
        // is never delivered.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    const std::string answer = m_handler(request);
    std::string_view rest = answer;
    // Writes chunks of at most 64 KiB to fit SSL_write's int length; a stop request abandons the
    // rest.
    while (!rest.empty() && !m_stop.load()) {
        const int sent = SSL_write(ssl, rest.data(),
                                   static_cast<int>(std::min<std::size_t>(rest.size(), 65536)));
        if (sent <= 0) {
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
}

// Unlike HttpsServer, the proxy holds no TLS context; handle_tls builds one per connection.
TunnelProxy::TunnelProxy(Kind kind, std::optional<std::pair<std::string, std::string>> credentials)
    : m_kind(kind), m_credentials(std::move(credentials)) {
    std::signal(SIGPIPE, SIG_IGN);
    m_listen = listen_loopback(m_port);
    m_thread = std::thread([this] { serve(); });
}

// Workers are joined after the accept thread, the only thread that appends to m_workers, so the
// vector no longer changes by then.
TunnelProxy::~TunnelProxy() {
    m_stop = true;
    m_thread.join();
    for (auto &worker : m_workers) {
        worker.join();
    }
    ::close(m_listen);
}

std::vector<std::string> TunnelProxy::tunnels() const {
    std::lock_guard lock(m_mutex);
    return m_tunnels;
}

// Each accepted connection gets its own worker thread, so tunnels run in parallel; accepting stops
// after 64 workers. m_connections counts every accepted connection, refused ones included.
void TunnelProxy::serve() {
    while (m_workers.size() < 64) {
        const int fd = accept_until(m_listen, m_stop);
        if (fd < 0) {
            return;
        }
        ++m_connections;
        m_workers.emplace_back([this, fd] {
            handle(fd);
            ::close(fd);
        });
    }
}

// With no credentials every request passes. Otherwise the proxy-authorization header must equal
// "Basic " plus base64 of user:password exactly.
bool TunnelProxy::authorised(const ReceivedRequest &request) const {
    if (!m_credentials) {
        return true;
    }
    const std::string expected =
        "Basic " + text::encode_base64(m_credentials->first + ":" + m_credentials->second);
    auto it = request.headers.find("proxy-authorization");
    return it != request.headers.end() && it->second == expected;
}

// CONNECT inside TLS: the client first handshakes with the proxy using the test CA's server
// certificate, then sends the CONNECT head over that session. Bytes then move between the TLS
// session and the plain upstream socket.
void TunnelProxy::handle_tls(int fd) {
    const TestCa &ca = TestCa::instance();
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, ca.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, ca.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx);
        return;
    }
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    std::string head;
    char buffer[16384];
    bool ok = SSL_accept(ssl) == 1;
    while (ok && head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        ok = got > 0;
        if (ok) {
            head.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // After a failed handshake or read, an empty request leaves method empty, so upstream stays
    // -1.
    const ReceivedRequest request = ok ? parse_head(head) : ReceivedRequest{};
    const auto colon = request.target.rfind(':');
    const int upstream =
        ok && request.method == "CONNECT" && authorised(request) && colon != std::string::npos
            ? connect_loopback(request.target.substr(0, colon),
                               std::stoi(request.target.substr(colon + 1)))
            : -1;
    if (upstream < 0) {
        if (ok) {
            // Every refusal after a good handshake, whether for method, credentials or
            // destination, gets the same 407 answer.
            const std::string refusal = "HTTP/1.1 407 Refused\r\nContent-Length: 0\r\n\r\n";
            SSL_write(ssl, refusal.data(), static_cast<int>(refusal.size()));
        }
    } else {
        {
            std::lock_guard lock(m_mutex);
            m_tunnels.push_back(request.target);
        }
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        SSL_write(ssl, established.data(), static_cast<int>(established.size()));
        const auto deadline = std::chrono::steady_clock::now() + kConnectionBudget;
        bool open = true;
        while (open && !m_stop.load() && std::chrono::steady_clock::now() < deadline) {
            pollfd items[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
            // SSL_pending is checked first because OpenSSL may already hold decrypted bytes that
            // poll on the socket cannot see; waiting in poll then could stall the tunnel.
            if (SSL_pending(ssl) == 0 && ::poll(items, 2, 100) <= 0) {
                continue;
            }
            if (SSL_pending(ssl) > 0 || (items[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const int got = SSL_read(ssl, buffer, sizeof buffer);
                open = got > 0 &&
                       write_all(upstream, std::string_view(buffer, static_cast<std::size_t>(got)));
            }
            if (open && (items[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
                // Upstream bytes are re-encrypted into the client's TLS session; a failed write
                // closes the tunnel.
                open = got > 0 && SSL_write(ssl, buffer, static_cast<int>(got)) > 0;
            }
        }
        ::close(upstream);
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
}

// Plain-socket path: open_connect or open_socks reads and authorises the handshake and yields
// host:port. The destination is recorded only after the upstream connection succeeds; then the
// success reply is sent and bytes are relayed.
void TunnelProxy::handle(int fd) {
    if (m_kind == Kind::HttpsConnect) {
        handle_tls(fd);
        return;
    }
    const auto destination = m_kind == Kind::HttpConnect ? open_connect(fd) : open_socks(fd);
    if (!destination) {
        return;
    }
    const auto colon = destination->rfind(':');
    const int upstream =
        connect_loopback(destination->substr(0, colon), std::stoi(destination->substr(colon + 1)));
    // A failed upstream connection just closes the client, with no reply.
    if (upstream < 0) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_tunnels.push_back(*destination);
    }
    if (m_kind == Kind::HttpConnect) {
        write_all(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
    } else {
        // The SOCKS5 success reply goes out before relaying starts.
        const char reply[] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
        write_all(fd, std::string_view(reply, sizeof reply));
    }
    relay(fd, upstream, m_stop);
    ::close(upstream);
}

// Reads one byte at a time so nothing after the blank line is taken from the socket; later bytes
// stay for the relay. A head beyond 8192 bytes stops the loop and is parsed as it stands.
std::optional<std::string> TunnelProxy::open_connect(int fd) {
    std::string head;
    char c = 0;
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
        if (::recv(fd, &c, 1, 0) != 1) {
            return std::nullopt;
        }
        head += c;
    }
    const ReceivedRequest request = parse_head(head);
    if (request.method != "CONNECT") {
        write_all(fd, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
        return std::nullopt;
    }
    if (!authorised(request)) {
        write_all(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                      "Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n");
        return std::nullopt;
    }
    return request.target;
}

// Server side of the SOCKS5 handshake. It handles the version greeting, method selection and the
// optional username and password exchange, then a connect request with an IPv4 or domain-name
// address. Another command or address type, a short read or failed authentication yields nullopt.
std::optional<std::string> TunnelProxy::open_socks(int fd) {
    unsigned char greeting[2];
    if (!read_exact(fd, reinterpret_cast<char *>(greeting), 2) || greeting[0] != 5) {
        return std::nullopt;
    }
    std::string methods(greeting[1], '\0');
    if (!read_exact(fd, methods.data(), methods.size())) {
        return std::nullopt;
    }
    // The single method the proxy takes depends on whether credentials are set; a client that does
    // not offer it is refused.
    const char wanted = m_credentials ? 2 : 0;
    if (methods.find(wanted) == std::string::npos) {
        write_all(fd, std::string_view("\x05\xff", 2));
        return std::nullopt;
    }
    write_all(fd, std::string("\x05") + wanted);
    if (m_credentials) {
        unsigned char version_and_length[2];
        if (!read_exact(fd, reinterpret_cast<char *>(version_and_length), 2)) {
            return std::nullopt;
        }
        std::string user(version_and_length[1], '\0');
        unsigned char password_length = 0;
        if (!read_exact(fd, user.data(), user.size()) ||
            !read_exact(fd, reinterpret_cast<char *>(&password_length), 1)) {
            return std::nullopt;
        }
        std::string password(password_length, '\0');
        if (!read_exact(fd, password.data(), password.size())) {
            return std::nullopt;
        }
        // Both user and password must match exactly; the status byte is sent either way before a
        // mismatch ends the handshake.
        const bool ok = user == m_credentials->first && password == m_credentials->second;
        write_all(fd, std::string_view(ok ? "\x01\x00" : "\x01\x01", 2));
        if (!ok) {
            return std::nullopt;
        }
    }
    unsigned char request[4];
    if (!read_exact(fd, reinterpret_cast<char *>(request), 4) || request[1] != 1) {
        return std::nullopt;
    }
    std::string host;
    if (request[3] == 1) {
        unsigned char ip[4];
        if (!read_exact(fd, reinterpret_cast<char *>(ip), 4)) {
            return std::nullopt;
        }
        host = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) +
               "." + std::to_string(ip[3]);
    } else if (request[3] == 3) {
        unsigned char length = 0;
        if (!read_exact(fd, reinterpret_cast<char *>(&length), 1)) {
            return std::nullopt;
        }
        host.resize(length);
        if (!read_exact(fd, host.data(), host.size())) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    unsigned char port[2];
    if (!read_exact(fd, reinterpret_cast<char *>(port), 2)) {
        return std::nullopt;
    }
    // The port arrives as two bytes, high byte first: bytes 0x1F and 0x90 give 8080.
    return host + ":" + std::to_string(port[0] << 8 | port[1]);
}

} // namespace quorvello::publisher::testing

#include <nlohmann/json.hpp>

namespace quorvello::publisher::testing {
namespace {

using nlohmann::json;

// Accepts only requests carrying the timestamp, signature and idempotency-key headers. The
// signature must equal "v1=" plus the hex HMAC-SHA256 of the timestamp, a dot and the body;
// anything else gets 401.
std::string webhook_double(const ReceivedRequest &request, const std::string &secret) {
    const auto timestamp = request.headers.find("x-quorvello-timestamp");
    const auto signature = request.headers.find("x-quorvello-signature");
    const auto key = request.headers.find("idempotency-key");
    if (timestamp == request.headers.end() || signature == request.headers.end() ||
        key == request.headers.end() ||
        signature->second !=
            "v1=" + text::to_hex(hmac_sha256(secret, timestamp->second + "." + request.body))) {
        return http_answer(401, R"({"error":"signature"})");
    }
    // Parsing without exceptions turns a bad body into a discarded value, which is then simply not
    // a status request.
    const json event = json::parse(request.body, nullptr, false);
    const bool status_request =
        event.is_object() && event.value("event", "") == "publication.status_requested";
    // The receipt echoes the idempotency key, with status published for a status request and
    // accepted otherwise.
    json receipt = {{"version", 1},
                    {"idempotency_key", key->second},
                    {"remote_id", "wh-1"},
                    {"status", status_request ? "published" : "accepted"}};
    return http_answer(200, receipt.dump());
}

} // namespace

// Routes by path to a canned answer shaped like each platform's API. A non-POST gets 405 and a
// body that is not a JSON object gets 400. An unmatched path falls through to the webhook check.
std::string platform_double(const ReceivedRequest &request, const std::string &webhook_secret) {
    if (request.method != "POST") {
        return http_answer(405, "");
    }
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        return http_answer(400, R"({"error":"body"})");
    }
    const std::string &path = request.target;
    if (path.ends_with("/wp-json/wp/v2/posts")) {
        return http_answer(201, R"({"id":42,"link":"https://blog.example.test/?p=42"})");
    }
    if (path.starts_with("/cgi-bin/draft/add?access_token=")) {
        return http_answer(200, R"({"media_id":"MEDIA-1"})");
    }
    if (path.ends_with("/ghost/api/admin/posts/?source=html")) {
        // The returned status echoes the first post's status from the request, so tests can tell a
        // draft from a publish.
        const std::string status = body["posts"][0].value("status", "");
        return http_answer(
            201, json{{"posts", json::array({{{"id", "ghost-1"},
                                              {"status", status},
                                              {"url", "https://ghost.example.test/p/"}}})}}
                     .dump());
    }
    if (path == "/api/articles") {
        // published_at is null unless the request asked to publish.
        const bool published = body["article"].value("published", false);
        return http_answer(
            201, json{{"id", 7},
                      {"published_at", published ? json("2026-01-01T00:00:00Z") : json(nullptr)},
                      {"url", "https://dev.example.test/a/7"}}
                     .dump());
    }
    if (path == "/") {
        // A query mentioning publishPost gets a publish answer; any other query is answered as a
        // draft creation.
        const bool publish = body.value("query", "").find("publishPost") != std::string::npos;
        const json post = {{"id", "0123456789abcdef01234567"},
                           {"url", "https://hashnode.example.test/post"}};
        const json data = publish ? json{{"publishPost", {{"post", post}}}}
                                  : json{{"createDraft", {{"draft", post}}}};
        return http_answer(200, json{{"data", data}}.dump());
    }
    return webhook_double(request, webhook_secret);
}

} // namespace quorvello::publisher::testing
