"""Application updates on the real window: the side bar's section, a loud check, the download
with its progress, the signature check, installation through a test installer and the offer to
restart; "Later"; the opt-in statistics; and the install guard while the Writer works."""

import json
import os
import signal
import time

import pytest

from conftest import DESKTOP
from update_support import release_setup, update_environment

STORAGE_KEY = "quorvello.updates.v1"
AVAILABLE = "Version 0.6.0 is available. Download it here, then choose when to install."
VERIFIED = "Download verified. Install when you are ready. Quorvello will close or ask you to restart."
FAILED = "Download or signature verification failed. Nothing was installed. Try again."
INSTALLED = "Update installed. Restart when you are ready to use the new version."
BUSY = "Finish or cancel the current operation before installing an update."
LATEST = "You are using the latest available version."


@pytest.fixture
def release(tmp_path):
    made = []

    def make(**kwargs):
        key, server = release_setup(tmp_path / "release", **kwargs)
        made.append(server)
        environment, record, downloads = update_environment(tmp_path / "release", server, key)
        return server, environment, record, downloads

    yield make
    for server in made:
        server.close()


class Updates:
    """Drives the "Application updates" section of one app."""

    def __init__(self, writer):
        self.writer = writer
        self.driver = writer.driver
        # Every text the status paragraph shows, in order, recorded by the page itself.
        self.driver.execute_script(
            """window.__updateTexts = [];
               const status = document.getElementById('update-status');
               new MutationObserver(() => window.__updateTexts.push(status.textContent))
                 .observe(status, { childList: true, characterData: true, subtree: true });""")

    def open(self):
        self.driver.find_element("css selector", "#update-disclosure > summary").click()

    def check(self):
        self.writer.click("update-check")

    def status(self):
        return self.writer.text_of("update-status")

    def wait_status(self, text, timeout=20):
        self.writer.wait_until("document.getElementById('update-status').textContent === arguments[0]", timeout,
                               text)

    def action(self):
        return self.writer.text_of("update-action")

    def texts(self):
        return self.driver.execute_script("return window.__updateTexts")

    def stored(self):
        return self.driver.execute_script("return JSON.parse(localStorage.getItem(arguments[0]) || 'null')",
                                          STORAGE_KEY)


def test_a_loud_check_downloads_verifies_installs_and_offers_a_restart(start_writer, release):
    server, environment, record, downloads = release(chunk_delay=0.15)
    _, writer = start_writer(extra_environment=environment)
    updates = Updates(writer)
    assert writer.driver.execute_script(
        "return document.querySelector('.sidebar .workspaces').nextElementSibling.className") == "update-settings"
    assert not writer.visible("update-notice")
    updates.open()
    assert writer.text_of("update-version") == "Quorvello 0.5.0"
    assert writer.text_of("update-check") == "Check for updates"

    updates.check()
    updates.wait_status(AVAILABLE)
    assert updates.action() == "Download update"
    assert writer.visible("update-later")
    assert writer.text_of("update-notes") == "Faster exports and a new icon."
    assert updates.stored()["manifest"] == {"version": "0.6.0"}

    writer.click("update-action")
    updates.wait_status(VERIFIED, 60)
    assert updates.action() == "Install update"
    texts = updates.texts()
    progress = [text for text in texts if text.startswith("Downloading update: ") and "%" in text]
    assert progress, texts
    assert progress[-1] == "Downloading update: 100% (3.0 / 3.0 MiB)"
    assert all(text.endswith(" / 3.0 MiB)") for text in progress)
    assert "Download complete. Verifying update signature…" in texts
    # The verified package waits in a private file.
    waiting = list(downloads.glob("quorvello-update-*.deb"))
    assert len(waiting) == 1 and (waiting[0].stat().st_mode & 0o777) == 0o600

    writer.click("update-action")
    updates.wait_status(INSTALLED, 30)
    assert updates.action() == "Restart now"
    assert "Installing update… Approve the system prompt if requested." in updates.texts()
    assert record.read_bytes() == server.package
    assert list(downloads.glob("quorvello-update-*")) == []
    # Statistics are off: nothing was sent and nothing identifies the installation.
    stored = updates.stored()
    assert "installation" not in stored and stored["pending"] == []
    assert server.events() == []


