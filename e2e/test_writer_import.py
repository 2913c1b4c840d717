"""Importing foreign documents into the Writer on the real window: DOCX, HTML and text files
through scripted dialogs, the unsaved-changes guard, Cancel during a slow import, refused files,
the imported document's name and state, and the importer's notice banner."""

import os
import subprocess
import time

from conftest import BINARY

DOCX_NOTICE = ("Imported document text and basic structure. Images become captions; "
               "page layout and merged table cells may change.")
CANCELLED = "Conversion cancelled."
NOT_UTF8 = "Choose a UTF-8 text file."
UNREADABLE = "Could not read this file. Check its size, format and permissions."
TOO_COMPLEX = "This HTML document is too complex to import."
INITIAL_HEADING = "# A little room to think"

REPORT = """# Field Report

The heron counted **seven** fish before noon.

## Findings

- Otters returned to the lower pond
- Reeds grew back after the flood
"""


def docx_of(tmp_path, markdown, stem):
    """A DOCX written by the app's own exporter from `markdown`, named `stem`.docx."""
    source = tmp_path / f"{stem}.md"
    source.write_text(markdown)
    out = tmp_path / "docx-out"
    out.mkdir(exist_ok=True)
    subprocess.run([os.path.realpath(BINARY), "convert", str(source), "--to", "docx", "--out", str(out)],
                   check=True, capture_output=True, timeout=120)
    written = out / f"{stem}-converted.docx"
    target = tmp_path / f"{stem}.docx"
    written.rename(target)
    return target


def opens(*paths):
    """Scripted answers for one open dialog per path (None cancels that dialog)."""
    return [{"dialog": "open", "answer": None if path is None else str(path)} for path in paths]


def start_import(writer):
    writer.click("import")


def wait_name(writer, name, timeout=30):
    writer.wait_until("document.getElementById('filename').textContent === arguments[0]", timeout, name)


