"""Enter continuation and a toolbar command in a 10 MiB document, measured inside the real page.

Run from the repository root after a build, on a display or under `xvfb-run -a`:

    xvfb-run -a /usr/bin/python3 bench/writer/editing_bench.py build/host/quorvello

Each sample is the synchronous work of one command, from the key event or the button click
to the end of its handler: the command itself, the editor's update of its state and DOM, and
the Writer's edit cycle (no preview rendering, which runs later and is measured elsewhere).
Right after each sample the same change is dispatched to the editor directly. 41 samples.

- Enter continuation: a key event Enter at the end of the list item "- x" that closes the text
  (the command decides whether the caret is in code, then inserts "\\n- "). The command's own
  work (deciding and building its transaction, not the dispatch) is the page's
  `quorvello-enter-continuation` performance measure, read after every Enter. The page clock
  counts whole milliseconds, so the mean of the samples is printed beside the median: with
  samples taken at unrelated moments it estimates durations under a millisecond. Before the
  samples the script waits until the background scan for parse restart points has covered the
  document, and prints how long that took. Peer: the component's own Enter at the end of an
  ordinary paragraph line of the same document (it passes through the continuation check, which
  declines, and the Markdown mode's Enter); its check is printed too.
- Toolbar command: a click on Bold over one selected word, which alternately wraps and unwraps
  it; its own work is the median of the per-sample differences from the direct dispatch (a
  difference of two medians swung between 0 and 26 ms from run to run). Peer: one typed
  character at the same place through the browser's own editing path.

Goal: at most 16 ms median for a command's own work. Results: bench/writer/README.md.
"""

