"""The close button with and without unsaved text."""

import time

import xwindow


def request_close():
    screen, window = xwindow.find_window()
    xwindow.request_close(screen, window)


def test_close_without_unsaved_text_ends_the_app(start_writer):
    app, _ = start_writer()
    request_close()
    assert app.exit_status() == 0


def test_close_with_unsaved_text_cancel_keeps_the_window_and_text(start_writer):
    app, writer = start_writer()
    writer.type_at_end("keep me")
    writer.wait_status("Unsaved changes")
    request_close()
    writer.answer_unsaved("cancel")
    writer.idle()
    time.sleep(0.5)
    assert not app.status_file.exists()
    assert writer.editor_text().endswith("keep me")
    assert xwindow.find_window(timeout=1)


def test_close_with_unsaved_text_discard_ends_and_removes_the_draft(start_writer):
    app, writer = start_writer()
    writer.type_at_end("throw away")
    deadline = time.monotonic() + 10
    while not writer.drafts() and time.monotonic() < deadline:
        time.sleep(0.1)
    assert writer.drafts()
    request_close()
    writer.answer_unsaved("discard", ends_app=True)
    assert app.exit_status() == 0
    app.quit()
    app.status_file.unlink()

    _, writer = start_writer()
    assert writer.drafts() == []
    assert not writer.visible("recovery")


def test_close_with_save_writes_the_file_then_ends(start_writer, tmp_path):
    target = tmp_path / "closing.md"
    app, writer = start_writer(dialogs=[{"dialog": "save", "answer": str(target)}])
    writer.type_at_end("saved at close")
    writer.wait_status("Unsaved changes")
    request_close()
    writer.answer_unsaved("save", ends_app=True)
    assert app.exit_status() == 0
    assert target.read_text().endswith("saved at close")
