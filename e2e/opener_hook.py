"""A fake default application for tests that open exported files and their folders.

`fake_opener(folder)` registers a desktop entry as the default handler of every type an export
can have (and of folders) in private XDG folders under `folder`; its program appends each
argument it is started with to a log file, one per line. Pass `hook.environment` to the app
and read what was opened with `hook.opened()` or wait for it with `hook.wait_for(count)`.
"""

import time
from dataclasses import dataclass
from pathlib import Path

DESKTOP_ID = "quorvello-test-opener.desktop"

# The content types GIO gives our exports (by extension) and a folder.
MIME_TYPES = ("text/markdown", "text/x-markdown", "text/plain", "text/html", "application/pdf",
              "application/zip", "application/json",
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
              "application/vnd.openxmlformats-officedocument.presentationml.presentation",
              "inode/directory")


@dataclass
class FakeOpener:
    environment: dict
    log_path: Path

    def opened(self):
        if not self.log_path.exists():
            return []
        return [line for line in self.log_path.read_text().splitlines() if line]

    def wait_for(self, count=1, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            opened = self.opened()
            if len(opened) >= count:
                return opened
            time.sleep(0.05)
        raise TimeoutError(f"the fake opener was started {len(self.opened())} times, expected {count}")


def fake_opener(folder):
    """Sets up the fake opener under `folder` (whose `data` folder the app uses) and returns it."""
    folder = Path(folder)
    data_home = folder / "data"
    config_home = folder / "config"
    applications = data_home / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    config_home.mkdir(parents=True, exist_ok=True)
    log_path = folder / "opener-launches.log"
    program = folder / "fake-opener"
    program.write_text('#!/bin/sh\nfor target in "$@"; do printf \'%s\\n\' "$target" >> '
                       f'"{log_path}"; done\n')
    program.chmod(0o755)
    (applications / DESKTOP_ID).write_text(
        "[Desktop Entry]\nType=Application\nName=Quorvello Test Opener\n"
        f"Exec=\"{program}\" %u\nMimeType={';'.join(MIME_TYPES)};\nNoDisplay=true\n")
    mimeapps = "[Default Applications]\n" + "".join(f"{mime}={DESKTOP_ID}\n" for mime in MIME_TYPES)
    (config_home / "mimeapps.list").write_text(mimeapps)
    (applications / "mimeapps.list").write_text(mimeapps)
    environment = {
        "XDG_DATA_HOME": str(data_home),
        "XDG_CONFIG_HOME": str(config_home),
        "XDG_CURRENT_DESKTOP": "",
        "XDG_CONFIG_DIRS": str(config_home),
    }
    return FakeOpener(environment=environment, log_path=log_path)
