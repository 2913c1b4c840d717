"""Command round trip and 8 MiB one-way transfer, measured inside the page."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))

import pathlib  # noqa: E402

os.environ["QUORVELLO_BINARY"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host/quorvello")
from conftest import App  # noqa: E402

# The page's clock is coarse (whole milliseconds), so each sample is a batch of 50 calls.
ROUND_TRIPS = """const done = arguments[0];
(async () => {
  const times = [];
  for (let batch = 0; batch < 20; batch++) {
    const start = performance.now();
    for (let i = 0; i < 50; i++) await window.__quorvello.invoke('document_changed', {});
    times.push((performance.now() - start) / 50);
  }
  times.sort((a, b) => a - b);
  done(times[times.length >> 1]);
})();"""

ONE_WAY = """const done = arguments[0];
(async () => {
  const bytes = new Uint8Array(8 << 20);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 2654435761) >>> 24;
  const times = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    await window.__quorvello.invoke('document_changed', { payload: bytes });
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  done(times[times.length >> 1]);
})();"""


def main():
    with tempfile.TemporaryDirectory() as folder:
        app = App(pathlib.Path(folder))
        try:
            app.driver.set_script_timeout(120)
            print(f"median round trip of document_changed (batches of 50): {app.driver.execute_async_script(ROUND_TRIPS):.3f} ms")
            print(f"median 8 MiB one way (in base64 beside the message's JSON text, decoded by the host): "
                  f"{app.driver.execute_async_script(ONE_WAY):.0f} ms")
        finally:
            app.quit()


if __name__ == "__main__":
    main()
