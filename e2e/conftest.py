"""Fixtures that start the real quorvello binary under WebKitWebDriver on the test display."""

import json
import os
import subprocess
import sys
import time

import pytest
from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import xwindow  # noqa: E402

BINARY = os.environ.get("QUORVELLO_BINARY", os.path.join(ROOT, "build", "host", "quorvello"))
# The window's program: `quorvello` becomes it (execv, same process id) for the desktop face.
DESKTOP = os.path.join(os.path.dirname(BINARY), "quorvello-desktop")


class App:
    """One running app: the WebDriver session, its folders, and how the process ended."""

    def __init__(self, tmp_path, dialogs=None, arguments=(), extra_environment=None):
        self.folder = tmp_path
        self.status_file = tmp_path / "exit-status"
        environment = dict(
            os.environ,
            XDG_DATA_HOME=str(tmp_path / "data"),
            XDG_CACHE_HOME=str(tmp_path / "cache"),
            WEBKIT_DISABLE_DMABUF_RENDERER="1",
            WEBKIT_DISABLE_COMPOSITING_MODE="1",
            # No session bus: every test gets its own instance, never a running one.
            DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent",
            NO_AT_BRIDGE="1",
            QUORVELLO_EXIT_STATUS_FILE=str(self.status_file),
        )
        # The automatic update check (8 s after start) goes to a closed loopback port, never to
        # the maker's server; the update tests name their own server.
        updates = tmp_path / "no-updates.json"
        updates.write_text(json.dumps({"endpoint": "https://127.0.0.1:9/updates/stable.json",
                                       "statistics": "https://127.0.0.1:9/api/desktop/events"}))
        environment["QUORVELLO_UPDATES"] = str(updates)
        # For example a private session bus shared with a second launch.
        environment.update(extra_environment or {})
        if dialogs is not None:
            script = tmp_path / "dialogs.json"
            script.write_text(json.dumps(dialogs))
            environment["QUORVELLO_TEST_DIALOGS"] = str(script)
        # A wrapper records the real binary's exit status for the tests.
        wrapper = tmp_path / "quorvello-under-test"
        wrapper.write_text(
            '#!/bin/sh\n"$QUORVELLO_REAL_BINARY" "$@"\necho $? > "$QUORVELLO_EXIT_STATUS_FILE"\n')
        wrapper.chmod(0o755)
        environment["QUORVELLO_REAL_BINARY"] = BINARY

        options = Options()
        options.binary_location = str(wrapper)
        options.add_argument("--automation")
        for argument in arguments:
            options.add_argument(argument)
        options.set_capability("browserName", "quorvello")
        self.log_file = tmp_path / "app.log"
        # The driver (and through it the app) inherits the environment at start.
        saved = dict(os.environ)
        os.environ.update(environment)
        try:
            self.driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver",
                                              options=options, service_log_path=str(self.log_file))
        finally:
            os.environ.clear()
            os.environ.update(saved)
        self.driver.set_script_timeout(30)
        self.wait_for_page()

    def wait_for_page(self, timeout=20):
        """Waits until the entry page and its modules have run."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.driver.execute_script(
                    "return document.readyState === 'complete' && document.documentElement.dataset.desktop === 'true'"):
                return
            time.sleep(0.05)
        raise TimeoutError("the page did not load")

    def close_app(self):
        """Calls close_app from the page; the app ends before the script can answer."""
        self.driver.execute_script("setTimeout(() => window.__quorvello.invoke('close_app', {}), 50)")

    def invoke(self, command, args=None):
        """Calls a host command from the page; returns {"ok": result} or {"error": message}."""
        return self.driver.execute_async_script(
            """const [command, args, done] = arguments;
               window.__quorvello.invoke(command, args)
                 .then((ok) => done({ ok: ok === undefined ? null : ok }),
                       (error) => done({ error: String(error) }));""",
            command, args or {})

    def exit_status(self, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.status_file.exists() and self.status_file.read_text().strip():
                return int(self.status_file.read_text())
            time.sleep(0.05)
        raise TimeoutError("the app did not exit")

    def quit(self):
        try:
            self.driver.quit()
        except Exception:
            pass


@pytest.fixture
def start_app(tmp_path):
    apps = []

    def start(**kwargs):
        app = App(tmp_path, **kwargs)
        apps.append(app)
        return app

    yield start
    for app in apps:
        app.quit()


@pytest.fixture
def app(start_app):
    return start_app()


# --- The Writer page: helpers shared by the test_writer_* tests. ---

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402


class PageDriver:
    """Drives one running app's page once it is ready."""

    default_timeout = 15

    def __init__(self, app):
        self.app = app
        self.driver = app.driver
        self.wait_until("document.documentElement.dataset.ready === 'true'")

    def wait_until(self, condition, timeout=None, *args):
        """Waits until a script expression is truthy; returns its value."""
        timeout = self.default_timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        while True:
            value = self.driver.execute_script(f"return ({condition});", *args)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"still false after {timeout} s: {condition}")
            time.sleep(0.05)


