"""Large drafts are stored in parts: they survive a crash whole, and the store keeps no part
that no draft uses."""

import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import kill_app

# Every record of the draft store as stored, with parted drafts put together independently of
# the app's own code: {drafts: {id: {name, text}}, parts: [part keys]}.
RAW_DRAFTS = """const done = arguments[0];
const open = indexedDB.open('quorvello-recovery-v1', 1);
open.onupgradeneeded = () => open.result.createObjectStore('drafts', { keyPath: 'id' });
open.onsuccess = () => {
  const request = open.result.transaction('drafts').objectStore('drafts').getAll();
  request.onsuccess = () => {
    const parts = new Map(request.result.filter((r) => typeof r.part === 'string').map((r) => [r.id, r.part]));
    const drafts = {};
    for (const record of request.result) {
      if (typeof record.part === 'string') continue;
      const text = Array.isArray(record.parts) ? record.parts.map((key) => parts.get(key) ?? '\\u0000missing').join('') : record.text;
      drafts[record.id] = { name: record.name, text, parted: Array.isArray(record.parts), used: record.parts ?? [] };
    }
    done({ drafts, parts: [...parts.keys()] });
    open.result.close();
  };
};"""


def raw_drafts(writer):
    return writer.driver.execute_async_script(RAW_DRAFTS)


def wait_for_draft_text(writer, expected, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        raw = raw_drafts(writer)
        if any(draft["text"] == expected for draft in raw["drafts"].values()):
            return raw
        time.sleep(0.2)
    raise TimeoutError("the expected draft text was not stored")


def big_text():
    # About 1.2 MiB of distinct lines: several parts, none alike.
    return "".join(f"Line {number}: a sentence of an ordinary paragraph.\n" for number in range(24000))


def content(writer):
    return writer.driver.find_element(By.CSS_SELECTOR, "#editor .cm-content")


def test_a_large_draft_survives_a_crash_whole(start_writer, tmp_path):
    document = tmp_path / "big.md"
    original = big_text()
    document.write_text(original)
    first, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)}])
    writer.click("open")
    writer.wait_status("Saved on your device")
    writer.idle()
    writer.type_at_end("tail words")
    raw = wait_for_draft_text(writer, original + "tail words")
    (draft,) = raw["drafts"].values()
    assert draft["parted"] and draft["name"] == "big.md"
    content(writer).send_keys(Keys.CONTROL, Keys.HOME)
    content(writer).send_keys("head words ")
    expected = "head words " + original + "tail words"
    raw = wait_for_draft_text(writer, expected)
    # Parts no longer used are gone in the same step.
    (draft,) = raw["drafts"].values()
    assert sorted(draft["used"]) == sorted(raw["parts"])

    kill_app(first)
    first.quit()
    first.status_file.unlink(missing_ok=True)

    copy = tmp_path / "copy.md"
    _, writer = start_writer(dialogs=[{"dialog": "save", "answer": str(copy)}])
    writer.wait_until("!document.getElementById('recovery').hidden")
    assert writer.text_of("recovery-details").startswith("big.md · ")
    writer.click("recover-draft")
    writer.wait_until("document.getElementById('filename').textContent === 'big-recovered.md'", timeout=30)
    writer.idle(timeout=30)
    writer.wait_status("Unsaved changes")
    # Only this window's copy remains, with exactly the recovered text and no stray parts.
    raw = wait_for_draft_text(writer, expected)
    assert len(raw["drafts"]) == 1
    (draft,) = raw["drafts"].values()
    assert draft["name"] == "big-recovered.md" and sorted(draft["used"]) == sorted(raw["parts"])
    writer.click("save-as")
    writer.wait_status("Saved on your device", timeout=30)
    assert copy.read_text() == expected


def test_a_draft_that_shrinks_goes_back_inline_and_drops_its_parts(start_writer, tmp_path):
    document = tmp_path / "big.md"
    original = big_text()
    document.write_text(original)
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)}])
    writer.click("open")
    writer.wait_status("Saved on your device")
    writer.idle()
    writer.type_at_end("!")
    wait_for_draft_text(writer, original + "!")
    content(writer).send_keys(Keys.CONTROL, "a")
    content(writer).send_keys("short")
    raw = wait_for_draft_text(writer, "short")
    assert raw["parts"] == []
    (draft,) = raw["drafts"].values()
    assert not draft["parted"]
