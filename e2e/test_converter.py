"""The Converter workspace on the real window: a batch of Office, HTML and text files into two
formats each, compared with `quorvello convert` on the same files; Stop and Retry; the activity
list after a restart; the saved report; and the bad inputs, each on its own item."""

import json
import os
import shutil
import subprocess
import time
import zipfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select

from conftest import BINARY, PageDriver

ACTIVITY_KEY = "quorvello.conversion-report.v1"
HISTORY_KEY = "quorvello.export-history.v1"
DOCX_NOTICE = ("Imported document text and basic structure. Images become captions; "
               "page layout and merged table cells may change.")
EXISTS = "An output with that name already exists. Choose another folder."
UNREADABLE = "Could not read this file. Check its size, format and permissions."
FOLDER_GONE = "The output folder is no longer available."
MAPPING = "Text/table conversion with simplified layout; review OCR results."

REPORT = """# Field Report

The heron counted **seven** fish before noon.

## Findings

- Otters returned to the lower pond
- Reeds grew back after the flood
"""

TABLE = """# Stock

| Item | Count |
| --- | --- |
| Apples | 12 |
| Pears | 7 |
"""

SLIDES = """# Launch Plan

Ship the beta in spring.

# Risks

- Supplier delays
"""


def app_convert(*args, check=True):
    return subprocess.run([os.path.realpath(BINARY), "convert", *map(str, args)],
                          check=check, capture_output=True, timeout=300, text=True)


def office_file(tmp_path, markdown, stem, fmt):
    """An Office file written by the app's own exporter from `markdown`, named `stem`.`fmt`."""
    work = tmp_path / "make"
    work.mkdir(exist_ok=True)
    source = work / f"{stem}.md"
    source.write_text(markdown)
    app_convert(source, "--to", fmt, "--out", work)
    target = tmp_path / f"{stem}.{fmt}"
    (work / f"{stem}-converted.{fmt}").rename(target)
    return target


def batch_sources(tmp_path):
    html = tmp_path / "tides.html"
    html.write_text("<h1>Tide Tables</h1><p>High water at <em>six</em>.</p><script>x()</script>")
    text = tmp_path / "notes.txt"
    text.write_text("1. Intro\n# not a heading\n")
    return [office_file(tmp_path, REPORT, "report", "docx"), office_file(tmp_path, TABLE, "stock", "xlsx"),
            office_file(tmp_path, SLIDES, "plan", "pptx"), html, text]


class ConverterPage(PageDriver):
    """Drives the Converter of one running app."""

    default_timeout = 30

    def open(self):
        self.click("batch")
        self.wait_until("document.getElementById('batch-format').options.length > 0 && "
                        "!document.getElementById('converter').hidden")

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def text_of(self, element_id):
        return self.driver.execute_script("return document.getElementById(arguments[0]).textContent", element_id)

    def prop(self, element_id, name):
        return self.driver.execute_script("return document.getElementById(arguments[0])[arguments[1]]",
                                          element_id, name)

    def message(self):
        return self.text_of("batch-message")

    def check_extra(self, value):
        """Opens "Add more output formats" and checks the box of `value`."""
        if not self.prop("batch-extra-formats", "open"):
            self.driver.find_element(By.CSS_SELECTOR, "#batch-extra-formats summary").click()
        self.driver.find_element(By.CSS_SELECTOR, f"#batch-formats input[value='{value}']").click()

    def items(self):
        """The activity list as the page holds it (its stored copy)."""
        return self.driver.execute_script("return JSON.parse(localStorage.getItem(arguments[0]) || '[]')",
                                          ACTIVITY_KEY)

    def entries(self):
        return self.driver.execute_script(
            """return Array.from(document.querySelectorAll('#batch-list > li'), (li) => ({
                 title: li.querySelector('strong').textContent,
                 line: li.querySelector('.batch-item-line').textContent,
                 buttons: Array.from(li.querySelectorAll('button'), (b) => b.textContent)}))""")

    def wait_summary(self, timeout=120):
        return self.wait_until(
            "/^\\d+ completed · \\d+ failed · \\d+ cancelled$/.test(document.getElementById('batch-message').textContent)"
            " && document.getElementById('batch-message').textContent", timeout)

    def wait_status(self, index, status, timeout=60):
        self.wait_until(
            "(() => { const li = document.querySelectorAll('#batch-list > li')[arguments[0]];"
            " return li !== undefined && li.dataset.status === arguments[1]; })()", timeout, index, status)


def zip_parts(path):
    with zipfile.ZipFile(path) as archive:
        return {name: archive.read(name) for name in archive.namelist()}


def same_office_parts(first, second):
    """Part by part; the creation time of a package's properties is the only allowed difference."""
    a, b = zip_parts(first), zip_parts(second)
    assert sorted(a) == sorted(b)
    for name in a:
        if name == "docProps/core.xml":
            continue
        assert a[name] == b[name], f"{first.name}: {name} differs"


