"""The caret position of a file is remembered and restored when it is opened again."""

from selenium.webdriver.common.keys import Keys


def test_reopening_a_file_continues_at_the_last_line(start_writer, tmp_path):
    document = tmp_path / "long.md"
    document.write_text("".join(f"line {number}\n" for number in range(1, 41)))
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)},
                                      {"dialog": "open", "answer": str(document)}])
    writer.click("open")
    writer.wait_status("Saved on your device")
    writer.type(Keys.CONTROL, Keys.HOME)
    for _ in range(24):
        writer.type(Keys.ARROW_DOWN)
    writer.type(Keys.END)
    writer.wait_until("document.getElementById('caret').textContent === 'Ln 25, Col 8'")

    writer.click("new")
    writer.wait_until("document.getElementById('filename').textContent === 'Untitled.md'")
    writer.click("open")
    writer.wait_status("Resumed at line 25.")
    assert writer.text_of("caret") == "Ln 25, Col 8"


def test_a_shorter_file_keeps_the_caret_at_line_one(start_writer, tmp_path):
    document = tmp_path / "shrinks.md"
    document.write_text("".join(f"line {number}\n" for number in range(1, 31)))
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)},
                                      {"dialog": "open", "answer": str(document)}])
    writer.click("open")
    writer.wait_status("Saved on your device")
    writer.type(Keys.CONTROL, Keys.END)
    writer.wait_until("document.getElementById('caret').textContent === 'Ln 31, Col 1'")
    writer.click("new")
    writer.wait_until("document.getElementById('filename').textContent === 'Untitled.md'")
    document.write_text("only\ntwo lines\n")
    writer.click("open")
    writer.wait_until("document.getElementById('filename').textContent === 'shrinks.md'")
    writer.idle()
    assert writer.status() == "Saved on your device"
    assert writer.text_of("caret") == "Ln 1, Col 1"
