"""The command channel as the page sees it."""


def test_unknown_and_case_changed_names_are_not_found(app):
    assert app.invoke("no_such_command") == {"error": "Command no_such_command not found."}
    assert app.invoke("Close_App") == {"error": "Command Close_App not found."}


def test_arguments_are_checked_before_a_command_runs(app, tmp_path):
    target = tmp_path / "never.md"
    app_answer = app.invoke("save_document", {"text": "x", "save_as": True})
    assert app_answer == {"error": 'Command save_document is missing the argument "saveAs".'}
    assert app.invoke("save_document", {"text": 5, "saveAs": False}) == {
        "error": 'Argument "text" of command save_document must be a string.'}
    assert not target.exists()


def test_quick_and_blocking_commands_answer(app):
    assert app.invoke("new_document") == {"ok": None}
    assert app.invoke("document_changed") == {"ok": False}
