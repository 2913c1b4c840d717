"""The Publisher workspace in the real window: refreshing a full history, the preflight on a
keystroke of a 256 KiB article, and generating a 256 KiB platform version.

    tools/with-display.sh python3 bench/publisher/workspace_bench.py [build/host/quorvello] [build/bench/publisher/publisher_list_bench]

Refresh: the history holds 100 jobs of 256 KiB (about 25 MiB). One turn times the engine's own
`list` on that file (`publisher_list_bench --data-dir`, the median of its runs), then the
page's "Refresh history" from the click until the redrawn list is laid out; the turns
alternate, so both meet the same load. Goal: the page at most 2x the engine.

Preflight: a 256 KiB article with the seven assisted cards and three automatic ones checked;
one character is added to the field (its own relayout is left out of the time) and the
field's input event, the page update with the preflight, runs to the end of a forced layout. Goal: median at most 16 ms.

Platform version: "Generate version" of the LinkedIn card (the host's plain-text walk) and of
the Medium card (Markdown kept), each from the click until the version, its checks and the
status line are in the page. Goal: median at most 30 ms. The page asks for the plain text ahead
once the article has been still for 400 ms, so LinkedIn is also timed with an edit of the
article at once before each click, which waits for the walk.
"""

import os
import re
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "e2e"))
BINARY = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build/host/quorvello"))
LIST_BENCH = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                             str(ROOT / "build/bench/publisher/publisher_list_bench"))
os.environ["QUORVELLO_BINARY"] = BINARY

from conftest import App  # noqa: E402
from publisher_support import article_of_size, simulated_delivery, write_history  # noqa: E402

TURNS = 5
SAMPLES = 15

REFRESH = """const done = arguments[0];
const button = document.getElementById('publish-refresh');
const started = performance.now();
button.click();
const wait = () => {
  if (button.disabled) { setTimeout(wait, 1); return; }
  document.body.offsetHeight;
  requestAnimationFrame(() => done(performance.now() - started));
};
wait();"""

KEYSTROKES = """const [samples, done] = arguments;
const field = document.getElementById('publish-markdown');
const times = [];
for (let i = 0; i < samples; i += 1) {
  // The field's own relayout of its 256 KiB is the browser's, not the page's: done first.
  field.value += 'x';
  document.body.offsetHeight;
  const started = performance.now();
  field.dispatchEvent(new Event('input', { bubbles: true }));
  document.body.offsetHeight;
  times.push(performance.now() - started);
}
done(times);"""

GENERATE = """const [key, samples, edit, done] = arguments;
const panel = document.getElementById(`publish-${key}-assisted`);
const button = panel.querySelector('.publish-generate');
const status = panel.querySelector('.publish-version-status');
const times = [];
const field = document.getElementById('publish-markdown');
const once = () => {
  status.textContent = '';
  if (edit) {
    // An edit at once before the click: the plain text asked ahead is for the older article.
    field.value = field.value.slice(0, -1) + (times.length % 2 ? 'x' : 'y');
    field.dispatchEvent(new Event('input', { bubbles: true }));
    // The field's own relayout of its 256 KiB is not the version's.
    document.body.offsetHeight;
  }
  const started = performance.now();
  button.click();
  const wait = () => {
    if (status.textContent === '' || button.disabled) { setTimeout(wait, 0); return; }
    document.body.offsetHeight;
    times.push(performance.now() - started);
    if (times.length < samples) { setTimeout(once, 20); } else { done(times); }
  };
  wait();
};
once();"""


def engine_list_ms(data_dir):
    output = subprocess.run([LIST_BENCH, "--data-dir", str(data_dir)], check=True, capture_output=True,
                            text=True).stdout
    return float(re.search(r"median ([0-9.]+) ms wall", output).group(1))


def main():
    folder = Path(tempfile.mkdtemp(prefix="quorvello-workspace-bench-"))
    data_dir = folder / "publisher-data"
    article = article_of_size(262_000)
    write_history(data_dir, [(f"job-{n}", f"Article {n}", article, [simulated_delivery()]) for n in range(100)])
    os.environ["QUORVELLO_PUBLISHER_DATA_DIR"] = str(data_dir)
    app = App(folder)
    driver = app.driver
    driver.set_script_timeout(120)
    try:
        driver.find_element("id", "workspace-publisher").click()
        driver.execute_script("return 0")
        while not driver.execute_script(
                "return document.querySelectorAll('article.publish-job').length === 100 && "
                "!document.getElementById('publish-refresh').disabled"):
            pass
        engine, page = [], []
        for _ in range(TURNS):
            engine.append(engine_list_ms(data_dir))
            page.append(driver.execute_async_script(REFRESH))
        print(f"history: 100 jobs, {(data_dir / 'jobs.json').stat().st_size / 1048576:.1f} MiB")
        print(f"engine list: median {statistics.median(engine):.1f} ms; page refresh: median "
              f"{statistics.median(page):.1f} ms; ratio {statistics.median(page) / statistics.median(engine):.2f} "
              f"(goal <= 2) over {TURNS} turns")

        driver.execute_script("""
          const set = (id, value) => { const f = document.getElementById(id); f.value = value;
            f.dispatchEvent(new Event('input', { bubbles: true })); };
          set('publish-title', 'Bench article');
          set('publish-markdown', arguments[0]);
          for (const key of ['zhihu', 'linkedin', 'medium', 'x', 'facebook', 'instagram', 'youtube']) {
            const box = document.getElementById('publish-' + key); box.checked = true;
            box.dispatchEvent(new Event('change', { bubbles: true }));
            const mode = document.getElementById('publish-' + key + '-mode'); mode.value = 'assisted';
            mode.dispatchEvent(new Event('change', { bubbles: true }));
          }
          for (const key of ['wordpress', 'ghost', 'devto']) {
            const box = document.getElementById('publish-' + key); box.checked = true;
            box.dispatchEvent(new Event('change', { bubbles: true }));
          }""", article)
        keystrokes = driver.execute_async_script(KEYSTROKES, SAMPLES)
        print(f"preflight keystroke, {len(article.encode()) // 1024} KiB article, 10 destinations: median "
              f"{statistics.median(keystrokes):.2f} ms, max {max(keystrokes):.2f} ms (goal <= 16 ms)")
        driver.execute_script("document.getElementById('publish-markdown').value = arguments[0];"
                              "document.getElementById('publish-markdown').dispatchEvent(new Event('input'));",
                              article)
        for key in ("linkedin", "medium"):
            times = driver.execute_async_script(GENERATE, key, SAMPLES, False)
            print(f"generate version ({key}, 256 KiB): median {statistics.median(times):.1f} ms, "
                  f"max {max(times):.1f} ms (goal <= 30 ms)")
        # LinkedIn's plain text is asked for ahead once the article is still; a click at once
        # after an edit waits for the host's walk instead.
        times = driver.execute_async_script(GENERATE, "linkedin", SAMPLES, True)
        print(f"generate version (linkedin, 256 KiB) at once after an edit: median "
              f"{statistics.median(times):.1f} ms, max {max(times):.1f} ms")
    finally:
        app.quit()


if __name__ == "__main__":
    main()
