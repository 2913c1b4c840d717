"""The Writer's document session on the real window: New, Open, Save, Save as, Reload,
status texts, the unsaved-changes dialog and the error banner."""

import pytest

INITIAL_FIRST_LINE = "# A little room to think"


def test_start_shows_the_welcome_draft(start_writer):
    _, writer = start_writer()
    assert writer.status() == "Unsaved draft"
    assert writer.text_of("filename") == "Untitled.md"
    assert writer.text_of("file") == "Untitled.md"
    assert writer.editor_text().startswith(INITIAL_FIRST_LINE)
    assert writer.element("save").get_attribute("aria-label") == "Save document"
    assert writer.element("open").get_attribute("aria-keyshortcuts") == "Control+o"
    assert "Ctrl O" in writer.text_of("open")


def test_save_then_save_as_write_files_and_set_the_status(start_writer, tmp_path):
    first = tmp_path / "first.md"
    second = tmp_path / "second.md"
    _, writer = start_writer(dialogs=[{"dialog": "save", "answer": str(first)},
                                      {"dialog": "save", "answer": str(second)}])
    writer.type_at_end("more")
    writer.wait_status("Unsaved changes")
    assert writer.element("save").get_attribute("aria-label") == "Save unsaved changes"

    writer.shortcut("s")
    writer.wait_status("Saved on your device")
    assert first.read_text().endswith("device\nmore")
    assert writer.text_of("filename") == "first.md"
    assert writer.text_of("file") == "first.md"

    writer.click("save-as")
    writer.wait_until("document.getElementById('filename').textContent === 'second.md'")
    writer.wait_status("Saved on your device")
    assert second.read_text() == first.read_text()


def test_open_loads_the_file_and_new_starts_an_empty_draft(start_writer, tmp_path):
    document = tmp_path / "plain.txt"
    document.write_text("line one\nline two\n")
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)}])
    writer.click("open")
    writer.wait_until("document.getElementById('filename').textContent === 'plain.txt'")
    assert writer.status() == "Saved on your device"
    assert writer.text_of("kind") == "Plain text"
    assert writer.editor_text() == "line one\nline two\n"

    writer.click("new")
    writer.wait_until("document.getElementById('filename').textContent === 'Untitled.md'")
    assert writer.status() == "Unsaved draft"
    assert writer.editor_text() == ""
    assert writer.text_of("kind") == "Markdown"


def test_cancelled_dialogs_change_nothing(start_writer):
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": None},
                                      {"dialog": "save", "answer": None}])
    writer.click("open")
    writer.idle()
    writer.click("save")
    writer.idle()
    assert writer.status() == "Unsaved draft"
    assert writer.text_of("filename") == "Untitled.md"
    assert not writer.visible("error")


@pytest.mark.parametrize("answer", ["cancel", "discard", "save"])
def test_unsaved_changes_dialog_answers(start_writer, tmp_path, answer):
    target = tmp_path / "kept.md"
    _, writer = start_writer(dialogs=[{"dialog": "save", "answer": str(target)}])
    writer.type_at_end("typed")
    writer.wait_status("Unsaved changes")
    writer.click("new")
    writer.answer_unsaved(answer)
    writer.idle()
    if answer == "cancel":
        assert writer.editor_text().endswith("typed")
        assert writer.status() == "Unsaved changes"
        assert not target.exists()
    elif answer == "discard":
        assert writer.editor_text() == ""
        assert writer.status() == "Unsaved draft"
        assert not target.exists()
    else:
        assert target.read_text().endswith("typed")
        assert writer.editor_text() == ""
        assert writer.text_of("filename") == "Untitled.md"


def test_cancelling_the_save_inside_the_dialog_stops_the_action(start_writer):
    _, writer = start_writer(dialogs=[{"dialog": "save", "answer": None}])
    writer.type_at_end("typed")
    writer.wait_status("Unsaved changes")
    writer.click("new")
    writer.answer_unsaved("save")
    writer.idle()
    assert writer.editor_text().endswith("typed")
    assert writer.status() == "Unsaved changes"


def test_external_change_banner_reload_and_refused_save(start_writer, tmp_path):
    document = tmp_path / "shared.md"
    document.write_text("first version\n")
    copy = tmp_path / "copy.md"
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)},
                                      {"dialog": "save", "answer": str(copy)}])
    writer.click("open")
    writer.wait_status("Saved on your device")
    assert not writer.visible("external")

    document.write_text("changed by another program\n")
    writer.wait_until("!document.getElementById('external').hidden", timeout=10)

    # Saving over the other program's text is refused; the editor keeps the user's text.
    writer.type_at_end("mine")
    writer.shortcut("s")
    writer.wait_until("!document.getElementById('error').hidden")
    assert writer.text_of("error") == "The file changed outside Quorvello. Use Save as to keep your draft."
    assert writer.editor_text() == "first version\nmine"
    assert document.read_text() == "changed by another program\n"

    # "Save draft as" keeps the draft as a separate copy.
    writer.click("recover-save")
    writer.wait_until("document.getElementById('filename').textContent === 'copy.md'")
    assert copy.read_text() == "first version\nmine"
    assert not writer.visible("error")


def test_reload_from_the_banner_takes_the_new_text(start_writer, tmp_path):
    document = tmp_path / "shared.md"
    document.write_text("first version\n")
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)}])
    writer.click("open")
    writer.wait_status("Saved on your device")
    document.write_text("second version\n")
    writer.wait_until("!document.getElementById('external').hidden", timeout=10)
    writer.click("reload")
    writer.wait_until("document.getElementById('external').hidden")
    writer.idle()
    assert writer.editor_text() == "second version\n"
    # The reload stored the caret of the replaced text and puts it back.
    assert writer.status() == "Resumed at line 1."
    writer.type_at_end("x")
    writer.wait_status("Unsaved changes")


def test_reload_of_an_untitled_draft_shows_the_host_message(start_writer):
    app, writer = start_writer()
    # The banner's button is hidden for drafts; the runner still reports the host's refusal.
    writer.driver.execute_script("document.getElementById('reload').click()")
    writer.wait_until("!document.getElementById('error').hidden")
    assert writer.text_of("error") == "Save this draft before reloading from disk."
    assert writer.editor_text().startswith(INITIAL_FIRST_LINE)


def test_busy_save_freezes_the_editor_and_disables_the_buttons(start_writer, tmp_path):
    app, writer = start_writer(dialogs=[{"dialog": "save", "answer": str(tmp_path / "slow.md")}])
    # Hold the host's answer to watch the page while the save runs.
    writer.driver.execute_script("""
        const bridge = window.__quorvello;
        const real = bridge.invoke;
        window.__release = null;
        bridge.invoke = (command, args) => command !== 'save_document' ? real(command, args)
          : new Promise((resolve) => { window.__release = () => resolve(real(command, args)); });""")
    writer.click("save")
    writer.wait_until("window.__release !== null")
    assert writer.driver.execute_script(
        "return ['save', 'save-as', 'find', 'new', 'open'].every((id) => document.getElementById(id).disabled)")
    assert writer.driver.execute_script(
        "return document.querySelector('#editor .cm-content').getAttribute('contenteditable') === 'false' "
        "|| document.querySelector('#editor .cm-content').getAttribute('aria-readonly') === 'true'")
    writer.driver.execute_script("window.__release()")
    writer.wait_status("Saved on your device")
    assert not writer.element("save").get_attribute("disabled")


def test_keyboard_find_opens_the_search_panel(start_writer):
    _, writer = start_writer()
    writer.shortcut("f")
    writer.wait_until("document.querySelector('#editor .cm-search') !== null")