def test_a_tampered_download_installs_nothing_and_leaves_nothing(start_writer, release):
    server, environment, record, downloads = release()
    server.package = server.package[:1000] + b"X" + server.package[1001:]
    _, writer = start_writer(extra_environment=environment)
    updates = Updates(writer)
    updates.open()
    updates.check()
    updates.wait_status(AVAILABLE)
    writer.click("update-action")
    updates.wait_status(FAILED, 60)
    assert updates.action() == "Retry download"
    assert not writer.visible("update-progress")
    assert list(downloads.glob("quorvello-update-*")) == []
    assert not record.exists()


def test_a_signature_for_another_version_is_refused(start_writer, release):
    _, environment, record, downloads = release(signed_version="0.5.9")
    _, writer = start_writer(extra_environment=environment)
    updates = Updates(writer)
    updates.open()
    updates.check()
    updates.wait_status(AVAILABLE)
    writer.click("update-action")
    updates.wait_status(FAILED, 60)
    assert list(downloads.glob("quorvello-update-*")) == []
    assert not record.exists()


def test_later_silences_the_automatic_check_for_that_version_only(start_writer, release):
    server, environment, _, _ = release()
    _, writer = start_writer(extra_environment=environment)
    updates = Updates(writer)
    # Before the first automatic check (8 s after start): the user said "Later" to 0.6.0 once.
    writer.driver.execute_script("localStorage.setItem(arguments[0], JSON.stringify({dismissed: '0.6.0'}))",
                                 STORAGE_KEY)
    writer.wait_until("true", 1)
    deadline = time.monotonic() + 20
    while server.manifest_requests() == 0 and time.monotonic() < deadline:
        time.sleep(0.1)
    assert server.manifest_requests() == 1
    time.sleep(1)
    assert not writer.visible("update-notice")
    assert updates.stored()["checkedAt"] > 0

    # The button still shows the dismissed version; "Later" hides it again.
    updates.open()
    updates.check()
    updates.wait_status(AVAILABLE)
    writer.click("update-later")
    writer.wait_until("document.getElementById('update-notice').hidden")
    assert updates.stored()["dismissed"] == "0.6.0"


def test_nothing_newer_and_an_unreachable_server_say_so_on_a_loud_check(start_writer, release):
    server, environment, _, _ = release(version="0.5.0")
    _, writer = start_writer(extra_environment=environment)
    updates = Updates(writer)
    updates.open()
    updates.check()
    updates.wait_status(LATEST)
    assert not writer.visible("update-action")
    server.close()
    updates.check()
    updates.wait_status("Could not check for updates. Your work is unaffected. Try again later.")
    assert writer.text_of("update-check") == "Check for updates"


def test_statistics_are_opt_in_and_a_failed_report_is_kept(start_writer, release):
    server, environment, _, _ = release()
    server.statistics_status = 500
    _, writer = start_writer(extra_environment=environment)
    updates = Updates(writer)
    updates.open()
    assert updates.stored().get("installation") is None

    writer.click("update-statistics")
    writer.wait_until("window.localStorage.getItem(arguments[0]).includes('version_started')", 10, STORAGE_KEY)
    deadline = time.monotonic() + 10
    while not server.events() and time.monotonic() < deadline:
        time.sleep(0.1)
    first = server.events()[0]
    assert first["kind"] == "version_started" and first["from"] == "0.5.0" and first["to"] == "0.5.0"
    assert first["platform"] == "linux" and len(first["installation"]) == 36
    stored = updates.stored()
    assert stored["statistics"] is True and len(stored["pending"]) == 1  # 500 keeps it

    # 413 drops events: the kept one and the new "available" one go.
    server.statistics_status = 413
    updates.check()
    updates.wait_status(AVAILABLE)
    writer.wait_until("JSON.parse(localStorage.getItem(arguments[0])).pending.length === 0", 10, STORAGE_KEY)
    kinds = [event["kind"] for event in server.events()]
    assert kinds[-2:] == ["version_started", "available"]
    for method, path, headers, _ in server.requests:
        if method == "POST":
            assert headers["Content-Type"] == "application/json"
            assert "Cookie" not in headers and "Authorization" not in headers

    # Switching statistics off forgets the installation and everything pending.
    writer.click("update-statistics")
    stored = updates.stored()
    assert stored["statistics"] is False and "installation" not in stored and stored["pending"] == []