def libreoffice_text(tmp_path, files):
    """Each file converted to text by headless LibreOffice, by file stem."""
    out = tmp_path / "lo"
    out.mkdir(exist_ok=True)
    subprocess.run(["timeout", "300", "soffice", f"-env:UserInstallation=file://{tmp_path / 'lo-profile'}",
                    "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", str(out), *map(str, files)],
                   check=True, capture_output=True)
    return {path.stem: path.read_text(encoding="utf-8-sig") for path in out.glob("*.txt")}


def test_a_batch_in_the_window_matches_the_command_line(start_app, tmp_path):
    sources = batch_sources(tmp_path)
    out = tmp_path / "out"
    out.mkdir()
    report = tmp_path / "conversion-report-export.json"
    dialogs = [{"dialog": "open-multiple", "answer": [str(path) for path in sources]},
               {"dialog": "folder", "answer": str(out)},
               {"dialog": "save", "answer": str(report)},
               {"dialog": "save", "answer": None}]
    app = start_app(dialogs=dialogs)
    page = ConverterPage(app)
    page.open()
    assert page.driver.execute_script("return document.activeElement.id") == "batch-title"
    assert page.text_of("batch-title") == "Converter"
    assert page.driver.execute_script("return document.querySelectorAll('main').length") == 1
    assert page.driver.execute_script("return document.getElementById('converter-workspace') !== null")
    # The formats offered are exactly those the host writes, in the Converter's order.
    writable = app.invoke("export_formats")["ok"]
    offered = page.driver.execute_script(
        "return Array.from(document.getElementById('batch-format').options, (o) => o.value)")
    order = ["md", "txt", "html", "docx", "pdf", "xlsx", "pptx", "images"]
    assert offered == [value for value in order if value in writable]
    assert page.prop("batch-format", "value") == "md"
    assert page.prop("batch-language", "value") == "eng+chi_sim"
    assert page.message() == "Next: choose source files. Output: Markdown (.md)."
    assert page.text_of("batch-start") == "Choose files first"
    assert page.prop("batch-start", "disabled") and page.prop("batch-folder", "disabled")
    assert page.prop("batch-empty", "hidden") is False
    # The main format's box is hidden.
    assert page.driver.execute_script(
        "return document.querySelector('#batch-formats input[value=md]').closest('label').hidden")

    page.check_extra("docx")
    page.click("batch-files")
    page.wait_until("document.getElementById('batch-source-count').textContent === '5 source files selected.'")
    assert page.message() == "Next: choose an output folder."
    assert page.text_of("batch-start") == "Choose folder first"
    planned = page.items()
    assert [(item["name"], item["format"], item["status"]) for item in planned] == [
        (path.name, fmt, "Queued") for path in sources for fmt in ("md", "docx")]
    # Choosing the checked extra as the main format takes it out of the extras without
    # unchecking it; choosing another main format brings it back.
    Select(page.driver.find_element(By.ID, "batch-format")).select_by_value("docx")
    page.wait_until("JSON.parse(localStorage.getItem(arguments[0])).length === 5", 10, ACTIVITY_KEY)
    assert [item["format"] for item in page.items()] == ["docx"] * 5
    assert page.driver.execute_script(
        "const box = document.querySelector('#batch-formats input[value=docx]');"
        "return box.checked && box.disabled && box.closest('label').hidden")
    Select(page.driver.find_element(By.ID, "batch-format")).select_by_value("md")
    page.wait_until("JSON.parse(localStorage.getItem(arguments[0])).length === 10", 10, ACTIVITY_KEY)
    assert [item["format"] for item in page.items()] == ["md", "docx"] * 5
    page.click("batch-folder")
    page.wait_until("document.getElementById('batch-folder-path').textContent === arguments[0]", 10,
                    str(out.resolve()))
    assert page.message() == "Ready to convert. Existing files are never overwritten."
    assert page.text_of("batch-start") == "Convert to folder"

    page.click("batch-start")
    assert page.wait_summary() == "10 completed · 0 failed · 0 cancelled"
    items = page.items()
    assert all(item["status"] == "Completed" for item in items)
    # The DOCX import notice shows in both items of that source.
    assert items[0]["message"] == DOCX_NOTICE and items[1]["message"] == DOCX_NOTICE
    assert items[8]["message"] == "Converted with simplified formatting."
    assert [item["path"] for item in items] == [
        str(out.resolve() / f"{path.stem}-converted.{fmt}") for path in sources for fmt in ("md", "docx")]
    assert all(item["bytes"] == os.path.getsize(item["path"]) for item in items)
    assert page.text_of("batch-progress-label") == "10 of 10 outputs finished"
    assert page.prop("batch-progress", "value") == 1
    entries = page.entries()
    assert entries[1]["title"] == "report-converted.docx"
    assert entries[1]["line"].startswith(
        f"Converted to DOCX file · {items[1]['bytes'] / 1024:.1f} KiB · DOCX · ")
    assert entries[1]["buttons"] == ["Open file", "Open folder"]
    assert page.prop("batch-retry", "disabled")
    # Every saved output went into the export history, newest first.
    history = page.driver.execute_script("return JSON.parse(localStorage.getItem(arguments[0]) || '[]')", HISTORY_KEY)
    assert [entry["path"] for entry in history] == [item["path"] for item in reversed(items)]

    # The report, through the save dialog; then a cancelled one.
    page.click("batch-report")
    page.wait_until("document.getElementById('batch-message').textContent === 'Report saved.'")
    saved = json.loads(report.read_text())
    assert report.read_text().startswith('{\n  "version": 1,\n  "createdAt": ')
    assert saved["version"] == 1 and saved["mapping"] == MAPPING
    assert saved["items"] == items
    page.click("batch-report")
    page.wait_until("document.getElementById('batch-message').textContent === 'Report not saved.'")

    # The command line on the same files gives the same files: Markdown byte for byte, Office
    # packages part by part, and the same report apart from times and paths.
    cli_out = tmp_path / "cli-out"
    cli_out.mkdir()
    cli_report = tmp_path / "cli-report.json"
    app_convert(*sources, "--to", "md,docx", "--out", cli_out, "--report", cli_report)
    for path in sources:
        assert (out / f"{path.stem}-converted.md").read_bytes() == (cli_out / f"{path.stem}-converted.md").read_bytes()
        same_office_parts(out / f"{path.stem}-converted.docx", cli_out / f"{path.stem}-converted.docx")
    cli_items = json.loads(cli_report.read_text())["items"]
    strip = lambda item: {key: value for key, value in item.items() if key not in ("time", "path")}
    assert [strip(item) for item in cli_items] == [strip(item) for item in items]

    # LibreOffice opens every Office output and finds its text.
    if shutil.which("soffice"):
        texts = libreoffice_text(tmp_path, [out / f"{path.stem}-converted.docx" for path in sources])
        assert "The heron counted seven fish before noon." in texts["report-converted"]
        assert "Apples" in texts["stock-converted"] and "Pears" in texts["stock-converted"]
        assert "Ship the beta in spring." in texts["plan-converted"]
        assert "High water at six." in texts["tides-converted"]
        assert "# not a heading" in texts["notes-converted"]


