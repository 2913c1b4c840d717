"""The export dialog's PDF preview on the real window: a three-page document with a table, links
and a figure shown page by page, its review sections, the review report saved through the save
dialog, and an export right after the preview that saves the shown PDF without writing it again."""

import json
import math
import re

from test_writer_export import open_document, png_data_url

DOCUMENT = """# Field Report

Read [the project site](https://example.org/field) or [write to us](mailto:team@example.org).

| Station | Count |
| --- | --- |
| North | 42 |
| South | 17 |

![Survey figure]({figure})

{filler}
## Closing Words

Wombat closing words.
""".replace("{figure}", png_data_url(48, 7)).replace(
    "{filler}", "".join(f"Filler paragraph {n} carries the report onto later pages with plain words.\n\n"
                        for n in range(75)))

# Counts the host commands the page sends, by name.
COUNT_COMMANDS = """
const bridge = window.__quorvello;
const original = bridge.invoke.bind(bridge);
window.__commandCounts = {};
bridge.invoke = (command, args) => {
  window.__commandCounts[command] = (window.__commandCounts[command] || 0) + 1;
  return original(command, args);
};
"""


def counts(writer):
    return writer.driver.execute_script("return window.__commandCounts")


def test_preview_pages_review_report_and_an_export_that_reuses_the_preview(start_writer, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    report = out / "pdf-review-export.json"
    exported = out / "report-export.pdf"
    _, writer, dialog = open_document(start_writer, tmp_path, DOCUMENT, saves=[report, exported], name="report.md")
    dialog.open()
    dialog.choose("pdf")
    assert not writer.visible("pdf-preview")
    assert not writer.visible("pdf-review")
    writer.driver.execute_script(COUNT_COMMANDS)

    writer.click("export-preview")
    message = dialog.wait_done(90)
    found = re.match(r"PDF preview · (\d+) pages · \d+\.\d KiB\. Nothing saved\.", message)
    assert found, message
    pages = int(found.group(1))
    assert pages >= 3
    assert counts(writer).get("export_prepare") == 1

    # Page navigation.
    assert writer.visible("pdf-preview")
    assert writer.text_of("pdf-preview-page") == f"Page 1 of {pages}"
    canvas = writer.driver.execute_script(
        "const c = document.getElementById('pdf-preview-canvas'); return [c.width, c.height, c.getAttribute('aria-label')]")
    assert canvas == [math.ceil(595.28 * 1.5), math.ceil(841.89 * 1.5), f"PDF page 1 of {pages}"]
    assert writer.driver.execute_script("return document.getElementById('pdf-preview-previous').disabled")
    writer.click("pdf-preview-next")
    writer.wait_until(f"document.getElementById('pdf-preview-page').textContent === 'Page 2 of {pages}'")
    assert writer.driver.execute_script("return document.getElementById('pdf-preview-canvas').getAttribute('aria-label')") \
        == f"PDF page 2 of {pages}"
    writer.click("pdf-preview-previous")
    writer.wait_until(f"document.getElementById('pdf-preview-page').textContent === 'Page 1 of {pages}'")
    # The page was really drawn: the canvas is not blank white.
    assert writer.driver.execute_script(
        """const c = document.getElementById('pdf-preview-canvas');
           const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
           for (let i = 0; i < data.length; i += 4) { if (data[i] < 128) return true; }
           return false;""")

    # The two review sections.
    assert writer.visible("pdf-review")
    layout = writer.text_of("pdf-review")
    assert re.search(rf"Layout review · {pages} of {pages} pages checked · \d+ possible issues", layout), layout
    assert "Geometry checks are advisory." in layout
    assert "2 clickable links found on 1 pages; source has 2 external links." in layout
    assert "Heading separation was not checked because this document includes images or math." in layout
    assert writer.visible("pdf-content-review")
    content = writer.text_of("pdf-content-review")
    assert re.search(r"Content comparison · (\d+) of \1 text fragments located · 0 not located", content), content
    assert "Text fragment checks are advisory." in content
    assert "The JSON report includes unmatched document excerpts and source line numbers." in content

    # The report, through the scripted save dialog.
    writer.driver.execute_script("document.getElementById('pdf-content-review').open = true")
    writer.click("pdf-review-save")
    writer.wait_until("document.getElementById('export-message').textContent.startsWith('Review report saved to ')", 30)
    saved = json.loads(report.read_text(encoding="utf-8"))
    assert list(saved) == ["version", "createdAt", "scope", "review"]
    assert saved["version"] == 1
    assert saved["scope"] == "Generated PDF text geometry and source-fragment presence; visual review still required."
    assert saved["review"]["totalPages"] == pages
    assert saved["review"]["content"]["status"] == "partial"  # the figure is skipped
    for key in ("checkedPages", "issues", "limited", "headingChecks", "graphicsCheckedPages", "graphicsLimited",
                "linkReviewLimited", "expectedExternalLinks", "externalLinks", "pagesWithExternalLinks"):
        assert key in saved["review"], key

    # Exporting now saves the previewed PDF: the writer does not run again.
    dialog.start()
    message = dialog.wait_done(60)
    assert message.startswith(f"Exported to {exported}. PDF · {pages} pages · "), message
    assert counts(writer).get("export_prepare") == 1
    assert counts(writer).get("save_prepared_export") == 1
    assert exported.read_bytes().startswith(b"%PDF")
    history = dialog.history()
    assert history[0]["path"] == str(exported)
    assert history[0]["pageCount"] == pages

    # Changing the paper clears the preview; the next export writes the PDF again.
    writer.driver.execute_script(
        """const select = document.getElementById('pdf-paper');
           select.value = 'LETTER';
           select.dispatchEvent(new Event('change'));""")
    assert not writer.visible("pdf-preview")
    assert not writer.visible("pdf-review")
    assert not writer.visible("pdf-content-review")

    # Closing the dialog clears a preview and its message.
    writer.click("export-preview")
    assert dialog.wait_done(90).startswith("PDF preview · ")
    assert writer.visible("pdf-preview")
    assert counts(writer).get("export_prepare") == 2
    writer.click("export-cancel")
    dialog.open()
    assert writer.text_of("export-message") == ""
    assert not writer.visible("pdf-preview")
    assert not writer.visible("pdf-review")
