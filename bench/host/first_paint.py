"""Process start to the page's first visible paint, median of five runs."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import Xlib.error  # noqa: E402
import xwindow  # noqa: E402

HEADING_COLOUR = (0x1F, 0x3A, 0x5F)  # the product name's colour in the style sheet


def heading_visible(screen, window):
    try:
        width, height, rgb = xwindow.window_pixels(screen, window)
    except Xlib.error.BadMatch:  # not mapped yet
        return False
    return bytes(HEADING_COLOUR) in rgb[: width * 3 * (height // 2)]


def one_run(binary):
    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, XDG_DATA_HOME=folder, XDG_CACHE_HOME=folder,
                           WEBKIT_DISABLE_DMABUF_RENDERER="1", WEBKIT_DISABLE_COMPOSITING_MODE="1",
                           DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
        start = time.monotonic()
        app = subprocess.Popen([binary], env=environment, stderr=subprocess.DEVNULL)
        try:
            screen, window = xwindow.find_window()
            while not heading_visible(screen, window):
                if time.monotonic() - start > 30:
                    raise TimeoutError("the page never painted")
                time.sleep(0.005)
            return time.monotonic() - start
        finally:
            app.kill()
            app.wait()


def main(binary):
    one_run(binary)  # warm the file cache
    times = [one_run(binary) for _ in range(5)]
    print("first paint: " + ", ".join(f"{t:.3f}" for t in times) + " s")
    print(f"median first paint: {statistics.median(times):.3f} s")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/host/quorvello")
