"""Documents handed to the program: the command line, a second launch, and the two commands."""

import os
import subprocess

import pytest

from conftest import BINARY


@pytest.fixture
def session_bus():
    """A private session bus for one test, so that two launches can meet."""
    daemon = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                            check=True, capture_output=True, text=True)
    address, pid = daemon.stdout.split()[:2]
    yield address
    os.kill(int(pid), 15)


def test_a_file_on_the_command_line_opens_in_the_writer(start_writer, tmp_path):
    document = tmp_path / "start.md"
    document.write_text("opened at start\n")
    _, writer = start_writer(arguments=[str(document)])
    writer.wait_until("document.getElementById('filename').textContent === 'start.md'")
    assert writer.editor_text() == "opened at start\n"
    assert writer.status() == "Saved on your device"


def test_a_second_launch_with_three_files_ends_with_the_third(start_writer, tmp_path, session_bus):
    files = []
    for index in range(1, 4):
        path = tmp_path / f"doc{index}.md"
        path.write_text(f"document {index}\n")
        files.append(path.name)
    app, writer = start_writer(extra_environment={"DBUS_SESSION_BUS_ADDRESS": session_bus})
    second = subprocess.run(
        [BINARY, *files], cwd=tmp_path, timeout=30, capture_output=True, text=True,
        env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=session_bus,
                 XDG_DATA_HOME=str(tmp_path / "data2"), XDG_CACHE_HOME=str(tmp_path / "cache2")))
    assert second.returncode == 0, second.stderr
    writer.wait_until("document.getElementById('filename').textContent === 'doc3.md'", timeout=20)
    writer.idle()
    assert writer.editor_text() == "document 3\n"
    assert app.invoke("pending_open") == {"ok": None}
    assert not app.status_file.exists()


def test_a_request_with_unsaved_text_asks_first_and_cancel_declines_it(start_writer, tmp_path, session_bus):
    (tmp_path / "incoming.md").write_text("incoming\n")
    app, writer = start_writer(extra_environment={"DBUS_SESSION_BUS_ADDRESS": session_bus})
    writer.type_at_end("unsaved")
    writer.wait_status("Unsaved changes")
    subprocess.run([BINARY, "incoming.md"], cwd=tmp_path, timeout=30, check=True,
                   env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=session_bus))
    writer.answer_unsaved("cancel")
    writer.idle()
    assert writer.editor_text().endswith("unsaved")
    assert writer.text_of("filename") == "Untitled.md"
    assert app.invoke("pending_open") == {"ok": None}


def test_a_file_deleted_before_acceptance_and_the_queue_rules(start_writer, tmp_path, session_bus):
    for name in ("gone.md", "kept.md", "picture.png"):
        (tmp_path / name).write_text(name)
    app, writer = start_writer(extra_environment={"DBUS_SESSION_BUS_ADDRESS": session_bus})
    writer.type_at_end("my draft")
    writer.wait_status("Unsaved changes")
    subprocess.run([BINARY, "gone.md", "kept.md", "picture.png", "gone.md"], cwd=tmp_path, timeout=30,
                   check=True, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=session_bus))
    # The page asks about the first request; meanwhile the queue can be read directly.
    writer.wait_until("document.getElementById('unsaved').open")
    assert app.invoke("pending_open") == {"ok": {"id": 1, "name": "gone.md"}}
    (tmp_path / "gone.md").unlink()
    writer.answer_unsaved("discard")
    writer.wait_until("!document.getElementById('error').hidden")
    assert writer.text_of("error") == "Could not open this document. Check its size, encoding and permissions."
    assert writer.editor_text().endswith("my draft")
    assert writer.text_of("filename") == "Untitled.md"

    # The duplicate and the picture were never queued; the loop sleeps after the error.
    assert app.invoke("pending_open") == {"ok": {"id": 2, "name": "kept.md"}}
    assert app.invoke("resolve_open", {"id": 1, "accept": True}) == {"error": "This document request has expired."}
    assert app.invoke("resolve_open", {"id": 2, "accept": False}) == {"ok": None}
    assert app.invoke("pending_open") == {"ok": None}
