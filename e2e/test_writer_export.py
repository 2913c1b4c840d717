"""Exporting a copy from the Writer on the real window: every format the host writes, the
refusals, Stop and Escape, a cancelled save dialog, the history across a restart and its open
buttons, and typing while a large document exports."""

import base64
import json
import os
import random
import struct
import subprocess
import time
import zlib

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import default_applications

DOCUMENT = """# Quarterly Notes

Jump to [the closing words](#closing-words).

Zebrafinch appears in the body text.

| Region | Total |
| --- | --- |
| North | 42 |

{filler}
## Closing Words

Wombat closing words.
""".replace("{filler}", "".join(f"Filler paragraph {n} keeps the closing words far below.\n\n" for n in range(60)))

EXISTS = "A file with that name already exists. Choose a different filename."
CANCELLED = "Conversion cancelled."
SAVE_CANCELLED = "Export cancelled. Your draft is unchanged."
GONE = "The exported file is no longer available."
HISTORY_KEY = "quorvello.export-history.v1"


class ExportDialog:
    """Drives the export dialog of one Writer."""

    def __init__(self, writer):
        self.writer = writer
        self.driver = writer.driver

    def open(self):
        self.writer.click("export")
        # The dialog shows once the host's format list has arrived.
        self.writer.wait_until("document.getElementById('export-dialog').open")

    def choose(self, format_value):
        self.driver.execute_script(
            """const select = document.getElementById('export-format');
               select.value = arguments[0];
               select.dispatchEvent(new Event('change'));""", format_value)

    def start(self):
        self.writer.click("export-start")

    def wait_done(self, timeout=60):
        """Waits until the export ends (the format select is enabled again); returns the message."""
        self.writer.wait_until("!document.getElementById('export-format').disabled", timeout)
        return self.writer.text_of("export-message")

    def export(self, format_value, timeout=60):
        self.choose(format_value)
        self.start()
        return self.wait_done(timeout)

    def history(self):
        return self.driver.execute_script("return JSON.parse(localStorage.getItem(arguments[0]) || '[]')", HISTORY_KEY)


def open_document(start_writer, tmp_path, text, saves=(), name="notes.md", environment=None):
    """Starts the app, opens `text` saved as `name`, and answers the later save dialogs with `saves`."""
    document = tmp_path / name
    document.write_text(text)
    dialogs = [{"dialog": "open", "answer": str(document)}]
    dialogs += [{"dialog": "save", "answer": None if path is None else str(path)} for path in saves]
    app, writer = start_writer(dialogs=dialogs, extra_environment=environment)
    writer.click("open")
    writer.wait_until(f"document.getElementById('filename').textContent === {json.dumps(name)}", 30)
    writer.idle()
    return app, writer, ExportDialog(writer)


def pdf_text(folder, files):
    """Converts office files to PDF with LibreOffice and answers each PDF's text."""
    profile = folder / "office-profile"
    out = folder / "pdf"
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                    "--outdir", str(out), *map(str, files)], check=True, capture_output=True, timeout=300)
    texts = {}
    for path in files:
        pdf = out / (path.stem + ".pdf")
        texts[path.suffix] = subprocess.run(["pdftotext", str(pdf), "-"], check=True, capture_output=True,
                                            text=True).stdout
    return texts


