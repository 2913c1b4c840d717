"""Loopback stand-ins for the Publisher's end-to-end tests and benches.

A test CA made with the `openssl` tool signs a certificate for 127.0.0.1; the app trusts it only
through SSL_CERT_FILE. `HttpsStandIn` answers WordPress posts, Webhook deliveries and status
requests (checking the signature), and route-check HEAD requests. `ConnectProxy` and
`Socks5Proxy` are loopback proxies that record what went through them.
"""

import hashlib
import hmac
import json
import select
import socket
import ssl
import struct
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path


def make_test_ca(folder):
    """Writes ca.pem and a 127.0.0.1 server certificate (server.pem, server.key) into folder."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)

    def run(*arguments):
        subprocess.run(["openssl", *arguments], check=True, capture_output=True, cwd=folder)

    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Quorvello Test CA",
        "-keyout", "ca.key", "-out", "ca.pem")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
        "-out", "server.csr")
    (folder / "san.cnf").write_text("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "2", "-extfile", "san.cnf", "-out", "server.pem")
    return folder / "ca.pem"


class HttpsStandIn:
    """One loopback HTTPS server for every platform the tests reach.

    webhook_secret: the secret the receiver verifies signatures with.
    delay: seconds each Webhook delivery waits before answering (to stop a run midway).
    """

    def __init__(self, cert_folder, webhook_secret, delay=0.0):
        self.requests = []
        self.webhook_secret = webhook_secret.encode()
        self.delay = delay
        self.bad_signatures = 0
        stand_in = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _answer(self, status, body):
                data = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_HEAD(self):
                stand_in.requests.append(("HEAD", self.path, dict(self.headers), b""))
                self.send_response(403)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                stand_in.requests.append(("POST", self.path, dict(self.headers), body))
                if self.path.endswith("/wp-json/wp/v2/posts"):
                    self._answer(201, {"id": 42, "link": "https://127.0.0.1/?p=42", "status": "draft"})
                    return
                if self.path.startswith("/hook"):
                    stand_in.webhook(self, body)
                    return
                self._answer(404, {})

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(Path(cert_folder) / "server.pem"), str(Path(cert_folder) / "server.key"))
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.base = f"https://127.0.0.1:{self.port}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def webhook(self, handler, body):
        timestamp = handler.headers.get("X-Quorvello-Timestamp", "")
        expected = "v1=" + hmac.new(self.webhook_secret, f"{timestamp}.".encode() + body, hashlib.sha256).hexdigest()
        if not hmac.compare_digest(expected, handler.headers.get("X-Quorvello-Signature", "")):
            self.bad_signatures += 1
            handler._answer(401, {"error": "bad signature"})
            return
        if self.delay:
            time.sleep(self.delay)
        payload = json.loads(body)
        published = payload.get("event") == "publication.status_requested"
        handler._answer(200, {
            "version": 1,
            "idempotency_key": payload["idempotency_key"],
            "status": "published" if published else "accepted",
            "remote_id": "receipt-7",
        })

    def webhook_bodies(self):
        return [json.loads(body) for method, path, _, body in self.requests if path.startswith("/hook")]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def _pipe(left, right):
    sockets = [left, right]
    try:
        while True:
            readable, _, _ = select.select(sockets, [], [], 30)
            if not readable:
                return
            for source in readable:
                data = source.recv(65536)
                if not data:
                    return
                (right if source is left else left).sendall(data)
    except OSError:
        return
    finally:
        left.close()
        right.close()


class _TcpProxy:
    def __init__(self):
        self.connections = []
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def close(self):
        self.listener.close()


class ConnectProxy(_TcpProxy):
    """An HTTP proxy that only tunnels (CONNECT); records each "host:port" asked for."""

    def _serve(self, client):
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = client.recv(4096)
            if not chunk:
                client.close()
                return
            request += chunk
        line = request.split(b"\r\n", 1)[0].decode()
        method, target, _ = line.split(" ", 2)
        if method != "CONNECT":
            client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            client.close()
            return
        self.connections.append(target)
        host, port = target.rsplit(":", 1)
        upstream = socket.create_connection((host, int(port)))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        _pipe(client, upstream)


class Socks5Proxy(_TcpProxy):
    """A SOCKS5 proxy with user name and password authentication; records the credentials
    offered and each destination."""

    def __init__(self, username, password):
        self.username = username.encode()
        self.password = password.encode()
        self.offered = []
        super().__init__()

    def _read(self, client, count):
        data = b""
        while len(data) < count:
            chunk = client.recv(count - len(data))
            if not chunk:
                raise OSError("closed")
            data += chunk
        return data

    def _serve(self, client):
        try:
            _, methods = self._read(client, 2)
            offered = self._read(client, methods)
            if 2 not in offered:
                client.sendall(b"\x05\xff")
                client.close()
                return
            client.sendall(b"\x05\x02")
            _, user_length = self._read(client, 2)
            user = self._read(client, user_length)
            (password_length,) = self._read(client, 1)
            password = self._read(client, password_length)
            self.offered.append((user.decode(), password.decode()))
            if (user, password) != (self.username, self.password):
                client.sendall(b"\x01\x01")
                client.close()
                return
            client.sendall(b"\x01\x00")
            _, command, _, kind = self._read(client, 4)
            if kind == 1:
                host = socket.inet_ntoa(self._read(client, 4))
            elif kind == 3:
                (length,) = self._read(client, 1)
                host = self._read(client, length).decode()
            else:
                client.close()
                return
            (port,) = struct.unpack("!H", self._read(client, 2))
            self.connections.append(f"{host}:{port}")
            upstream = socket.create_connection((host, port))
            client.sendall(b"\x05\x00\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack("!H", 0))
            _pipe(client, upstream)
        except OSError:
            client.close()


def write_history(data_dir, jobs):
    """Writes a history file the engine reads: jobs as (id, title, markdown, deliveries)."""
    data_dir = Path(data_dir)
    data_dir.mkdir(parents=True, exist_ok=True)
    records = []
    for number, (job_id, title, markdown, deliveries) in enumerate(jobs):
        targets = [delivery["target"] for delivery in deliveries]
        records.append({
            "created_at": 1_800_000_000 + number,
            "deliveries": deliveries,
            "submission": {"id": job_id, "markdown": markdown, "targets": targets, "title": title},
        })
    (data_dir / "jobs.json").write_text(json.dumps({"jobs": records, "version": 4}, sort_keys=True))


def simulated_delivery(platform="x", message="Simulation complete. Nothing was sent."):
    target = {"endpoint": "", "mode": "simulation", "platform": platform, "thumbnail": "", "username": ""}
    return {"link": None, "message": message, "remote_id": None, "status": "simulated", "target": target}


def article_of_size(size):
    """A Markdown article of about `size` bytes, at most that many."""
    parts = []
    total = 0
    index = 0
    while True:
        paragraph = f"Paragraph {index} with *emphasis*, a [link](https://e.example/{index}) and text.\n\n"
        if total + len(paragraph) > size:
            return "".join(parts)
        parts.append(paragraph)
        total += len(paragraph)
        index += 1
