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


class App:
    """One running app: the WebDriver session, its folders, and how the process ended."""

    def __init__(self, tmp_path, dialogs=None, arguments=()):
        self.folder = tmp_path
        self.status_file = tmp_path / "exit-status"
        environment = dict(
            os.environ,
            XDG_DATA_HOME=str(tmp_path / "data"),
            XDG_CACHE_HOME=str(tmp_path / "cache"),
            WEBKIT_DISABLE_DMABUF_RENDERER="1",
            # No session bus: every test gets its own instance, never a running one.
            DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent",
            NO_AT_BRIDGE="1",
            QUORVELLO_EXIT_STATUS_FILE=str(self.status_file),
        )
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
