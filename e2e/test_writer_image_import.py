"""Importing pictures of text into the Writer in the real window: the words recognised by the OCR
worker, Cancel during recognition (the worker process is gone at once and the document is
untouched), and a worker that crashes (the window lives on and says so)."""

import os
import subprocess
import time

import cairo

CANCELLED = "Conversion cancelled."
CRASHED = "Conversion failed. Try another document."
LINES = ["Quarterly harvest notes", "The orchard gave seven crates of pears", "before the first frost arrived"]


def page_png(path, lines, width=1200, height=800, repeat=1):
    """Black text on white, drawn large enough for recognition; `repeat` fills a page to slow it."""
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    context = cairo.Context(surface)
    context.set_source_rgb(1, 1, 1)
    context.paint()
    context.set_source_rgb(0, 0, 0)
    context.select_font_face("DejaVu Sans")
    context.set_font_size(36 if repeat == 1 else 22)
    step = 60 if repeat == 1 else 30
    y = 80
    for _ in range(repeat):
        for line in lines:
            context.move_to(60, y)
            context.show_text(line)
            y += step
    surface.write_to_png(str(path))
    return path


def opens(*paths):
    return [{"dialog": "open", "answer": str(path)} for path in paths]


def workers():
    """Process ids of the OCR workers of the app under test (the program beside its binary), so
    that apps of other builds running on the same machine do not count."""
    program = os.path.join(os.path.dirname(os.environ["QUORVELLO_BINARY"]), "quorvello-ocr-worker")
    found = subprocess.run(["pgrep", "-f", program], capture_output=True, text=True).stdout.split()
    return {int(pid) for pid in found}


def test_a_picture_of_text_imports_as_its_words(start_writer, tmp_path):
    picture = page_png(tmp_path / "harvest.png", LINES)
    _, writer = start_writer(dialogs=opens(picture))
    writer.click("import")
    writer.wait_until("document.getElementById('filename').textContent === 'harvest-imported.md'", 120)
    writer.idle()
    text = writer.editor_text()
    for line in LINES:
        assert line in text, text
    assert writer.status() == "Unsaved changes"


def test_cancel_during_recognition_ends_the_worker_and_keeps_the_document(start_writer, tmp_path):
    before = workers()
    picture = page_png(tmp_path / "long.png", LINES, width=2000, height=1500, repeat=15)
    _, writer = start_writer(dialogs=opens(picture))
    writer.type_at_end("Kept draft")
    writer.wait_status("Unsaved changes")
    original = writer.editor_text()
    writer.click("import")
    # Going on past the guard does not replace the draft: only a finished import does.
    writer.answer_unsaved("discard")
    writer.wait_until("document.getElementById('conversion-progress-text').textContent.startsWith('Recognizing text')",
                      120)
    assert workers() - before, "no OCR worker is running during recognition"
    writer.click("conversion-stop")
    writer.wait_until("!document.getElementById('error').hidden", 10)
    assert writer.text_of("error") == CANCELLED
    deadline = time.monotonic() + 2
    while workers() - before and time.monotonic() < deadline:
        time.sleep(0.05)
    assert not workers() - before, "the OCR worker outlived its Cancel"
    assert writer.editor_text() == original
    assert writer.text_of("filename") == "Untitled.md"


def test_a_crashing_worker_fails_the_import_and_the_window_lives_on(start_writer, tmp_path):
    picture = page_png(tmp_path / "harvest.png", LINES)
    app, writer = start_writer(dialogs=opens(picture), extra_environment={"QUORVELLO_TEST_OCR_CRASH": "1"})
    writer.click("import")
    writer.wait_until("!document.getElementById('error').hidden", 60)
    assert writer.text_of("error") == CRASHED
    assert writer.text_of("filename") == "Untitled.md"
    # The window still answers.
    assert app.invoke("document_changed") == {"ok": False}
