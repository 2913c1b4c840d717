"""The command channel as the page sees it."""


def test_unknown_and_case_changed_names_are_not_found(app):
    assert app.invoke("no_such_command") == {"error": "Command no_such_command not found."}
    assert app.invoke("Close_App") == {"error": "Command Close_App not found."}


def test_arguments_are_checked_before_a_command_runs(start_app, tmp_path):
    # The save dialog answers `target`, so a refused call that ran anyway would write it.
    target = tmp_path / "probe.md"
    app = start_app(dialogs=[{"dialog": "save", "answer": str(target)}])
    app_answer = app.invoke("save_document", {"text": "x", "save_as": True})
    assert app_answer == {"error": 'Command save_document is missing the argument "saveAs".'}
    assert app.invoke("save_document", {"text": 5, "saveAs": False}) == {
        "error": 'Argument "text" of command save_document must be a string.'}
    assert app.invoke("publisher_request", {"request": "capabilities"}) == {
        "error": 'Argument "request" of command publisher_request must be an object.'}
    assert not target.exists()
    # The probe is live: the same dialog answer lets a well-formed call write the file.
    assert app.invoke("save_document", {"text": "written", "saveAs": True})["ok"]["name"] == "probe.md"
    assert target.read_text() == "written"


def test_quick_and_blocking_commands_answer(app):
    assert app.invoke("new_document") == {"ok": None}
    assert app.invoke("document_changed") == {"ok": False}


def test_large_byte_arrays_travel_out_of_band_once(app):
    result = app.driver.execute_async_script("""const done = arguments[0];
    (async () => {
      const bytes = new Uint8Array(3 << 20);
      for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31) & 255;
      const token = await (await fetch('/.bytes/', { method: 'POST', body: bytes })).text();
      const back = new Uint8Array(await (await fetch('/.bytes/' + token)).arrayBuffer());
      const same = back.length === bytes.length && back.every((b, i) => b === bytes[i]);
      const again = await fetch('/.bytes/' + token).then((r) => r.ok, () => false);
      done({ same, again });
    })();""")
    assert result == {"same": True, "again": False}