def test_the_open_document_exports_to_every_format_the_host_writes(start_writer, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    extensions = {"pdf": "pdf", "md": "md", "docx": "docx", "xlsx": "xlsx", "pptx": "pptx", "html": "html",
                  "txt": "txt", "images": "zip"}
    targets = {fmt: out / f"notes-export.{ext}" for fmt, ext in extensions.items()}
    _, writer, dialog = open_document(start_writer, tmp_path, DOCUMENT, saves=targets.values())
    dialog.open()

    labels = writer.driver.execute_script(
        "return Array.from(document.getElementById('export-format').options, (o) => [o.value, o.textContent, o.disabled])")
    assert labels == [["pdf", "PDF document (.pdf)", False], ["docx", "Word document (.docx)", False],
                      ["txt", "Plain text (.txt)", False], ["html", "Web document (.html)", False],
                      ["md", "Markdown (.md)", False], ["xlsx", "Excel workbook (.xlsx)", False],
                      ["pptx", "PowerPoint slides (.pptx)", False], ["images", "PNG pages (.zip)", False]]
    # The first format is selected, with its paper choice shown.
    assert writer.driver.execute_script("return document.getElementById('export-format').value") == "pdf"
    assert writer.visible("pdf-options")
    dialog.choose("docx")
    writer.wait_until("document.getElementById('pdf-options').hidden")
    assert writer.element("export-stop").get_attribute("disabled") is not None
    # This document has no pictures or equations: nothing to note for Word.
    assert not writer.visible("export-preflight")
    dialog.choose("txt")
    writer.wait_until("!document.getElementById('export-preflight').hidden")
    assert writer.text_of("export-preflight") == (
        "Before export: Plain text keeps content and link URLs; formatting is removed.")
    dialog.choose("xlsx")
    writer.wait_until("document.getElementById('export-preflight').textContent === arguments[0]", 15,
                      "Before export: Tables become worksheets; other text is kept in Document notes. "
                      "Layout and formatting are simplified.")
    dialog.choose("md")
    writer.wait_until("document.getElementById('export-preflight').hidden")

    for fmt, target in targets.items():
        message = dialog.export(fmt)
        size = target.stat().st_size
        if fmt == "pdf":
            pages = int(subprocess.run(["pdfinfo", str(target)], check=True, capture_output=True,
                                       text=True).stdout.split("Pages:")[1].split()[0])
            assert message.split("\n")[0] == (
                f"Exported to {target}. PDF \u00b7 {pages} pages \u00b7 {size / 1048576:.1f} MiB."), fmt
        else:
            assert message.split("\n")[0] == f"Exported to {target}. {size / 1024:.1f} KiB.", fmt
        assert writer.visible("export-actions")

    assert targets["md"].read_text() == DOCUMENT
    plain = targets["txt"].read_text()
    assert "Zebrafinch appears in the body text." in plain and "Wombat closing words." in plain
    history = dialog.history()
    assert [entry["path"] for entry in history] == [str(t) for t in reversed(list(targets.values()))]
    assert [entry["format"] for entry in history] == list(reversed(list(targets)))
    assert all(entry["bytes"] == os.path.getsize(entry["path"]) for entry in history)
    assert history[-1]["pageCount"] == pages

    subprocess.run(["qpdf", "--check", str(targets["pdf"])], check=True, capture_output=True)
    exported_pdf = subprocess.run(["pdftotext", str(targets["pdf"]), "-"], check=True, capture_output=True,
                                  text=True).stdout
    assert "Zebrafinch" in exported_pdf and "Wombat closing words." in exported_pdf
    listing = subprocess.run(["unzip", "-Z1", str(targets["images"])], check=True, capture_output=True,
                             text=True).stdout.split()
    assert listing == [f"page-{n:03d}.png" for n in range(1, pages + 1)]

    texts = pdf_text(tmp_path, [targets["docx"], targets["xlsx"], targets["pptx"]])
    assert "Zebrafinch" in texts[".docx"] and "Wombat" in texts[".docx"]
    assert "North" in texts[".xlsx"] and "42" in texts[".xlsx"]
    assert "Zebrafinch" in texts[".pptx"]

    check_html_anchor(writer, targets["html"].read_text())


def check_html_anchor(writer, html):
    """Shows the exported page's body in the WebKit view and follows its heading link."""
    assert html.lstrip().lower().startswith("<!doctype html>")
    writer.driver.execute_script(
        """document.getElementById('export-dialog').close();
           const frame = document.createElement('div');
           frame.id = 'exported-page';
           frame.style.cssText = 'position:fixed;inset:0 0 auto 0;height:240px;overflow:auto;background:#fff;z-index:9';
           const parsed = new DOMParser().parseFromString(arguments[0], 'text/html');
           frame.append(...Array.from(parsed.body.childNodes, (node) => document.importNode(node, true)));
           // Room below the last heading, so that a jump can bring it to the top.
           const room = document.createElement('div');
           room.style.height = '400px';
           frame.append(room);
           document.body.append(frame);""", html)
    target_id = writer.driver.execute_script(
        """const link = document.querySelector('#exported-page a[href^="#"]');
           const id = decodeURIComponent(link.getAttribute('href').slice(1));
           const heading = document.getElementById(id);
           return heading !== null && /^H[1-6]$/.test(heading.tagName) ? id : null;""")
    assert target_id is not None, "the heading link names no heading's anchor"
    writer.driver.find_element(By.CSS_SELECTOR, '#exported-page a[href^="#"]').click()
    writer.wait_until(
        """(() => { const frame = document.getElementById('exported-page');
                    const heading = document.getElementById(arguments[0]);
                    const offset = heading.getBoundingClientRect().top - frame.getBoundingClientRect().top;
                    return frame.scrollTop > 0 && Math.abs(offset) < 40; })()""", 10, target_id)


def test_an_existing_name_is_refused_and_the_file_is_untouched(start_writer, tmp_path):
    target = tmp_path / "taken.md"
    target.write_text("keep me\n")
    _, writer, dialog = open_document(start_writer, tmp_path, DOCUMENT, saves=[target])
    dialog.open()
    assert dialog.export("md") == EXISTS
    assert target.read_text() == "keep me\n"
    assert not writer.visible("export-actions")
    assert dialog.history() == []
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith(".tmp")) == []


