"""From pick to an imported 1 MiB text shown in the Writer's editor, in the real window.

Imports a 1 MiB Markdown file (realistic paragraphs, headings and lists) several times through the
scripted open dialog: the time from the click on "Import to Markdown" to the editor holding the
whole imported text. In the same run, in turns, the conversion alone (`import_source` on the same
source, called from the page) is timed, so that the Writer's own part (the picker's read and
crossing, the job's crossings, replacing the editor's document) is the difference.
Usage: import_bench.py [BINARY] [RUNS]"""

import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "e2e"))
os.environ["QUORVELLO_BINARY"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host/quorvello")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 7

from conftest import App  # noqa: E402

# One import from the page's side: a click dispatched by the event loop, then the Writer showing the
# imported document (its name, its unsaved state, the next frame drawn); answers the milliseconds.
IMPORT_ONCE = """const [name, done] = arguments;
const began = performance.now();
function check() {
  if (document.getElementById('filename').textContent === name &&
      document.getElementById('status').textContent === 'Unsaved changes') {
    requestAnimationFrame(() => done(performance.now() - began));
  } else if (!document.getElementById('error').hidden) {
    done('failed: ' + document.getElementById('error').textContent);
  } else {
    requestAnimationFrame(check);
  }
}
setTimeout(() => { document.getElementById('import').click(); requestAnimationFrame(check); }, 0);"""

CONVERSION_ONCE = """const [text, done] = arguments;
const began = performance.now();
window.__quorvello.invoke('import_source', {job: 'bench-' + Math.random(),
  source: {name: 'big.md', kind: 'md', text, bytes: null, error: null}})
  .then(() => done(performance.now() - began), (e) => done('failed: ' + e));"""


def document():
    section = ("## Section {n}\n\nThe orchard gave *seven* crates of pears before the first frost, "
               "and the **ledger** kept every one of them in order.\n\n- first item\n- second item\n\n")
    parts, size, n = [], 0, 0
    while size < 1_048_576 - 400:
        part = section.format(n=n)
        parts.append(part)
        size += len(part)
        n += 1
    return "# Harvest\n\n" + "".join(parts)


def main():
    work = pathlib.Path(tempfile.mkdtemp(prefix="quorvello-import-bench-"))
    try:
        text = document()
        source = work / "big.md"
        source.write_text(text)
        app = App(work, dialogs=[{"dialog": "open", "answer": str(source)}] * RUNS)
        try:
            driver = app.driver
            driver.set_script_timeout(120)
            totals, conversions = [], []
            for run in range(RUNS):
                if run:
                    # A fresh untitled draft, so that no unsaved-changes question comes first.
                    driver.execute_script("setTimeout(() => document.getElementById('new').click(), 0)")
                    time.sleep(0.5)
                    driver.execute_script("document.querySelector(\"#unsaved button[value='discard']\")?.click()")
                    deadline = time.monotonic() + 30
                    while driver.execute_script("return document.getElementById('filename').textContent") != "Untitled.md":
                        if time.monotonic() > deadline:
                            raise SystemExit("no fresh draft")
                        time.sleep(0.1)
                answer = driver.execute_async_script(IMPORT_ONCE, "big-imported.md")
                if isinstance(answer, str):
                    raise SystemExit(answer)
                totals.append(answer)
                answer = driver.execute_async_script(CONVERSION_ONCE, text)
                if isinstance(answer, str):
                    raise SystemExit(answer)
                conversions.append(answer)
        finally:
            app.quit()
        total, conversion = statistics.median(totals), statistics.median(conversions)
        print(f"1 MiB Markdown import, {RUNS} runs")
        print(f"click to the imported text in the editor: median {total:.0f} ms")
        print(f"the conversion alone (import_source from the page): median {conversion:.0f} ms")
        print(f"the Writer's own part: {total - conversion:.0f} ms; goal: at most 500 ms")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
