"""One keystroke in the middle of a 1 MiB document of 5,000 top-level blocks, in split mode.

Measured inside the real page: the character is inserted through the browser's own editing
path, the Writer's edit cycle waits for its quiet period and asks the host to render, and the
answer is patched into the preview. The host command is wrapped (in the page) to time the
request and its answer; a mutation observer on the preview notes when the patch landed (after
forcing layout) and counts the blocks whose nodes were inserted or removed.

Each keystroke alternates between the two forms of the render request: naming the block list
the page holds (the page then sends only the edited span of the text and the host only the
blocks that changed) and naming none (the whole text goes and the whole list comes back, as
for every request before the held list existed; the page is told so by an answer made in the
page, before the request is timed). Both run in the same app, in turns, under the same load.
The page's fetches from the app scheme are timed too: the text's upload and, for a large
answer, its download. The page's own preparation of the request (encoding the text, or
finding the edited span) happens before the request and counts only in "keystroke to preview
patched".

Peer: replacing the whole preview at once (its complete html set as innerHTML of a preview-sized
element, then laid out), which is what a renderer without block patching does on every answer.
"""

import os
import pathlib
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
os.environ["QUORVELLO_BINARY"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host/quorvello")

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

from conftest import App, WriterPage  # noqa: E402

BLOCKS = 5000
HEADING_EVERY = 25
ONE_MIB = 1024 * 1024
SAMPLES = 15

TYPING = """const [samples, done] = arguments;
(async () => {
  const bridge = window.__quorvello;
  const original = bridge.invoke;
  const originalFetch = window.fetch;
  let whole = false;
  let requested = 0;
  let answered = 0;
  let upload = 0;
  let downloadStart = null;
  let bytes = null;
  let textBytes = 0;
  bridge.invoke = async (command, args) => {
    if (command !== 'render_preview') return original(command, args);
    // The whole form: the page is told at once that the host holds no text, so it sends the
    // whole text naming no list, as every request did before the held list existed.
    if (whole && args.base !== undefined) {
      return { revision: args.revision, resend: true };
    }
    upload = 0;
    downloadStart = null;
    textBytes = args.text.length;
    requested = performance.now();
    const answer = await original(command, args);
    answered = performance.now();
    bytes = answer;
    return answer;
  };
  // The channel's large byte arrays go through the app scheme: uploads are POSTs, answers GETs.
  window.fetch = async (input, init) => {
    const start = performance.now();
    const post = init !== undefined && init.method === 'POST';
    if (!post) downloadStart = start;
    const response = await originalFetch(input, init);
    if (post) upload += performance.now() - start;
    return response;
  };
  const preview = document.getElementById('preview');
  const isMarker = (node) => node.nodeType === Node.COMMENT_NODE && node.data === 'quorvello-preview-block';
  let waiting = null;
  const observer = new MutationObserver((records) => {
    let inserted = 0;
    let removed = 0;
    for (const record of records) {
      for (const node of record.addedNodes) inserted += isMarker(node) ? 1 : 0;
      for (const node of record.removedNodes) removed += isMarker(node) ? 1 : 0;
    }
    if (waiting !== null && inserted > 0) {
      void preview.scrollHeight;
      const resolve = waiting;
      waiting = null;
      resolve({ patched: performance.now(), inserted, removed });
    }
  });
  observer.observe(preview, { childList: true, subtree: true });
  const rows = [];
  // The two forms take turns, so that both see the same machine load.
  for (let sample = 0; sample < 2 * samples; sample++) {
    whole = sample % 2 === 1;
    const landed = new Promise((resolve) => { waiting = resolve; });
    const start = performance.now();
    document.execCommand('insertText', false, 'x');
    const result = await landed;
    // The decoding the Writer does for an answer that came as JSON text in bytes, timed on its
    // own after the patch; a smaller answer is a value, parsed with the channel's message.
    const decodeStart = performance.now();
    const inline = !(bytes instanceof Uint8Array);
    if (!inline) JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    const decode = performance.now() - decodeStart;
    rows.push({
      whole,
      decode,
      textBytes,
      answerBytes: inline ? new TextEncoder().encode(JSON.stringify(bytes)).length : bytes.length,
      total: result.patched - start,
      render: result.patched - requested,
      host: answered - requested,
      upload,
      download: downloadStart === null ? 0 : answered - downloadStart,
      apply: result.patched - answered,
      inserted: result.inserted,
      removed: result.removed,
    });
    await new Promise((resolve) => setTimeout(resolve, 400));
  }
  observer.disconnect();
  bridge.invoke = original;
  window.fetch = originalFetch;
  done(rows);
})();"""

PEER = """const [samples, done] = arguments;
const preview = document.getElementById('preview');
const html = preview.innerHTML;
const times = [];
for (let sample = 0; sample < samples; sample++) {
  const element = document.createElement('div');
  element.className = 'preview';
  element.style.cssText = `position:fixed;left:0;top:0;visibility:hidden;width:${preview.offsetWidth}px;height:${preview.offsetHeight}px`;
  document.body.append(element);
  const start = performance.now();
  element.innerHTML = html;
  void element.scrollHeight;
  times.push(performance.now() - start);
  element.remove();
}
times.sort((a, b) => a - b);
done(times[times.length >> 1]);"""


def document_text():
    """5,000 top-level blocks (a heading every 25th, paragraphs and short lists) within 1 MiB."""
    blocks = []
    for index in range(BLOCKS):
        if index % HEADING_EVERY == 0:
            blocks.append(f"## Section {index // HEADING_EVERY}")
        elif index % 5 == 3:
            blocks.append(f"- item {index} with *emphasis* and a few more words of ordinary prose\n"
                          f"- a second item of block {index}, just as long as the first item is")
        else:
            blocks.append(f"Paragraph {index} of the benchmark text, with a [link](https://example.org/{index})"
                          f" and `code`; ordinary words follow to give it a realistic length, the length of"
                          f" a few lines of prose as people write them, and then a little more of it.")
    text = "\n\n".join(blocks) + "\n"
    assert len(text.encode()) <= ONE_MIB, len(text.encode())
    return text


def median(values):
    values = sorted(values)
    return values[len(values) >> 1]


def main():
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        document = folder / "blocks.md"
        text = document_text()
        document.write_text(text)
        app = App(folder, dialogs=[{"dialog": "open", "answer": str(document)}])
        try:
            writer = WriterPage(app)
            writer.click("open")
            writer.wait_until("document.getElementById('filename').textContent === 'blocks.md'", timeout=120)
            writer.idle(timeout=120)
            app.driver.find_element(By.CSS_SELECTOR, "button[data-mode='split']").click()
            writer.wait_until("document.querySelectorAll('#preview .preview-chunk').length > 100", timeout=120)
            writer.wait_until("document.getElementById('preview-status').textContent === ''", timeout=120)
            # The middle heading of the outline, then into the paragraph two lines below it.
            app.driver.find_elements(By.CSS_SELECTOR, "#outline button")[BLOCKS // HEADING_EVERY // 2].click()
            writer.type(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.END)
            app.driver.set_script_timeout(600)
            rows = app.driver.execute_async_script(TYPING, SAMPLES)
            peer = app.driver.execute_async_script(PEER, 9)
            load = pathlib.Path("/proc/loadavg").read_text().split()[:3]
            print(f"document: {len(text.encode()):,} bytes, {BLOCKS:,} top-level blocks; "
                  f"load average {' '.join(load)}")
            renders = {}
            for whole, name in ((False, "edited span and changed blocks only (the request names the held list)"),
                                (True, "whole text and whole list (the request names none, as before)")):
                mine = [r for r in rows if r["whole"] == whole]
                renders[whole] = median([r["render"] for r in mine])
                print(f"{name}, {len(mine)} keystrokes:")
                print(f"  keystroke to preview patched: {median([r['total'] for r in mine]):.1f} ms median "
                      f"(includes the edit cycle's 180 ms quiet period)")
                print(f"  render request to preview patched: {renders[whole]:.1f} ms median (goal <= 150 ms)")
                print(f"    host answer as the page sees it {median([r['host'] for r in mine]):.1f} ms: "
                      f"text upload {median([r['upload'] for r in mine]):.1f} ms "
                      f"({median([r['textBytes'] for r in mine]):,} bytes), answer fetch "
                      f"{median([r['download'] for r in mine]):.1f} ms "
                      f"({'none: it came inline' if median([r['download'] for r in mine]) == 0 else 'app scheme'})")
                print(f"    page decode + patch + layout {median([r['apply'] for r in mine]):.1f} ms "
                      f"(of which decoding the {median([r['answerBytes'] for r in mine]):,}-byte answer "
                      f"{median([r['decode'] for r in mine]):.1f} ms)")
                print(f"  blocks replaced per keystroke: inserted {max(r['inserted'] for r in mine)}, "
                      f"removed {max(r['removed'] for r in mine)} (most over {len(mine)} keystrokes; must be 1)")
            print(f"whole / changed only, render request to patched: "
                  f"{renders[True] / max(renders[False], 0.01):.2f}x")
            applies = [r["apply"] for r in rows if not r["whole"]]
            print(f"peer, whole preview replaced and laid out: {peer:.1f} ms median "
                  f"(peer / Writer patch {peer / max(median(applies), 0.01):.1f}x)")
        finally:
            app.quit()


if __name__ == "__main__":
    main()