def test_stop_and_escape_cancel_a_slow_export_and_keep_the_dialog_open(start_writer, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    _, writer, dialog = open_document(start_writer, tmp_path, DOCUMENT,
                                      saves=[out / "first.md", out / "second.md", out / "third.md"],
                                      environment={"QUORVELLO_TEST_EXPORT_DELAY_MS": "4000"})
    dialog.open()
    dialog.choose("md")

    dialog.start()
    writer.wait_until("!document.getElementById('export-stop').disabled")
    # The host's progress sentence for this job replaces the dialog's own first words.
    writer.wait_until("document.getElementById('export-message').textContent === 'Writing your copy…'")
    # The export is the Writer's exclusive operation while it runs.
    assert writer.element("save").get_attribute("disabled") is not None
    assert writer.driver.execute_script(
        "return document.querySelector('#editor .cm-content').getAttribute('aria-readonly')") == "true"
    assert writer.element("export-cancel").get_attribute("disabled") is not None
    writer.click("export-stop")
    assert dialog.wait_done(10) == CANCELLED
    assert writer.driver.execute_script("return document.getElementById('export-dialog').open")

    dialog.start()
    writer.wait_until("!document.getElementById('export-stop').disabled")
    writer.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
    assert dialog.wait_done(10) == CANCELLED
    assert writer.driver.execute_script("return document.getElementById('export-dialog').open")
    assert writer.element("export-stop").get_attribute("disabled") is not None
    assert writer.element("save").get_attribute("disabled") is None

    # Neither cancelled job writes anything later, even after its delay has passed.
    time.sleep(5)
    assert list(out.iterdir()) == []
    assert dialog.history() == []

    # The dialog is usable again: an export now runs to its end (the first save answer is used).
    message = dialog.export("md", timeout=30)
    assert message.startswith(f"Exported to {out / 'first.md'}.")
    # Once idle, Escape closes the dialog as usual.
    writer.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
    writer.wait_until("!document.getElementById('export-dialog').open")


def test_a_cancelled_save_dialog_changes_nothing(start_writer, tmp_path):
    _, writer, dialog = open_document(start_writer, tmp_path, DOCUMENT, saves=[None])
    dialog.open()
    assert dialog.export("txt") == SAVE_CANCELLED
    assert dialog.history() == []
    assert not writer.visible("export-actions")
    writer.click("export-cancel")
    writer.click("export-history")
    writer.wait_until("document.getElementById('export-history-dialog').open")
    assert writer.visible("export-history-empty")
    assert writer.text_of("export-history-empty") == "No exports yet."
    assert writer.driver.execute_script("return document.getElementById('export-history-list').children.length") == 0


def test_history_survives_a_restart_and_opens_files(start_writer, tmp_path, private_bus):
    environment, launched = default_applications(tmp_path, ("text/markdown", "text/plain", "inode/directory"))
    calls = tmp_path / "file-manager.jsonl"
    private_bus.start_file_manager(calls)
    environment["DBUS_SESSION_BUS_ADDRESS"] = private_bus.address
    out = tmp_path / "out"
    out.mkdir()
    kept = out / "notes-export.md"
    removed = out / "notes-export.txt"
    app, writer, dialog = open_document(start_writer, tmp_path, DOCUMENT, saves=[kept, removed],
                                        environment=environment)
    dialog.open()
    dialog.export("md")
    dialog.export("txt")
    removed_size = removed.stat().st_size
    # The export dialog's own buttons open the last export of this run.
    writer.click("view-export-history")
    writer.wait_until("document.getElementById('export-history-dialog').open")
    assert writer.driver.execute_script("return document.getElementById('export-history-list').children.length") == 2
    app.quit()
    removed.unlink()

    app, writer = start_writer(extra_environment=environment)
    writer.click("export-history")
    writer.wait_until("document.getElementById('export-history-dialog').open")
    assert not writer.visible("export-history-empty")
    items = writer.driver.execute_script(
        """return Array.from(document.querySelectorAll('#export-history-list li'),
                             (li) => [li.querySelector('.export-history-text').textContent, li.title])""")
    assert [title for _, title in items] == [str(removed), str(kept)]
    assert items[0][0].endswith(f"  ·  notes-export.txt  ·  TXT · {removed_size / 1024:.1f} KiB")
    assert items[1][0].endswith(f"  ·  notes-export.md  ·  MD · {kept.stat().st_size / 1024:.1f} KiB")

    buttons = writer.driver.find_elements(By.CSS_SELECTOR, "#export-history-list li button")
    assert [button.text for button in buttons] == ["Open file", "Open folder"] * 2
    buttons[2].click()
    deadline = time.monotonic() + 10
    while not (launched.exists() and launched.read_text().strip()) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert launched.read_text().strip() in (str(kept), kept.as_uri())

    buttons[3].click()
    deadline = time.monotonic() + 10
    while not calls.exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    assert [json.loads(line) for line in calls.read_text().splitlines()] == [
        {"method": "ShowItems", "uris": [kept.as_uri()], "startup_id": ""}]

    buttons[0].click()
    writer.wait_until("document.getElementById('error').textContent === arguments[0]", 10, GONE)
    assert writer.visible("error")
    writer.driver.execute_script("document.getElementById('error').hidden = true")
    buttons[1].click()
    writer.wait_until("!document.getElementById('error').hidden && "
                      "document.getElementById('error').textContent === arguments[0]", 10, GONE)


def png_data_url(side, seed):
    """A PNG of random pixels (so it does not compress) as a data URL."""
    generator = random.Random(seed)
    rows = b"".join(b"\0" + generator.randbytes(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))
    return "data:image/png;base64," + base64.b64encode(png).decode()


def key_delays_during(writer, busy_condition, keys=10):
    """Presses Shift (which changes nothing) while `busy_condition` holds; answers, per key, how
    long the event waited before the page handled it, and the WebDriver round trip, in ms."""
    writer.driver.execute_script(
        """window.__keyDelays = [];
           if (!window.__keyListening) {
             window.__keyListening = true;
             window.addEventListener('keydown', (event) => {
               window.__keyDelays.push(performance.now() - event.timeStamp); }, { capture: true });
           }""")
    round_trips = []
    while len(round_trips) < keys and writer.driver.execute_script(f"return {busy_condition};"):
        started = time.monotonic()
        ActionChains(writer.driver).key_down(Keys.SHIFT).key_up(Keys.SHIFT).perform()
        round_trips.append((time.monotonic() - started) * 1000)
        time.sleep(0.05)
    return writer.driver.execute_script("return window.__keyDelays"), round_trips


def median(values):
    return sorted(values)[len(values) // 2] if values else float("nan")


def large_document(target_bytes=None):
    """1 MiB of text less a little, plus six incompressible figures just under the 6 MiB figure
    budget: the largest kind of document an export accepts. With `target_bytes`, text is added
    until the document has that size (and is then over the budget)."""
    figures = "".join(f"![figure {n}]({png_data_url(500, n)})\n\n" for n in range(6))
    line = "Typing stays responsive while the export runs in the background.\n"
    text = "# Large\n\n" + line * (1_000_000 // len(line)) + "\n" + figures
    if target_bytes is not None:
        text += line * ((target_bytes - len(text)) // len(line))
    return text


def test_a_large_document_exports_while_keys_still_reach_the_page(start_writer, tmp_path):
    text = large_document()
    oversized = tmp_path / "oversized.md"
    oversized.write_text(large_document(10 * 1048576 - 4096))
    target = tmp_path / "large-export.md"
    document = tmp_path / "large.md"
    document.write_text(text)
    app, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)},
                                        {"dialog": "save", "answer": str(target)},
                                        {"dialog": "open", "answer": str(oversized)}],
                               extra_environment={"QUORVELLO_TEST_EXPORT_DELAY_MS": "3000"})
    writer.click("open")
    writer.wait_until("document.getElementById('filename').textContent === 'large.md'", 60)
    writer.idle(60)
    dialog = ExportDialog(writer)
    dialog.open()
    dialog.choose("md")
    dialog.start()
    running = "document.getElementById('export-format').disabled"
    delays, round_trips = key_delays_during(writer, running)
    message = dialog.wait_done(120)
    assert message.startswith(f"Exported to {target}."), message
    assert target.read_bytes() == text.encode()
    assert len(delays) >= 3
    print(f"\nexported {len(text.encode()) / 1048576:.1f} MiB: a key reached the page after median "
          f"{median(delays):.1f} ms, max {max(delays):.1f} ms ({len(delays)} keys); WebDriver round trip "
          f"median {median(round_trips):.1f} ms")
    # A generous sanity bound only: a page blocked for the whole export would take seconds.
    assert max(delays) < 2000

    # After the export the editor takes keys again.
    writer.click("export-cancel")
    writer.type(Keys.CONTROL, Keys.END)
    writer.type("!")
    writer.wait_status("Unsaved changes")
    writer.type(Keys.BACKSPACE)
    writer.wait_status("Saved on your device")

    # A 10 MiB document is over the export budget: it is refused with the budget's sentence,
    # and the page stays responsive while the text travels to the host and back.
    writer.click("open")
    writer.wait_until("document.getElementById('filename').textContent === 'oversized.md'", 60)
    writer.idle(60)
    dialog.open()
    dialog.choose("md")
    dialog.start()
    delays, _ = key_delays_during(writer, running)
    assert dialog.wait_done(120) == "Documents support up to 8 MiB including embedded figures."
    print(f"10 MiB refused: a key reached the page after median {median(delays):.1f} ms, "
          f"max {max(delays, default=0):.1f} ms ({len(delays)} keys)")
    assert max(delays, default=0) < 2000
