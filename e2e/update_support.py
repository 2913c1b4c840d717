"""A loopback release server for the application-update tests and bench.

`ReleaseServer` serves a release manifest at /updates/stable.json, the package at /q.deb (in
chunks, optionally slowly, so progress can be watched) and a statistics service at
/api/desktop/events answering a chosen status. `SigningKey` makes a key pair with the real
`minisign` tool and signs with it. `update_environment` writes the settings override the app
reads through QUORVELLO_UPDATES, with a test installer that records the package it was given.
"""

import base64
import json
import ssl
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

from publisher_support import make_test_ca


class SigningKey:
    """A minisign key pair made in `folder` by the real tool (no password)."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.public = self.folder / "key.pub"
        self.secret = self.folder / "key.sec"
        subprocess.run(["minisign", "-G", "-W", "-p", str(self.public), "-s", str(self.secret)],
                       check=True, capture_output=True)

    def setting(self):
        """The public-key file in Base64, the form of the update settings."""
        return base64.b64encode(self.public.read_bytes()).decode()

    def sign(self, file, trusted_comment):
        signature = Path(str(file) + ".minisig")
        signature.unlink(missing_ok=True)
        subprocess.run(["minisign", "-S", "-s", str(self.secret), "-t", trusted_comment, "-x", str(signature),
                        "-m", str(file)], check=True, capture_output=True)
        return signature.read_text()


class ReleaseServer:
    """The maker's update origin on 127.0.0.1 with the test CA's certificate."""

    def __init__(self, cert_folder, version, package, signature, notes="Faster exports and a new icon.",
                 chunk=256 * 1024, chunk_delay=0.0):
        self.version = version
        self.package = package
        self.signature = signature
        self.notes = notes
        self.chunk = chunk
        self.chunk_delay = chunk_delay
        self.statistics_status = 201
        self.requests = []
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _send(self, status, body, content_type="application/json"):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                server.requests.append(("GET", self.path, dict(self.headers), b""))
                if self.path == "/updates/stable.json":
                    self._send(200, json.dumps(server.manifest()).encode())
                elif self.path == "/q.deb":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/vnd.debian.binary-package")
                    self.send_header("Content-Length", str(len(server.package)))
                    self.send_header("Connection", "close")
                    self.end_headers()
                    for start in range(0, len(server.package), server.chunk):
                        self.wfile.write(server.package[start:start + server.chunk])
                        self.wfile.flush()
                        time.sleep(server.chunk_delay)
                else:
                    self._send(404, b"{}")

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                server.requests.append(("POST", self.path, dict(self.headers), body))
                status = server.statistics_status if self.path == "/api/desktop/events" else 404
                self._send(status, b"{}")

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(Path(cert_folder) / "server.pem"), str(Path(cert_folder) / "server.key"))
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.base = f"https://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def manifest(self):
        return {"version": self.version, "notes": self.notes, "pub_date": "2026-12-01T00:00:00Z",
                "platforms": {"linux-x86_64": {"url": self.base + "/q.deb", "signature": self.signature}}}

    def events(self):
        """The statistics events POSTed so far, as JSON."""
        return [json.loads(body) for method, path, _, body in self.requests
                if method == "POST" and path == "/api/desktop/events"]

    def manifest_requests(self):
        return sum(1 for method, path, _, _ in self.requests if path == "/updates/stable.json")

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def update_environment(folder, server, key):
    """The app's environment for updates from `server`: its CA, the settings override, a private
    download folder and a test installer. Returns (environment, installer record, downloads)."""
    folder = Path(folder)
    record = folder / "installed-package"
    installer = folder / "installer.sh"
    installer.write_text(f'#!/bin/sh\ncp "$1" "{record}"\n')
    installer.chmod(0o755)
    settings = folder / "updates.json"
    settings.write_text(json.dumps({
        "endpoint": server.base + "/updates/stable.json",
        "statistics": server.base + "/api/desktop/events",
        "pubkey": key.setting(),
        "installer": [str(installer)],
    }))
    downloads = folder / "downloads"
    downloads.mkdir(exist_ok=True)
    environment = {
        "SSL_CERT_FILE": str(folder / "ca" / "ca.pem"),
        "QUORVELLO_UPDATES": str(settings),
        "TMPDIR": str(downloads),
    }
    return environment, record, downloads


def release_setup(folder, version="0.6.0", size=3 * 1024 * 1024, chunk_delay=0.0, signed_version=None):
    """A test CA, a signing key, a package of `size` bytes signed for `signed_version` (the
    release's own by default) and a server announcing `version`."""
    folder = Path(folder)
    make_test_ca(folder / "ca")
    key = SigningKey(folder / "key")
    package_file = folder / f"quorvello_{version}_amd64.deb"
    package_file.write_bytes(bytes((index * 31) % 253 for index in range(size)))
    signature = key.sign(package_file, f"version:{signed_version or version} file:{package_file.name}")
    server = ReleaseServer(folder / "ca", version, package_file.read_bytes(), signature, chunk_delay=chunk_delay)
    return key, server