def test_stop_then_retry_and_the_list_after_a_restart(start_app, tmp_path):
    sources = [tmp_path / name for name in ("a.md", "b.md", "c.md")]
    for path in sources:
        path.write_text(f"# {path.stem}\n\nBody of {path.stem}.\n")
    out = tmp_path / "out"
    out.mkdir()
    dialogs = [{"dialog": "open-multiple", "answer": [str(path) for path in sources[:2]]},
               {"dialog": "folder", "answer": str(out)}]
    app = start_app(dialogs=dialogs, extra_environment={"QUORVELLO_TEST_EXPORT_DELAY_MS": "1500"})
    page = ConverterPage(app)
    page.open()
    page.check_extra("txt")
    page.click("batch-files")
    page.click("batch-folder")
    page.wait_until("!document.getElementById('batch-start').disabled")
    page.click("batch-start")
    assert page.message() == "Converting. Review progress and results below."
    assert page.text_of("batch-start") == "Converting…"
    assert page.prop("batch-close", "disabled") and page.prop("batch-format", "disabled")
    # Stop during the second of four items.
    page.wait_status(1, "Converting")
    label = page.text_of("batch-progress-label")
    assert label == "1 of 4 outputs finished · a.md → TXT · Converting"
    page.click("batch-stop")
    assert page.wait_summary() == "1 completed · 0 failed · 3 cancelled"
    assert [(item["status"], item["message"]) for item in page.items()] == [
        ("Completed", "Converted with simplified formatting."),
        ("Cancelled", "Stopped or reached the 3-minute limit."),
        ("Cancelled", "Not converted."),
        ("Cancelled", "Not converted.")]
    assert sorted(os.listdir(out)) == ["a-converted.md"]

    # Retry finishes what did not, and leaves the finished output alone.
    assert not page.prop("batch-retry", "disabled")
    page.click("batch-retry")
    assert page.wait_summary() == "4 completed · 0 failed · 0 cancelled"
    assert sorted(os.listdir(out)) == ["a-converted.md", "a-converted.txt", "b-converted.md", "b-converted.txt"]
    assert page.prop("batch-retry", "disabled")

    # Quit in the middle of a run; the next start shows the unfinished items as Interrupted.
    page.click("batch-close")
    assert page.driver.execute_script("return document.activeElement.id") == "workspace-writer"
    page.click("batch")
    page.wait_until("!document.getElementById('converter').hidden")
    assert page.message() == "Ready to convert. Existing files are never overwritten."
    shutil.rmtree(out)
    out.mkdir()
    page.click("batch-start")
    page.wait_status(1, "Converting")
    app.close_app()
    assert app.exit_status() == 0
    app.quit()
    app.status_file.unlink()

    again = start_app(dialogs=[{"dialog": "open-multiple", "answer": [str(sources[2])]}])
    page = ConverterPage(again)
    page.open()
    # The stored copy still says where each item was; the page shows them Interrupted.
    assert [item["status"] for item in page.items()][1:] == ["Reading", "Queued", "Queued"]
    statuses = page.driver.execute_script(
        "return Array.from(document.querySelectorAll('#batch-list > li'), (li) => li.dataset.status)")
    assert statuses == ["Completed", "Interrupted", "Interrupted", "Interrupted"]
    assert [entry["line"].split(" · ")[0] for entry in page.entries()][1:] == ["Interrupted"] * 3
    assert page.text_of("batch-progress-label") == "4 of 4 outputs finished"
    # Without sources there is nothing to retry; choosing sources starts a new plan.
    assert page.prop("batch-retry", "disabled")
    page.click("batch-files")
    page.wait_until("document.getElementById('batch-source-count').textContent === '1 source file selected.'")
    assert [(item["name"], item["format"], item["status"]) for item in page.items()] == [("c.md", "md", "Queued")]


