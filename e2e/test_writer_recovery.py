"""Draft checkpoints survive a crash and are offered at the next start."""

import re
import time

from conftest import kill_app


def _poll_drafts(writer, text_end, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        records = writer.drafts() or []
        if any(record["text"].endswith(text_end) for record in records):
            return records
        time.sleep(0.1)
    raise TimeoutError("no draft checkpoint was written")


def test_a_killed_app_offers_its_draft_and_restores_it(start_writer, tmp_path):
    notes = tmp_path / "notes.md"
    notes.write_text("# Notes\n")
    first, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(notes)}])
    writer.click("open")
    writer.wait_status("Saved on your device")
    writer.type_at_end("typed before the crash")
    records = _poll_drafts(writer, "typed before the crash")
    assert [record["name"] for record in records] == ["notes.md"]

    kill_app(first)
    first.quit()
    first.status_file.unlink(missing_ok=True)

    second, writer = start_writer()
    writer.wait_until("!document.getElementById('recovery').hidden")
    details = writer.text_of("recovery-details")
    assert re.fullmatch(r"notes\.md · .*\d.*", details), details

    writer.click("recover-draft")
    writer.wait_until("document.getElementById('filename').textContent === 'notes-recovered.md'")
    writer.idle()
    assert writer.editor_text() == "# Notes\ntyped before the crash"
    writer.wait_status("Unsaved changes")
    assert not writer.visible("recovery")
    # The old record gave way to this window's own copy of the text.
    records = writer.drafts()
    assert len(records) == 1 and records[0]["name"] == "notes-recovered.md"
    assert records[0]["text"] == "# Notes\ntyped before the crash"


def test_later_hides_the_offer_and_keeps_the_record(start_writer):
    first, writer = start_writer()
    writer.type_at_end("x")
    _poll_drafts(writer, "x")
    kill_app(first)
    first.quit()
    first.status_file.unlink(missing_ok=True)

    _, writer = start_writer()
    writer.wait_until("!document.getElementById('recovery').hidden")
    writer.click("recovery-later")
    assert not writer.visible("recovery")
    assert len(writer.drafts()) == 1


def test_undo_back_to_the_saved_text_removes_the_draft(start_writer):
    _, writer = start_writer()
    writer.type_at_end("z")
    _poll_drafts(writer, "z")
    writer.shortcut("z")
    writer.wait_status("Unsaved draft")
    deadline = time.monotonic() + 10
    while writer.drafts() and time.monotonic() < deadline:
        time.sleep(0.1)
    assert writer.drafts() == []