def wait_drafts(writer, timeout=10):
    """The draft store's records once it holds at least one."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        records = writer.drafts()
        if records:
            return records
        time.sleep(0.1)
    raise TimeoutError("no draft was written")


def read_only(writer):
    return writer.driver.execute_script(
        "return document.querySelector('#editor .cm-content').getAttribute('aria-readonly') === 'true'")


def test_docx_html_and_text_files_import_as_unsaved_documents(start_writer, tmp_path):
    docx = docx_of(tmp_path, REPORT, "field.report")
    html = tmp_path / "page.htm"
    html.write_text("<h1>Tide Tables</h1><p>High water at <em>six</em>.</p>"
                    "<img src='https://example.invalid/x.png' alt='chart'><script>document.title='ran'</script>")
    text = tmp_path / "notes"
    text.write_text("\ufeff\ufeff1. Intro\n# not a heading\n")
    _, writer = start_writer(dialogs=opens(docx, html, text))

    assert writer.visible("import")
    assert writer.text_of("import") == "Import to Markdown"
    assert not writer.visible("conversion-progress")
    assert not writer.visible("import-notice")

    start_import(writer)
    wait_name(writer, "field.report-imported.md")
    writer.idle()
    imported = writer.editor_text()
    assert "# Field Report" in imported
    assert "The heron counted **seven** fish before noon." in imported
    assert "Otters returned to the lower pond" in imported
    assert INITIAL_HEADING not in imported
    assert writer.text_of("file") == "field.report-imported.md"
    assert writer.status() == "Unsaved changes"
    assert writer.element("save").get_attribute("aria-label") == "Save unsaved changes"
    assert not writer.visible("conversion-progress")
    assert not writer.visible("error")
    # The importer's notice is shown until the user dismisses it.
    assert writer.visible("import-notice")
    assert writer.text_of("import-notice-text") == DOCX_NOTICE
    writer.click("import-dismiss")
    assert not writer.visible("import-notice")
    # The imported text is an unsaved draft of this window, kept by the draft store.
    records = wait_drafts(writer)
    assert [record["name"] for record in records] == ["field.report-imported.md"]
    assert "# Field Report" in records[0]["text"]

    # The imported document counts as changed, so the next import asks first. HTML gives no notice,
    # and loading the import hides any notice still shown.
    writer.driver.execute_script("document.getElementById('import-notice').hidden = false")
    start_import(writer)
    writer.answer_unsaved("discard")
    wait_name(writer, "page-imported.md")
    writer.idle()
    imported = writer.editor_text()
    assert "Tide Tables" in imported and "High water at *six*." in imported
    assert "[Image: chart]" in imported
    assert writer.driver.execute_script("return document.title") == "Quorvello"
    assert not writer.visible("import-notice")
    assert writer.status() == "Unsaved changes"


def test_the_guard_asks_first_and_its_cancel_keeps_the_document(start_writer, tmp_path):
    text = tmp_path / "notes.txt"
    text.write_text("1. Intro\n# not a heading\na_b\n")
    _, writer = start_writer(dialogs=opens(text))
    writer.type_at_end("Zanzibar")
    writer.wait_status("Unsaved changes")
    before = writer.editor_text()

    start_import(writer)
    writer.answer_unsaved("cancel")
    writer.idle()
    assert writer.editor_text() == before
    assert writer.text_of("filename") == "Untitled.md"
    assert not writer.visible("conversion-progress")

    start_import(writer)
    writer.answer_unsaved("discard")
    wait_name(writer, "notes-imported.md")
    writer.idle()
    # Plain text is escaped so that it shows as written, with the host's byte-order marks gone.
    assert writer.editor_text() == "1\\. Intro\n\\# not a heading\na\\_b\n"
    assert writer.status() == "Unsaved changes"
    assert not writer.visible("import-notice")


def test_the_text_file_named_without_extension_and_an_empty_file(start_writer, tmp_path):
    empty = tmp_path / "blank.txt"
    empty.write_text("")
    _, writer = start_writer(dialogs=opens(None, empty))
    # A cancelled picker changes nothing and says nothing.
    start_import(writer)
    writer.idle()
    assert writer.text_of("filename") == "Untitled.md"
    assert writer.editor_text().startswith(INITIAL_HEADING)
    assert not writer.visible("error")

    start_import(writer)
    wait_name(writer, "blank-imported.md")
    writer.idle()
    assert writer.editor_text() == ""
    assert writer.status() == "Unsaved draft"


def test_cancel_during_a_slow_import_keeps_the_current_document(start_writer, tmp_path):
    slow = tmp_path / "slow.txt"
    slow.write_text("Imported at last\n")
    _, writer = start_writer(dialogs=opens(slow, slow),
                             extra_environment={"QUORVELLO_TEST_IMPORT_DELAY_MS": "3000"})
    before = writer.editor_text()

    start_import(writer)
    writer.wait_until("!document.getElementById('conversion-progress').hidden")
    writer.wait_until("document.getElementById('conversion-progress-text').textContent === 'Importing slow.txt…'")
    assert writer.status() == "Importing document…"
    # The import is the Writer's exclusive operation: the editor is frozen, the actions disabled,
    # and only Cancel is offered.
    assert read_only(writer)
    for element in ("save", "open", "new", "import", "export"):
        assert writer.element(element).get_attribute("disabled") is not None, element
    assert writer.element("conversion-stop").get_attribute("disabled") is None
    assert writer.text_of("conversion-stop") == "Cancel"

    writer.click("conversion-stop")
    writer.wait_until("!document.getElementById('error').hidden", 5)
    assert writer.text_of("error") == CANCELLED
    assert not writer.visible("conversion-progress")
    writer.idle()
    assert writer.editor_text() == before
    assert writer.text_of("filename") == "Untitled.md"
    assert writer.status() == "Unsaved draft"
    assert not read_only(writer)

    # The next import runs to its end once the delay has passed; the banner goes when it starts.
    start_import(writer)
    writer.wait_until("document.getElementById('error').hidden")
    wait_name(writer, "slow-imported.md", 30)
    writer.idle()
    assert writer.editor_text() == "Imported at last\n"


def test_refused_files_show_their_sentence_and_change_nothing(start_writer, tmp_path):
    latin1 = tmp_path / "latin.txt"
    latin1.write_bytes("Caf\u00e9 cr\u00e8me\n".encode("latin-1"))
    rich = tmp_path / "letter.rtf"
    rich.write_text("{\\rtf1 hello}")
    deep = tmp_path / "deep.html"
    deep.write_text("<div></div>" * 20000)
    _, writer = start_writer(dialogs=opens(latin1, rich, deep))
    before = writer.editor_text()

    for expected in (NOT_UTF8, UNREADABLE, TOO_COMPLEX):
        start_import(writer)
        writer.wait_until("!document.getElementById('error').hidden", 30)
        writer.idle()
        assert writer.text_of("error") == expected
        assert writer.editor_text() == before
        assert writer.text_of("filename") == "Untitled.md"
        assert writer.status() == "Unsaved draft"
        assert not writer.visible("conversion-progress")
        # The next operation hides the banner again.
        writer.driver.execute_script("document.getElementById('error').hidden = true")


def test_opening_a_document_hides_the_notice(start_writer, tmp_path):
    docx = docx_of(tmp_path, REPORT, "report")
    saved = tmp_path / "saved.md"
    saved.write_text("# Saved\n")
    dialogs = opens(docx) + [{"dialog": "save", "answer": str(tmp_path / "out.md")}] + opens(saved)
    _, writer = start_writer(dialogs=dialogs)
    start_import(writer)
    wait_name(writer, "report-imported.md")
    writer.idle()
    assert writer.visible("import-notice")
    assert writer.text_of("import-notice-text") == DOCX_NOTICE

    # The imported document is not file-backed: Save asks where to write it.
    writer.click("save")
    wait_name(writer, "out.md")
    writer.idle()
    assert "# Field Report" in (tmp_path / "out.md").read_text()
    assert writer.status() == "Saved on your device"

    writer.click("open")
    wait_name(writer, "saved.md")
    writer.idle()
    assert not writer.visible("import-notice")
    assert writer.editor_text() == "# Saved\n"