class WriterPage(PageDriver):
    """Drives the Writer of one running app through its page elements."""

    def element(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def text_of(self, element_id):
        return self.driver.execute_script("return document.getElementById(arguments[0]).textContent", element_id)

    def visible(self, element_id):
        return self.driver.execute_script("return !document.getElementById(arguments[0]).hidden", element_id)

    def click(self, element_id):
        self.element(element_id).click()

    def status(self):
        return self.text_of("status")

    def wait_status(self, expected, timeout=15):
        self.wait_until("document.getElementById('status').textContent === arguments[0]", timeout, expected)

    def editor_text(self):
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#editor .cm-line'), (l) => l.textContent).join('\\n')")

    def type(self, *keys):
        """Types at the editor's caret (focusing the editor first)."""
        content = self.driver.find_element(By.CSS_SELECTOR, "#editor .cm-content")
        content.send_keys(*keys)

    def type_at_end(self, text):
        content = self.driver.find_element(By.CSS_SELECTOR, "#editor .cm-content")
        content.click()
        content.send_keys(Keys.CONTROL, Keys.END)
        content.send_keys(text)

    def shortcut(self, key, shift=False):
        content = self.driver.find_element(By.CSS_SELECTOR, "#editor .cm-content")
        if shift:
            content.send_keys(Keys.CONTROL, Keys.SHIFT, key)
        else:
            content.send_keys(Keys.CONTROL, key)

    def answer_unsaved(self, answer, ends_app=False):
        """Waits for the unsaved-changes dialog and clicks the button with this value.
        When the answer ends the app, the page may be gone before it could be asked again."""
        self.wait_until("document.getElementById('unsaved').open")
        self.driver.find_element(By.CSS_SELECTOR, f"#unsaved button[value='{answer}']").click()
        if not ends_app:
            self.wait_until("!document.getElementById('unsaved').open")

    def idle(self, timeout=15):
        """Waits until no document operation runs (the Save button is enabled again)."""
        self.wait_until("!document.getElementById('save').disabled", timeout)

    def drafts(self):
        """Every record of the draft store."""
        return self.driver.execute_async_script(
            """const done = arguments[0];
               const open = indexedDB.open('quorvello-recovery-v1', 1);
               open.onupgradeneeded = () => open.result.createObjectStore('drafts', { keyPath: 'id' });
               open.onsuccess = () => {
                 const request = open.result.transaction('drafts').objectStore('drafts').getAll();
                 request.onsuccess = () => { done(request.result); open.result.close(); };
                 request.onerror = () => done(null);
               };
               open.onerror = () => done(null);""")


def kill_app(app):
    """Ends the app's real process with SIGKILL, as a crash would."""
    import signal
    program = os.path.realpath(DESKTOP)
    marker = f"QUORVELLO_EXIT_STATUS_FILE={app.status_file}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{entry}/exe") != program:
                continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if marker not in environ.read().split(b"\0"):
                    continue
        except OSError:
            continue
        os.kill(int(entry), signal.SIGKILL)
        return int(entry)
    raise RuntimeError("the app's process was not found")


@pytest.fixture
def start_writer(start_app):
    """Starts an app and returns (app, WriterPage) once the Writer is ready."""

    def start(**kwargs):
        app = start_app(**kwargs)
        return app, WriterPage(app)

    return start


# --- Opening exported files: a recorder as the default program, a stand-in file manager. ---

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"


def default_applications(tmp_path, mime_types=("application/pdf", "inode/directory")):
    """XDG folders in which a recorder script is the default program for `mime_types` (PDF
    files and folders unless told); returns (environment, record file). The data folder is the
    one the `App` fixture gives the app, so the web view's storage stays where it was."""
    record = tmp_path / "launched.txt"
    recorder = tmp_path / "recorder.sh"
    recorder.write_text(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a" >> "{record}"; done\n')
    recorder.chmod(0o755)
    data = tmp_path / "data"
    config = tmp_path / "config"
    (data / "applications").mkdir(parents=True, exist_ok=True)
    config.mkdir(exist_ok=True)
    (data / "applications" / "quorvello-test-recorder.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recorder\n"
        f"Exec={recorder} %u\nMimeType={''.join(mime + ';' for mime in mime_types)}\n")
    (config / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"{mime}=quorvello-test-recorder.desktop\n" for mime in mime_types))
    environment = {"XDG_DATA_HOME": str(data), "XDG_CONFIG_HOME": str(config)}
    return environment, record


class PrivateBus:
    """A private session bus without service activation, so only what a test starts answers."""

    def __init__(self, tmp_path):
        config = tmp_path / "bus.conf"
        config.write_text(
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth><policy context='default'>"
            "<allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/>"
            "<allow own='*'/></policy></busconfig>")
        self.process = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, text=True)
        self.address = self.process.stdout.readline().strip()
        self.children = []

    def start_file_manager(self, record):
        service = subprocess.Popen(
            [PYTHON, os.path.join(HERE, "file_manager_stand_in.py"), str(record)],
            stdout=subprocess.PIPE, text=True,
            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address))
        self.children.append(service)
        assert service.stdout.readline().strip() == "ready"

    def close(self):
        for child in self.children + [self.process]:
            child.terminate()
            child.wait(timeout=5)


@pytest.fixture
def private_bus(tmp_path):
    bus = PrivateBus(tmp_path)
    yield bus
    bus.close()