def test_the_install_guard_waits_for_the_writer_and_for_unsaved_text(start_writer, release, tmp_path):
    _, environment, record, _ = release()
    document = tmp_path / "notes.md"
    document.write_text("# Notes\n\nText.\n")
    out = tmp_path / "copy.md"
    environment = dict(environment, QUORVELLO_TEST_EXPORT_DELAY_MS="4000")
    dialogs = [{"dialog": "open", "answer": str(document)}, {"dialog": "save", "answer": str(out)}]
    _, writer = start_writer(dialogs=dialogs, extra_environment=environment)
    writer.click("open")
    writer.wait_until("document.getElementById('filename').textContent === 'notes.md'", 30)
    updates = Updates(writer)
    updates.open()
    updates.check()
    updates.wait_status(AVAILABLE)
    writer.click("update-action")
    updates.wait_status(VERIFIED, 60)

    # A slow export is the Writer's running operation; its dialog covers the side bar, so the
    # button is pressed from the page's script.
    writer.click("export")
    writer.wait_until("document.getElementById('export-dialog').open")
    writer.driver.execute_script(
        """const select = document.getElementById('export-format');
           select.value = 'md';
           select.dispatchEvent(new Event('change'));""")
    writer.click("export-start")
    writer.wait_until("!document.getElementById('export-stop').disabled")
    writer.driver.execute_script("document.getElementById('update-action').click()")
    updates.wait_status(BUSY)
    assert updates.action() == "Install update"
    writer.wait_until("!document.getElementById('export-format').disabled", 30)
    writer.driver.execute_script("document.getElementById('export-dialog').close()")
    assert not record.exists()

    # Unsaved text: the guard asks first, and Cancel leaves everything as it was.
    writer.type_at_end("More words.")
    writer.click("update-action")
    writer.answer_unsaved("cancel")
    assert updates.status() == BUSY
    assert updates.action() == "Install update"
    assert not record.exists()
    assert "More words." in writer.editor_text()

    # Discarding goes on: the draft checkpoint is written and the installer runs.
    writer.click("update-action")
    writer.answer_unsaved("discard")
    updates.wait_status(INSTALLED, 30)
    assert record.exists()
    assert any("More words." in (draft.get("text") or "") for draft in writer.drafts())


def test_restart_closes_the_window_and_starts_the_program_again(start_app, private_bus):
    import subprocess

    import xwindow

    app = start_app(extra_environment={"DBUS_SESSION_BUS_ADDRESS": private_bus.address})

    def name_owner_pid():
        reply = subprocess.run(
            ["dbus-send", f"--bus={private_bus.address}", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:app.quorvello.desktop"],
            capture_output=True, text=True)
        return int(reply.stdout.split()[-1]) if reply.returncode == 0 else None

    screen, first = xwindow.find_window()
    pid = name_owner_pid()
    assert pid is not None
    app.driver.execute_script("setTimeout(() => window.__quorvello.invoke('restart_app', {}), 50)")
    # The same process (execve keeps its id, so the recording wrapper sees no exit) shows a new
    # window once the program has started again, and holds the single-instance name again.
    deadline = time.monotonic() + 30
    second = first
    while time.monotonic() < deadline:
        try:
            _, second = xwindow.find_window(timeout=1)
        except TimeoutError:
            continue
        if second.id != first.id and name_owner_pid() == pid:
            break
        time.sleep(0.1)
    assert second.id != first.id
    assert name_owner_pid() == pid
    assert os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(DESKTOP)
    # WebDriver cannot follow a process that started again and drops it; make sure it is gone.
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
