"""A fake default browser for tests that open web links.

`fake_browser(folder)` registers a desktop entry as the handler of http and https addresses
in private XDG folders under `folder`, whose program appends every address it is started
with to a log file, one per line. Pass the returned environment to the app (for example
`start_app(extra_environment=hook.environment)`) and read what was launched with
`hook.launched()` or wait for it with `hook.wait_for(count)`. No real browser ever starts.
"""

import os
import time
from dataclasses import dataclass
from pathlib import Path

DESKTOP_ID = "quorvello-test-browser.desktop"


@dataclass
class FakeBrowser:
    environment: dict
    log_path: Path

    def launched(self):
        """The addresses the fake browser was started with so far, in order."""
        if not self.log_path.exists():
            return []
        return [line for line in self.log_path.read_text().splitlines() if line]

    def wait_for(self, count=1, timeout=10):
        """Waits until at least `count` launches were logged; returns them all."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            launched = self.launched()
            if len(launched) >= count:
                return launched
            time.sleep(0.05)
        raise TimeoutError(f"the fake browser was started {len(self.launched())} times, "
                           f"expected {count}")


def fake_browser(folder):
    """Sets up the fake browser under `folder` and returns it.

    The data folder is `folder/data`, the same one the `App` fixture gives the app, so the
    web view's storage stays where the other tests expect it.
    """
    folder = Path(folder)
    data_home = folder / "data"
    config_home = folder / "config"
    applications = data_home / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    config_home.mkdir(parents=True, exist_ok=True)
    log_path = folder / "browser-launches.log"

    program = folder / "fake-browser"
    # The address arrives as one argument; printf keeps it byte for byte.
    program.write_text('#!/bin/sh\nfor address in "$@"; do printf \'%s\\n\' "$address" >> '
                       f'"{log_path}"; done\n')
    program.chmod(0o755)

    (applications / DESKTOP_ID).write_text(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quorvello Test Browser\n"
        f"Exec=\"{program}\" %u\n"
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
        "NoDisplay=true\n")
    mimeapps = ("[Default Applications]\n"
                f"x-scheme-handler/http={DESKTOP_ID}\n"
                f"x-scheme-handler/https={DESKTOP_ID}\n")
    (config_home / "mimeapps.list").write_text(mimeapps)
    (applications / "mimeapps.list").write_text(mimeapps)

    environment = {
        "XDG_DATA_HOME": str(data_home),
        "XDG_CONFIG_HOME": str(config_home),
        # Only our handler: no desktop's own lists may pick another browser.
        "XDG_CURRENT_DESKTOP": "",
        "XDG_CONFIG_DIRS": str(config_home),
    }
    return FakeBrowser(environment=environment, log_path=log_path)


def environment_with(hook, base=None):
    """`base` (the current environment by default) with the hook's variables applied."""
    merged = dict(os.environ if base is None else base)
    merged.update(hook.environment)
    return merged
