"""Open, edit and save real files through scripted native dialogs."""

import os


def test_open_edit_save_keeps_crlf(start_app, tmp_path):
    document = tmp_path / "notes.md"
    document.write_bytes(b"# Title\r\n\r\nfirst line\r\n")
    app = start_app(dialogs=[{"dialog": "open", "answer": str(document)}])

    opened = app.invoke("open_document")["ok"]
    assert opened["name"] == "notes.md"
    assert opened["text"] == "# Title\n\nfirst line\n"
    assert opened["dirty"] is False
    assert len(opened["document_id"]) == 64

    saved = app.invoke("save_document", {"text": opened["text"] + "added line\n", "saveAs": False})["ok"]
    assert saved["dirty"] is False and saved["document_id"] == opened["document_id"]
    assert document.read_bytes() == b"# Title\r\n\r\nfirst line\r\nadded line\r\n"
    assert [p for p in os.listdir(tmp_path) if p.startswith(".tmp")] == []


def test_external_change_refuses_the_save_and_save_as_succeeds(start_app, tmp_path):
    document = tmp_path / "draft.md"
    document.write_bytes(b"original\n")
    copy = tmp_path / "copy.md"
    app = start_app(dialogs=[{"dialog": "open", "answer": str(document)},
                             {"dialog": "save", "answer": str(copy)}])
    app.invoke("open_document")
    document.write_bytes(b"changed elsewhere\n")
    assert app.invoke("document_changed") == {"ok": True}

    refused = app.invoke("save_document", {"text": "mine\n", "saveAs": False})
    assert refused == {"error": "The file changed outside Quorvello. Use Save as to keep your draft."}
    assert document.read_bytes() == b"changed elsewhere\n"

    saved = app.invoke("save_document", {"text": "mine\n", "saveAs": True})["ok"]
    assert saved["name"] == "copy.md"
    assert copy.read_bytes() == b"mine\n"


def test_cancelled_dialogs_answer_null(start_app):
    app = start_app(dialogs=[{"dialog": "open", "answer": None}, {"dialog": "save", "answer": None}])
    assert app.invoke("open_document") == {"ok": None}
    assert app.invoke("save_document", {"text": "x", "saveAs": True}) == {"ok": None}
