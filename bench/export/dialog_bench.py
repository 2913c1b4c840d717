"""The export dialog's own cost for the largest document an export accepts, in the real window.

Exports a document of 1 MiB of text plus six figures just under the 6 MiB figure budget (about
7 MiB) to Markdown, whose writer hands the text back unchanged, so the time from the click on
"Export copy" to the "Exported to" message is the dialog's overhead: taking the editor text, the
text's crossing to the host and the bytes' crossing back, the save dialog (scripted, instant) and
the fsynced write. The peer in the same run is `cp` of a file of the same size plus `sync` into
the same folder. Usage: dialog_bench.py [BINARY] [RUNS]"""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "e2e"))
os.environ["QUORVELLO_BINARY"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host/quorvello")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 9

from conftest import App  # noqa: E402
from test_writer_export import large_document  # noqa: E402

# One export from the page's side: a click dispatched by the event loop (as a user's is), then
# the message that ends it; answers the milliseconds in between.
EXPORT_ONCE = """const done = arguments[0];
const message = document.getElementById('export-message');
const start = document.getElementById('export-start');
const format = document.getElementById('export-format');
const began = performance.now();
let started = false;
const observer = new MutationObserver(() => {
  // The export has begun once the dialog disabled its format select.
  started = started || format.disabled;
  if (!started) {
    return;
  }
  if (message.textContent.startsWith('Exported to') && !format.disabled) {
    observer.disconnect();
    done(performance.now() - began);
  } else if (!format.disabled && !message.textContent.startsWith('Preparing')) {
    observer.disconnect();
    done('failed: ' + message.textContent);
  }
});
observer.observe(document.getElementById('export-dialog'), {subtree: true, childList: true,
  characterData: true, attributes: true});
setTimeout(() => start.click(), 0);"""


def copy_and_sync(source, folder, runs):
    times = []
    for run in range(runs):
        target = folder / f"cp-{run}.md"
        began = time.perf_counter()
        subprocess.run(["cp", str(source), str(target)], check=True)
        subprocess.run(["sync", str(target)], check=True)
        times.append((time.perf_counter() - began) * 1000)
    return times


def main():
    work = pathlib.Path(tempfile.mkdtemp(prefix="quorvello-dialog-bench-"))
    try:
        text = large_document()
        document = work / "large.md"
        document.write_text(text)
        out = work / "out"
        out.mkdir()
        dialogs = [{"dialog": "open", "answer": str(document)}]
        dialogs += [{"dialog": "save", "answer": str(out / f"large-{run}.md")} for run in range(RUNS)]
        app = App(work, dialogs=dialogs)
        try:
            driver = app.driver
            driver.set_script_timeout(120)
            driver.execute_script("setTimeout(() => document.getElementById('open').click(), 0)")
            deadline = time.monotonic() + 60
            while driver.execute_script("return document.getElementById('filename').textContent") != "large.md":
                if time.monotonic() > deadline:
                    raise SystemExit("the document did not open")
                time.sleep(0.1)
            driver.execute_script("setTimeout(() => document.getElementById('export').click(), 0)")
            while not driver.execute_script("return document.getElementById('export-dialog').open"):
                time.sleep(0.05)
            driver.execute_script("""const select = document.getElementById('export-format');
                select.value = 'md'; select.dispatchEvent(new Event('change'));""")
            ours = []
            for _ in range(RUNS):
                answer = driver.execute_async_script(EXPORT_ONCE)
                if isinstance(answer, str):
                    raise SystemExit(answer)
                ours.append(answer)
        finally:
            app.quit()
        for run in range(RUNS):
            if (out / f"large-{run}.md").read_bytes() != text.encode():
                raise SystemExit(f"export {run} is not the document")
        peer = copy_and_sync(document, out, RUNS)
        size = len(text.encode()) / 1048576
        print(f"document: {size:.1f} MiB, {RUNS} exports to Markdown")
        print(f"export dialog, click to message: median {statistics.median(ours):.1f} ms "
              f"(min {min(ours):.1f}, max {max(ours):.1f})")
        print(f"peer cp + sync of the same file: median {statistics.median(peer):.1f} ms")
        print(f"ratio: {statistics.median(ours) / statistics.median(peer):.2f}x the peer; goal: at most 150 ms")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
