"""Typing in a 10 MiB document and a 10 MiB draft checkpoint, measured inside the real page.

Typing: one keystroke inserted at the caret of the Writer's editor through the browser's own
editing path (execCommand insertText, then the editor's DOM-change handling and the Writer's
edit cycle), no rendering. Peer: the same keystroke in a plain <textarea> holding the same text.

Checkpoint: the Writer's own draft checkpoint after one keystroke in the 10 MiB document, as
its draft store reports it (the page's "quorvello-draft-checkpoint" measure: planning which
parts of the text changed, then one readwrite transaction until it completes). The first
checkpoint after opening the document writes the whole text and is reported on its own.
Peers, same text: the whole text written as one record (how drafts were stored before), and
structuredClone of that record, the in-memory copy any store must make.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))

import pathlib  # noqa: E402

os.environ["QUORVELLO_BINARY"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host/quorvello")
from conftest import App, WriterPage  # noqa: E402

TEN_MIB = 10 * 1024 * 1024

# The page clock is coarse (whole milliseconds): each sample is a batch of keystrokes.
TYPING = """const [selector, batches, keys, done] = arguments;
(async () => {
  const target = document.querySelector(selector);
  target.focus();
  const samples = [];
  for (let batch = 0; batch < batches; batch++) {
    const start = performance.now();
    for (let key = 0; key < keys; key++) {
      document.execCommand('insertText', false, 'x');
      // Mutation observers run as microtasks queued by the insertion; let them finish.
      await Promise.resolve();
    }
    samples.push((performance.now() - start) / keys);
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
  samples.sort((a, b) => a - b);
  done(samples[samples.length >> 1]);
})();"""

PEER_TEXTAREA = """const [length, done] = arguments;
const area = document.createElement('textarea');
area.id = 'bench-peer';
area.value = 'x'.repeat(length - 1) + '\\n';
area.addEventListener('input', () => { window.__peerLength = area.value.length; });
document.body.append(area);
area.setSelectionRange(length >> 1, length >> 1);
done(true);"""

# One keystroke, then the draft store's measure of the checkpoint it leads to.
WRITER_CHECKPOINT = """const [done] = arguments;
(async () => {
  const name = 'quorvello-draft-checkpoint';
  const latest = () => performance.getEntriesByName(name).at(-1);
  const before = latest()?.startTime ?? -1;
  document.execCommand('insertText', false, 'y');
  while ((latest()?.startTime ?? -1) === before) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  done(latest().duration);
})();"""

CHECKPOINT = """const [done] = arguments;
(async () => {
  const open = () => new Promise((resolve, reject) => {
    const request = indexedDB.open('quorvello-recovery-v1', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('drafts', { keyPath: 'id' });
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const database = await open();
  const body = window.__benchText;
  const times = [];
  const peer = [];
  for (let run = 0; run < 9; run++) {
    const record = { id: 'bench', name: 'big.md', text: body + run, updatedAt: Date.now() };
    let start = performance.now();
    await new Promise((resolve, reject) => {
      const transaction = database.transaction('drafts', 'readwrite');
      transaction.objectStore('drafts').put(record);
      transaction.oncomplete = resolve;
      transaction.onabort = () => reject(transaction.error);
    });
    times.push(performance.now() - start);
    start = performance.now();
    structuredClone(record);
    peer.push(performance.now() - start);
  }
  await new Promise((resolve) => {
    const transaction = database.transaction('drafts', 'readwrite');
    transaction.objectStore('drafts').delete('bench');
    transaction.oncomplete = resolve;
  });
  const median = (list) => list.sort((a, b) => a - b)[list.length >> 1];
  done([median(times), median(peer)]);
})();"""


def main():
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        big = folder / "big.md"
        # Ordinary Markdown: headings, short paragraphs and lists. (One paragraph of 10 MiB
        # would be re-parsed as a whole on every keystroke by any Markdown mode.)
        line = ("## A section heading\n\nSome words of an ordinary paragraph, written for the benchmark,\n"
                "with a second line that has *emphasis* and a [link](https://example.com).\n\n"
                "- a list item\n- another item with `code`\n\n")
        big.write_text((line * (TEN_MIB // len(line) + 1))[:TEN_MIB])
        app = App(folder, dialogs=[{"dialog": "open", "answer": str(big)}])
        try:
            writer = WriterPage(app)
            writer.click("open")
            writer.wait_until("document.getElementById('filename').textContent === 'big.md'", timeout=120)
            writer.idle(timeout=120)
            app.driver.set_script_timeout(600)
            writer.element("editor").click()
            first = app.driver.execute_async_script(WRITER_CHECKPOINT)
            checkpoints = sorted(app.driver.execute_async_script(WRITER_CHECKPOINT) for _ in range(9))
            print(f"Writer draft checkpoint, 10 MiB document: first after opening {first:.1f} ms, "
                  f"after a keystroke {checkpoints[4]:.1f} ms (median of 9; goal <= 100 ms)", flush=True)
            ours = app.driver.execute_async_script(TYPING, "#editor .cm-content", 9, 10)
            print(f"keystroke in a 10 MiB document, Writer: {ours:.2f} ms (median; goal <= 16 ms)", flush=True)
            app.driver.execute_script("window.__benchText = arguments[0]", big.read_text())
            checkpoint, clone = app.driver.execute_async_script(CHECKPOINT)
            print(f"whole 10 MiB text as one record: {checkpoint:.1f} ms, structuredClone peer {clone:.1f} ms "
                  f"(median of 9)", flush=True)
            # A 10 MiB textarea is slow to edit; three single keystrokes are enough to compare.
            app.driver.execute_async_script(PEER_TEXTAREA, TEN_MIB)
            peer = app.driver.execute_async_script(TYPING, "#bench-peer", 3, 1)
            print(f"same keystroke, textarea peer: {peer:.2f} ms (peer / Writer {peer / max(ours, 0.01):.1f}x)", flush=True)
        finally:
            app.quit()


if __name__ == "__main__":
    main()
