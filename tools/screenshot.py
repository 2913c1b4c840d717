"""Starts Quorvello on a private virtual display, saves a screenshot of its window, then
closes it through its own close handshake.  Usage: screenshot.py BINARY OUT.png"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def main(binary, out_path):
    if not os.environ.get("DISPLAY"):
        # Re-run under xvfb-run so that the app and this script share the display.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24 -nolisten tcp",
                               sys.executable, *sys.argv])
    import xwindow

    # Xvfb renders in software, where GL compositing only costs time and memory.
    environment = dict(os.environ, WEBKIT_DISABLE_DMABUF_RENDERER="1", WEBKIT_DISABLE_COMPOSITING_MODE="1")
    with tempfile.TemporaryDirectory() as data:
        environment.setdefault("XDG_DATA_HOME", os.path.join(data, "data"))
        app = subprocess.Popen([binary], env=environment)
        screen, window = xwindow.find_window()
        time.sleep(2.5)  # let the page paint
        xwindow.save_png(screen, window, out_path)
        xwindow.request_close(screen, window)
        try:
            status = app.wait(timeout=15)
        except subprocess.TimeoutExpired:
            app.kill()
            raise
    print(f"Window captured to {out_path}; the app closed with status {status}.")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
