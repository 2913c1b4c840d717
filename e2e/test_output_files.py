"""Export and conversion output files through the page: the save dialog and write, the output
folder, the source pickers, and opening a finished file or its folder with the desktop's own
programs (a recorder stands in for the default application, a private session bus with a
stand-in file manager for the file manager)."""

import json
import os
import time

from conftest import default_applications


def wait_for(predicate, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


def invoke_with_bytes(app, command, args, byte_key, data):
    """Calls a command whose `byte_key` argument is a Uint8Array made in the page."""
    return app.driver.execute_async_script(
        """const [command, args, key, data, done] = arguments;
           args[key] = new Uint8Array(data);
           window.__quorvello.invoke(command, args)
             .then((ok) => done({ ok: ok === undefined ? null : ok }),
                   (error) => done({ error: String(error) }));""",
        command, args, byte_key, list(data))


def launched_with(record, path):
    """True once the recorder was started with `path`, which GIO hands over as a local path
    or as its file:// address."""
    return record.exists() and record.read_text().strip() in (str(path), path.as_uri())


def exported_pdf(tmp_path):
    path = tmp_path / "out" / "notes-export.pdf"
    path.parent.mkdir(exist_ok=True)
    path.write_bytes(b"%PDF-1.4\n%%EOF\n")
    return path


def test_export_writes_through_the_save_dialog_and_never_replaces(start_app, tmp_path):
    target = tmp_path / "out" / "notes-export.md"
    target.parent.mkdir()
    app = start_app(dialogs=[
        {"dialog": "save", "answer": str(target)},
        {"dialog": "save", "answer": str(target)},
        {"dialog": "save", "answer": str(tmp_path / "out" / "report.PDF")},
    ])
    first = invoke_with_bytes(app, "export_document", {"format": "md", "name": "notes.md"},
                              "bytes", b"# Notes\n")
    assert first == {"ok": str(target)}
    second = invoke_with_bytes(app, "export_document", {"format": "md", "name": "notes.md"},
                               "bytes", b"# Other\n")
    assert second == {"error": "A file with that name already exists. Choose a different filename."}
    assert target.read_bytes() == b"# Notes\n"
    upper = invoke_with_bytes(app, "export_document", {"format": "pdf", "name": "report.md"},
                              "bytes", b"%PDF")
    assert upper == {"error": "Choose a filename ending in .pdf."}
    assert sorted(os.listdir(target.parent)) == ["notes-export.md"]


def test_conversion_outputs_go_to_the_picked_folder(start_app, tmp_path):
    folder = tmp_path / "converted"
    folder.mkdir()
    source = tmp_path / "notes.md"
    source.write_bytes(b"\xef\xbb\xbf\xef\xbb\xbf# Notes\n")
    other = tmp_path / "scan.png"
    other.write_bytes(b"\x89PNG\r\n\x1a\n")
    app = start_app(dialogs=[
        {"dialog": "open-multiple", "answer": [str(source), str(other), str(tmp_path / "gone.pdf")]},
        {"dialog": "open", "answer": str(source)},
        {"dialog": "folder", "answer": str(folder)},
    ])
    picked = app.driver.execute_async_script(
        """const done = arguments[0];
           window.__quorvello.invoke('pick_conversion_sources', {}).then((list) => done(list.map((s) => ({
             name: s.name, kind: s.kind, text: s.text, error: s.error,
             bytes: s.bytes instanceof Uint8Array ? Array.from(s.bytes) : s.bytes }))),
             (e) => done(String(e)));""")
    assert picked == [
        {"name": "notes.md", "kind": "md", "text": "# Notes\n", "error": None, "bytes": None},
        {"name": "scan.png", "kind": "image", "text": None, "error": None,
         "bytes": list(b"\x89PNG\r\n\x1a\n")},
        {"name": "gone.pdf", "kind": "unknown", "text": None, "bytes": None,
         "error": "Could not read this file. Check its size, format and permissions."},
    ]
    assert app.invoke("pick_import_source")["ok"]["text"] == "# Notes\n"
    no_folder = invoke_with_bytes(app, "write_conversion_output", {"format": "md", "name": "notes.md"},
                                  "bytes", b"x")
    assert no_folder == {"error": "Choose an output folder first."}
    assert app.invoke("pick_output_directory") == {"ok": str(folder)}
    written = invoke_with_bytes(app, "write_conversion_output", {"format": "md", "name": "notes.md"},
                                "bytes", b"# Notes\n")
    assert written == {"ok": str(folder / "notes-converted.md")}
    again = invoke_with_bytes(app, "write_conversion_output", {"format": "md", "name": "notes.md"},
                              "bytes", b"# Notes\n")
    assert again == {"error": "An output with that name already exists. Choose another folder."}
    folder.rename(tmp_path / "moved")
    moved = invoke_with_bytes(app, "write_conversion_output", {"format": "txt", "name": "notes.md"},
                              "bytes", b"x")
    assert moved == {"error": "The output folder is no longer available."}


def test_open_export_file_starts_the_default_application(start_app, tmp_path):
    environment, record = default_applications(tmp_path)
    exported = exported_pdf(tmp_path)
    app = start_app(extra_environment=environment)
    assert app.invoke("open_export_file", {"path": str(exported)}) == {"ok": None}
    assert wait_for(lambda: launched_with(record, exported)), "the default application was not started"


def test_open_export_folder_asks_the_file_manager(start_app, tmp_path, private_bus):
    environment, launched = default_applications(tmp_path)
    calls = tmp_path / "file-manager.jsonl"
    private_bus.start_file_manager(calls)
    exported = exported_pdf(tmp_path)
    app = start_app(extra_environment=dict(environment,
                                           DBUS_SESSION_BUS_ADDRESS=private_bus.address))
    assert app.invoke("open_export_folder", {"path": str(exported)}) == {"ok": None}
    assert wait_for(calls.exists), "the file manager was not asked"
    assert [json.loads(line) for line in calls.read_text().splitlines()] == [
        {"method": "ShowItems", "uris": [exported.as_uri()], "startup_id": ""}]
    # The file manager answered, so the folder was not opened a second way.
    time.sleep(0.5)
    assert not launched.exists()


def test_open_export_folder_opens_the_folder_when_no_file_manager_answers(
        start_app, tmp_path, private_bus):
    environment, launched = default_applications(tmp_path)
    exported = exported_pdf(tmp_path)
    app = start_app(extra_environment=dict(environment,
                                           DBUS_SESSION_BUS_ADDRESS=private_bus.address))
    assert app.invoke("open_export_folder", {"path": str(exported)}) == {"ok": None}
    assert wait_for(lambda: launched_with(launched, exported.parent)), "the folder was not opened"


def test_history_entries_whose_file_is_gone_or_foreign_are_refused(start_app, tmp_path):
    environment, launched = default_applications(tmp_path)
    exported = exported_pdf(tmp_path)
    exported.unlink()
    foreign = tmp_path / "out" / "tool.sh"
    foreign.write_text("#!/bin/sh\n")
    app = start_app(extra_environment=environment)
    for command in ("open_export_file", "open_export_folder"):
        assert app.invoke(command, {"path": str(exported)}) == {
            "error": "The exported file is no longer available."}
        assert app.invoke(command, {"path": str(foreign)}) == {
            "error": "Only Quorvello export files can be opened from this history."}
    assert not launched.exists()
