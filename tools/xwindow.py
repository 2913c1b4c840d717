"""X11 helpers shared by the screenshot tool, the end-to-end tests and the benchmarks:
find the app's window, ask it to close the way a window manager does, and save it as a PNG."""

import struct
import time
import zlib

from Xlib import X, display
from Xlib.protocol import event

WINDOW_TITLE = "Quorvello \u00b7 Dozez Adurizove"


def find_window(title=WINDOW_TITLE, timeout=20.0):
    """The top-level window with this title, waiting for it to appear."""
    screen = display.Display()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = _search(screen, screen.screen().root, title)
        if found is not None:
            return screen, found
        time.sleep(0.05)
    raise TimeoutError(f"no window titled {title!r} appeared")


def _search(screen, window, title):
    net_wm_name = screen.intern_atom("_NET_WM_NAME")
    for child in window.query_tree().children:
        name = child.get_full_property(net_wm_name, 0)
        if name is not None and name.value.decode("utf-8", "replace") == title:
            return child
        found = _search(screen, child, title)
        if found is not None:
            return found
    return None


def request_close(screen, window):
    """Sends WM_DELETE_WINDOW, as the title bar's close button does."""
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message)
    screen.flush()


def window_pixels(screen, window):
    """The window's pixels as (width, height, RGB bytes)."""
    geometry = window.get_geometry()
    image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    bgrx = image.data
    rgb = bytearray(geometry.width * geometry.height * 3)
    rgb[0::3] = bgrx[2::4]
    rgb[1::3] = bgrx[1::4]
    rgb[2::3] = bgrx[0::4]
    return geometry.width, geometry.height, bytes(rgb)


def save_png(screen, window, path):
    width, height, rgb = window_pixels(screen, window)
    stride = width * 3
    raw = b"".join(b"\0" + rgb[row * stride:(row + 1) * stride] for row in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))