def test_bad_inputs_fail_on_their_own_items_and_the_batch_goes_on(start_app, tmp_path):
    good = tmp_path / "good.md"
    good.write_text("# Good\n")
    taken = tmp_path / "taken.txt"
    taken.write_text("plain\n")
    link = tmp_path / "link.md"
    link.symlink_to(good)
    unknown = tmp_path / "letter.rtf"
    unknown.write_text("{\\rtf1 hello}")
    nine = [tmp_path / f"n{index}.md" for index in range(9)]
    for path in nine:
        path.write_text("x")
    big = []
    for index in range(5):
        path = tmp_path / f"big{index}.md"
        path.write_bytes(b"a" * (7 * 1024 * 1024))
        big.append(path)
    out = tmp_path / "out"
    out.mkdir()
    (out / "taken-converted.md").write_text("already here\n")
    dialogs = [{"dialog": "open-multiple", "answer": [str(path) for path in nine]},
               {"dialog": "open-multiple", "answer": [str(path) for path in big]},
               {"dialog": "open-multiple", "answer": [str(path) for path in (link, unknown, taken, good)]},
               {"dialog": "folder", "answer": str(out)}]
    app = start_app(dialogs=dialogs)
    page = ConverterPage(app)
    page.open()
    page.click("batch-files")
    page.wait_until("document.getElementById('batch-message').textContent === 'Choose up to 8 files per batch.'")
    page.click("batch-files")
    page.wait_until("document.getElementById('batch-message').textContent === "
                    "'The selected files exceed the 32 MiB batch limit.'")
    assert page.text_of("batch-source-count") == "No source files selected."
    page.click("batch-files")
    page.wait_until("document.getElementById('batch-source-count').textContent === '4 source files selected.'")
    # The unreadable sources carry their reason from the start.
    assert [item["message"] for item in page.items()] == [UNREADABLE, UNREADABLE, "", ""]
    page.click("batch-folder")
    page.wait_until("!document.getElementById('batch-start').disabled")
    page.click("batch-start")
    assert page.wait_summary() == "1 completed · 3 failed · 0 cancelled"
    assert [(item["status"], item["message"]) for item in page.items()] == [
        ("Failed", UNREADABLE), ("Failed", UNREADABLE), ("Failed", EXISTS),
        ("Completed", "Converted with simplified formatting.")]
    assert (out / "taken-converted.md").read_text() == "already here\n"
    assert page.text_of("batch-retry") == "Retry unfinished" and not page.prop("batch-retry", "disabled")

    # The folder disappears before the next write; the finished output is not retried.
    out.rename(tmp_path / "moved")
    page.click("batch-retry")
    assert page.wait_summary() == "1 completed · 3 failed · 0 cancelled"
    assert [(item["status"], item["message"]) for item in page.items()] == [
        ("Failed", UNREADABLE), ("Failed", UNREADABLE), ("Failed", FOLDER_GONE),
        ("Completed", "Converted with simplified formatting.")]
    assert not out.exists()
    # The finished output moved with its folder: opening it says so.
    page.driver.find_element(By.CSS_SELECTOR, "#batch-list > li:last-child button").click()
    page.wait_until("document.getElementById('batch-message').textContent === 'The output is no longer available.'")
