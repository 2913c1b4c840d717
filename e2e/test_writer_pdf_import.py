"""Importing PDFs into the Writer on the real window: a cairo-drawn report with a heading, a
ruled table and a page-number footer comes in as one "### Source page N" section per page with
the importer's notice; a password-protected PDF shows its sentence and changes nothing."""

import subprocess

import cairo

PDF_NOTICE = ("Imported 2 source pages, 1 tables, 0 figures and 0 links. Review table cells and "
              "reading order. Source page references use the original numbering; figure text "
              "remains in images.")
PASSWORD = "Password-protected PDFs are not supported."


def report_pdf(path):
    """Two A4 pages drawn by cairo: a title, a paragraph, a 3 × 3 ruled table and footers."""
    surface = cairo.PDFSurface(str(path), 595, 842)
    context = cairo.Context(surface)
    context.select_font_face("DejaVu Sans")
    for page in (1, 2):
        context.set_font_size(24)
        context.move_to(72, 90)
        context.show_text("Tide Report" if page == 1 else "Second Page")
        context.set_font_size(11)
        context.move_to(72, 130)
        context.show_text(f"Observations of page {page} follow in the table below.")
        context.move_to(290, 820)
        context.show_text(f"{page} / 2")
        if page == 1:
            context.set_line_width(0.8)
            # Each rule is its own stroke: one stroke of many lines is one drawing, not a grid.
            for index in range(4):
                context.move_to(72, 160 + index * 24)
                context.line_to(432, 160 + index * 24)
                context.stroke()
                context.move_to(72 + index * 120, 160)
                context.line_to(72 + index * 120, 232)
                context.stroke()
            cells = [["Site", "Depth", "Water"], ["North", "12 m", "Clear"], ["South", "7 m", "Sandy"]]
            for row, values in enumerate(cells):
                for column, value in enumerate(values):
                    context.move_to(78 + column * 120, 176 + row * 24)
                    context.show_text(value)
        context.show_page()
    surface.finish()


def opens(*paths):
    return [{"dialog": "open", "answer": str(path)} for path in paths]


def test_a_pdf_imports_as_source_pages_with_its_notice(start_writer, tmp_path):
    pdf = tmp_path / "tides.pdf"
    report_pdf(pdf)
    locked = tmp_path / "locked.pdf"
    subprocess.run(["qpdf", "--encrypt", "secret", "owner", "256", "--", str(pdf), str(locked)],
                   check=True, capture_output=True, timeout=60)
    _, writer = start_writer(dialogs=opens(pdf, locked))

    writer.click("import")
    writer.wait_until("document.getElementById('filename').textContent === arguments[0]", 60,
                      "tides-imported.md")
    writer.idle()
    imported = writer.editor_text()
    assert imported.startswith("### Source page 1\n\n# Tide Report\n\n")
    assert ("| Site | Depth | Water |\n| --- | --- | --- |\n| North | 12 m | Clear |\n"
            "| South | 7 m | Sandy |") in imported
    assert "### Source page 2\n\n# Second Page" in imported
    assert " / 2" not in imported
    assert writer.status() == "Unsaved changes"
    assert writer.visible("import-notice")
    assert writer.text_of("import-notice-text") == PDF_NOTICE
    before = writer.editor_text()

    writer.click("import")
    writer.answer_unsaved("discard")
    writer.wait_until("!document.getElementById('error').hidden", 60)
    writer.idle()
    assert writer.text_of("error") == PASSWORD
    assert writer.editor_text() == before
    assert writer.text_of("filename") == "tides-imported.md"
    assert not writer.visible("conversion-progress")