import os
import pathlib
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
os.environ["QUORVELLO_BINARY"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host/quorvello")

from conftest import App, WriterPage  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

TEN_MIB = 10 * 1024 * 1024
SAMPLES = 41

# Sends keydown events the way the keyboard would reach the editor; returns the median time.
ENTER = """const [samples, prepare, done] = arguments;
(async () => {
  const content = document.querySelector('#editor .cm-content');
  const view = content.cmTile.root.view;
  content.focus();
  const times = [];
  const direct = [];
  const own = [];
  for (let sample = 0; sample < samples; sample++) {
    document.execCommand('insertText', false, prepare);
    await new Promise((resolve) => setTimeout(resolve, 40));
    const before = view.state.doc.length;
    const event = new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', keyCode: 13, bubbles: true, cancelable: true });
    performance.clearMeasures('quorvello-enter-continuation');
    let start = performance.now();
    content.dispatchEvent(event);
    times.push(performance.now() - start);
    if (!event.defaultPrevented) throw new Error('Enter was not handled by the editor');
    const measure = performance.getEntriesByName('quorvello-enter-continuation');
    if (measure.length !== 1) throw new Error('Enter did not pass through the continuation command');
    own.push(measure[0].duration);
    const inserted = view.state.sliceDoc(view.state.selection.main.head - (view.state.doc.length - before), view.state.selection.main.head);
    // The same change dispatched directly: the editor's and the Writer's share of the work.
    document.execCommand('insertText', false, prepare);
    await new Promise((resolve) => setTimeout(resolve, 40));
    const head = view.state.selection.main.head;
    start = performance.now();
    view.dispatch({ changes: { from: head, insert: inserted }, selection: { anchor: head + inserted.length }, userEvent: 'input' });
    direct.push(performance.now() - start);
  }
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
  const mean = (list) => list.reduce((sum, value) => sum + value, 0) / list.length;
  done([median(times), median(direct), median(own), mean(own)]);
})().catch((error) => done(String(error)));"""

BOLD = """const [samples, done] = arguments;
(async () => {
  const view = document.querySelector('#editor .cm-content').cmTile.root.view;
  const button = document.querySelector('.writer-formatting button[data-format="bold"]');
  const times = [];
  const direct = [];
  for (let sample = 0; sample < samples; sample++) {
    await new Promise((resolve) => setTimeout(resolve, 40));
    let start = performance.now();
    button.click();
    times.push(performance.now() - start);
    await new Promise((resolve) => setTimeout(resolve, 40));
    // The same wrap or unwrap dispatched directly, then undone the same way.
    const { from, to } = view.state.selection.main;
    const wrapped = view.state.sliceDoc(from - 2, from) === '**';
    start = performance.now();
    view.dispatch(wrapped
      ? { changes: [{ from: from - 2, to: from }, { from: to, to: to + 2 }], selection: { anchor: from - 2, head: to - 2 } }
      : { changes: [{ from, insert: '**' }, { from: to, insert: '**' }], selection: { anchor: from + 2, head: to + 2 } });
    direct.push(performance.now() - start);
    view.dispatch(wrapped
      ? { changes: [{ from: from - 2, insert: '**' }, { from: to - 2, insert: '**' }], selection: { anchor: from, head: to } }
      : { changes: [{ from, to: from + 2 }, { from: to + 2, to: to + 4 }], selection: { anchor: from, head: to } });
  }
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
  done([median(times), median(direct), median(times.map((time, index) => time - direct[index]))]);
})().catch((error) => done(String(error)));"""

TYPE = """const [samples, done] = arguments;
(async () => {
  document.querySelector('#editor .cm-content').focus();
  const times = [];
  for (let sample = 0; sample < samples; sample++) {
    await new Promise((resolve) => setTimeout(resolve, 40));
    const start = performance.now();
    document.execCommand('insertText', false, 'y');
    await Promise.resolve();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  done(times[times.length >> 1]);
})();"""


# Waits until the background scan for restart points has covered the document; returns the wait.
SCAN_DONE = """const done = arguments[0];
const view = document.querySelector('#editor .cm-content').cmTile.root.view;
const start = performance.now();
const finished = () => view.state.values.some((value) => value !== null && typeof value === 'object' &&
  Array.isArray(value.points) && Array.isArray(value.pending) && value.pending.length === 0 &&
  value.scanned + 4096 >= view.state.doc.length);
(function poll() {
  if (finished()) done(performance.now() - start);
  else if (performance.now() - start > 120000) done(-1);
  else setTimeout(poll, 20);
})();"""


def run_enter(app, prepare):
    """Medians of all, direct and own work, and the mean of own work, over SAMPLES Enters."""
    result = app.driver.execute_async_script(ENTER, SAMPLES, prepare)
    if isinstance(result, str):
        raise RuntimeError(result)
    return result


def load_big_document(folder):
    big = folder / "big.md"
    block = ("## A section heading\n\nSome words of an ordinary paragraph, written for the benchmark,\n"
             "with a second line that has *emphasis* and a [link](https://example.com).\n\n"
             "- a list item\n- another item with `code`\n\n")
    body = (block * (TEN_MIB // len(block) + 1))[:TEN_MIB - 200]
    body = body[:body.rfind("\n\n")] + "\n\nA closing paragraph line\n\n- x"
    big.write_text(body)
    return big


def main():
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        big = load_big_document(folder)
        app = App(folder, dialogs=[{"dialog": "open", "answer": str(big)}])
        try:
            writer = WriterPage(app)
            writer.click("open")
            writer.wait_until("document.getElementById('filename').textContent === 'big.md'", timeout=180)
            writer.idle(timeout=180)
            app.driver.set_script_timeout(600)
            content = app.driver.find_element(By.CSS_SELECTOR, "#editor .cm-content")
            content.click()
            content.send_keys(Keys.CONTROL, Keys.END)
            scan = app.driver.execute_async_script(SCAN_DONE)
            print(f"restart points of the 10 MiB document found in the background {scan:.0f} ms after the caret "
                  f"moved to its end", flush=True)
            enter = run_enter(app, "x")
            print(f"Enter continuation, 10 MiB document: {enter[0]:.2f} ms in all, of which the same change "
                  f"dispatched directly takes {enter[1]:.2f} ms (medians of {SAMPLES}); the command's own work "
                  f"as it measures itself: median {enter[2]:.2f} ms, mean {enter[3]:.2f} ms (goal <= 16 ms)",
                  flush=True)

            # The peer: Enter at the end of an ordinary paragraph line (each sample types "z" first).
            content.send_keys(Keys.CONTROL, Keys.END)
            content.send_keys(Keys.ENTER)
            content.send_keys(Keys.ENTER)
            content.send_keys("A closing paragraph line")
            plain = run_enter(app, "z")
            print(f"component Enter on a paragraph line (peer): {plain[0]:.2f} ms in all, direct {plain[1]:.2f} ms; "
                  f"the continuation check before it: median {plain[2]:.2f} ms, mean {plain[3]:.2f} ms "
                  f"(peer / Writer in all {plain[0] / max(enter[0], 0.01):.2f}x)", flush=True)

            content.send_keys(Keys.ENTER)
            content.send_keys("bold me")
            content.send_keys(Keys.SHIFT, Keys.CONTROL, Keys.ARROW_LEFT)
            bold, bold_direct, bold_paired = app.driver.execute_async_script(BOLD, SAMPLES)
            print(f"Bold from the toolbar, 10 MiB document: {bold:.2f} ms in all, of which the same change "
                  f"dispatched directly takes {bold_direct:.2f} ms (medians of {SAMPLES}); the command's own work "
                  f"as the median of paired differences {bold_paired:.2f} ms (goal <= 16 ms)", flush=True)
            content.send_keys(Keys.END)
            typed = app.driver.execute_async_script(TYPE, SAMPLES)
            print(f"one typed character (peer): {typed:.2f} ms (peer / Bold in all {typed / max(bold, 0.01):.2f}x)",
                  flush=True)
        finally:
            app.quit()


if __name__ == "__main__":
    main()
