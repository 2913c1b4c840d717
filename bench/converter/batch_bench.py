"""A batch in the Converter window against `quorvello convert` on the same files, in one run:
five realistic sources (DOCX, XLSX, PPTX, HTML, text) into Markdown and Word, ten outputs.
Goal: the window's batch at most 1.1 × the command line's time plus 150 ms per output.
Usage: xvfb-run -a /usr/bin/python3 bench/converter/batch_bench.py [BINARY] [RUNS]"""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent.parent / "e2e"))
os.environ["QUORVELLO_BINARY"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host/quorvello")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
BINARY = os.environ["QUORVELLO_BINARY"]

from conftest import App  # noqa: E402
from documents import report_markdown, write_workbook  # noqa: E402

FORMATS = ("md", "docx")

# One batch from the page's side: a click dispatched by the event loop, then the summary line
# that ends the run; answers the milliseconds in between.
RUN_ONCE = """const done = arguments[0];
const message = document.getElementById('batch-message');
const began = performance.now();
const observer = new MutationObserver(() => {
  if (/^\\d+ completed · \\d+ failed · \\d+ cancelled$/.test(message.textContent)) {
    observer.disconnect();
    done([performance.now() - began, message.textContent]);
  }
});
observer.observe(message, {subtree: true, childList: true, characterData: true});
setTimeout(() => document.getElementById('batch-start').click(), 0);"""


def sources(folder):
    """Five realistic files, the Office ones written by the app's own exporters."""
    made = []
    for stem, fmt, text in (("report", "docx", report_markdown(1)), ("slides", "pptx", report_markdown(2, 12))):
        source = folder / f"{stem}.md"
        source.write_text(text)
        subprocess.run([BINARY, "convert", str(source), "--to", fmt, "--out", str(folder)], check=True,
                       capture_output=True)
        target = folder / f"{stem}.{fmt}"
        (folder / f"{stem}-converted.{fmt}").rename(target)
        source.unlink()
        made.append(target)
    workbook = folder / "deliveries.xlsx"
    write_workbook(workbook, 3)
    page = folder / "article.html"
    page.write_text("<h1>Article</h1>" + "".join(f"<h2>Part {i}</h2><p>{report_markdown(i, 1)}</p>" for i in range(40)))
    notes = folder / "notes.txt"
    notes.write_text(report_markdown(4, 20))
    return made + [workbook, page, notes]


def main():
    work = pathlib.Path(tempfile.mkdtemp(prefix="quorvello-batch-bench-"))
    try:
        inputs = work / "inputs"
        inputs.mkdir()
        files = sources(inputs)
        outputs = len(files) * len(FORMATS)
        folders = [work / f"window-{run}" for run in range(RUNS)]
        for folder in folders:
            folder.mkdir()
        dialogs = [{"dialog": "open-multiple", "answer": [str(path) for path in files]}]
        dialogs += [{"dialog": "folder", "answer": str(folder)} for folder in folders]
        app = App(work, dialogs=dialogs)
        window_times, cli_times = [], []
        try:
            driver = app.driver
            driver.set_script_timeout(600)
            driver.execute_script("document.getElementById('batch').click()")
            deadline = time.monotonic() + 30
            while not driver.execute_script("return document.querySelector('#batch-formats input[value=docx]') !== null"):
                if time.monotonic() > deadline:
                    raise TimeoutError("the Converter did not open")
                time.sleep(0.05)
            driver.execute_script("document.querySelector('#batch-formats input[value=docx]').click();"
                                  "document.getElementById('batch-files').click()")
            deadline = time.monotonic() + 60
            while driver.execute_script("return document.getElementById('batch-folder').disabled"):
                if time.monotonic() > deadline:
                    raise TimeoutError("the sources were not taken")
                time.sleep(0.05)
            for run in range(RUNS):
                driver.execute_script("document.getElementById('batch-folder').click()")
                deadline = time.monotonic() + 30
                while driver.execute_script("return document.getElementById('batch-folder-path').textContent") != str(folders[run].resolve()):
                    if time.monotonic() > deadline:
                        raise TimeoutError("the folder was not taken")
                    time.sleep(0.02)
                elapsed, summary = driver.execute_async_script(RUN_ONCE)
                if summary != f"{outputs} completed · 0 failed · 0 cancelled":
                    raise RuntimeError(f"the batch ended with {summary}")
                window_times.append(elapsed)
                out = work / f"cli-{run}"
                out.mkdir()
                began = time.perf_counter()
                subprocess.run([BINARY, "convert", *map(str, files), "--to", ",".join(FORMATS), "--out", str(out)],
                               check=True, capture_output=True)
                cli_times.append((time.perf_counter() - began) * 1000)
        finally:
            app.quit()
        window = statistics.median(window_times)
        cli = statistics.median(cli_times)
        budget = 1.1 * cli + 150 * outputs
        print(f"{len(files)} sources, {outputs} outputs, {RUNS} runs (interleaved)")
        print(f"| What | median | min | max |\n| --- | --- | --- | --- |")
        print(f"| Converter window, click to summary | {window:,.0f} ms | {min(window_times):,.0f} ms | {max(window_times):,.0f} ms |")
        print(f"| quorvello convert, whole process | {cli:,.0f} ms | {min(cli_times):,.0f} ms | {max(cli_times):,.0f} ms |")
        print(f"Window / command line: {window / cli:.2f}×; per output beyond 1.1 × the command line: "
              f"{(window - 1.1 * cli) / outputs:,.0f} ms; budget 1.1 × cli + 150 ms × {outputs} = {budget:,.0f} ms: "
              f"{'met' if window <= budget else 'NOT met'}. Load average: {os.getloadavg()[0]:.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
