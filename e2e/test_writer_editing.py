"""The Writer's editing behaviours on the real window: Enter continuation, the formatting
toolbar, the paste pipeline, image insertion through the scripted picker and the table editor."""

import base64
import struct
import zlib

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

TABLE_HELP = ("Tab moves between fields. Select a cell before adding or removing a row or column. "
              "The first row is the header.")


def png_bytes(width, height):
    """A valid RGB PNG with a little pattern."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes((x * 7 + y) % 256 for x in range(width) for _ in range(3))
                    for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def jpeg_size(data):
    """(width, height) from a JPEG's start-of-frame segment."""
    at = 2
    while at < len(data):
        marker = data[at + 1]
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + length
    raise ValueError("no frame header")


def png_size(data):
    return struct.unpack(">II", data[16:24])


def new_document(writer):
    """An empty untitled draft with the caret in the editor."""
    writer.click("new")
    writer.wait_until("document.querySelector('#editor .cm-content').textContent === ''")
    writer.idle()
    writer.driver.find_element(By.CSS_SELECTOR, "#editor .cm-content").click()


def paste(writer, text=None, html=None):
    """Pastes a clipboard with these items into the editor, as the browser would deliver it."""
    writer.driver.execute_script(
        """const [text, html] = arguments;
           const data = new DataTransfer();
           if (text !== null) data.setData('text/plain', text);
           if (html !== null) data.setData('text/html', html);
           const content = document.querySelector('#editor .cm-content');
           content.focus();
           content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));""",
        text, html)


def editor_text_is(writer, expected, timeout=15):
    writer.wait_until(
        "Array.from(document.querySelectorAll('#editor .cm-line'), (l) => l.textContent).join('\\n') === arguments[0]",
        timeout, expected)


def format_button(writer, name):
    return writer.driver.find_element(By.CSS_SELECTOR, f".writer-formatting button[data-format='{name}']")


def test_the_bar_has_its_groups_titles_and_keys(start_writer):
    _, writer = start_writer()
    names = writer.driver.execute_script(
        """const bar = document.querySelector('.writer-tools[aria-label="Insert and edit"]');
           return Array.from(bar.children, (child) => child.id || child.className);""")
    # Other tools (the appearance panel) may follow the history group.
    assert names[:4] == ["writer-formatting", "writer-image", "writer-table", "writer-history"]
    # The bar follows the document bar.
    assert writer.driver.execute_script(
        "return document.getElementById('document-bar').nextElementSibling.getAttribute('aria-label')") == \
        "Insert and edit"
    titles = writer.driver.execute_script(
        "return Array.from(document.querySelectorAll('.writer-formatting button'), (b) => b.title)")
    assert titles == ["Bold (Ctrl B)", "Italic (Ctrl I)", "Heading", "List", "Quote", "Code (Ctrl Shift C)",
                      "Link (Ctrl K)", "Formula"]
    assert writer.text_of("writer-image") == "Insert image"
    assert writer.text_of("writer-table") == "Edit table"


def test_bold_from_the_toolbar_then_undo_and_redo(start_writer):
    _, writer = start_writer()
    new_document(writer)
    writer.type("hello world")
    writer.type(Keys.SHIFT, Keys.CONTROL, Keys.ARROW_LEFT)
    format_button(writer, "bold").click()
    editor_text_is(writer, "hello **world**")
    # The word stays selected: the same button unwraps it again, as its own undo step.
    format_button(writer, "bold").click()
    editor_text_is(writer, "hello world")
    writer.driver.find_element(By.XPATH, "//div[@class='writer-history']/button[text()='Undo']").click()
    editor_text_is(writer, "hello **world**")
    writer.driver.find_element(By.XPATH, "//div[@class='writer-history']/button[text()='Redo']").click()
    editor_text_is(writer, "hello world")
    writer.wait_status("Unsaved changes")


def test_formatting_keys_and_line_commands(start_writer):
    _, writer = start_writer()
    new_document(writer)
    writer.type("one", Keys.SHIFT, Keys.HOME)
    writer.type(Keys.CONTROL, "k")
    # The link's address is selected: typing replaces it.
    writer.type("https://example.org")
    editor_text_is(writer, "[one](https://example.org)")
    writer.type(Keys.CONTROL, "a")
    format_button(writer, "heading").click()
    editor_text_is(writer, "## [one](https://example.org)")
    format_button(writer, "heading").click()
    editor_text_is(writer, "[one](https://example.org)")


def test_enter_continues_lists_and_quotes_in_the_real_editor(start_writer):
    _, writer = start_writer()
    new_document(writer)
    writer.type("- one", Keys.ENTER, "two", Keys.ENTER)
    editor_text_is(writer, "- one\n- two\n- ")
    writer.type(Keys.ENTER)
    editor_text_is(writer, "- one\n- two\n")
    writer.type("1) first", Keys.ENTER, "second", Keys.ENTER, Keys.ENTER)
    writer.type("- [x] done", Keys.ENTER, "next", Keys.ENTER, Keys.ENTER)
    writer.type("> quoted", Keys.ENTER, "- inner", Keys.ENTER, Keys.ENTER)
    editor_text_is(writer, "- one\n- two\n1) first\n2) second\n- [x] done\n- [ ] next\n> quoted\n> - inner\n")
    # Inside a fenced code block Enter is an ordinary line break.
    writer.type("```", Keys.ENTER, "- code", Keys.ENTER, "x")
    assert writer.editor_text().endswith("```\n- code\nx")


def test_enter_in_a_fence_at_the_end_of_a_large_document(start_writer, tmp_path):
    # The editor's own tree stops long before the end of a document this large.
    block = "## A heading\n\nSome words with `code` and *emphasis*.\n\n- an item\n- another item\n\n"
    document = tmp_path / "large.md"
    document.write_text(block * (2 * 1024 * 1024 // len(block)) + "```\n- item")
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)}])
    writer.click("open")
    writer.wait_until("document.getElementById('filename').textContent === 'large.md'", timeout=60)
    writer.idle(timeout=60)
    content = writer.driver.find_element(By.CSS_SELECTOR, "#editor .cm-content")
    content.click()
    content.send_keys(Keys.CONTROL, Keys.END)
    view = "document.querySelector('#editor .cm-content').cmTile.root.view"
    # Until the background scan for parse restart points has covered the text, Enter there
    # decides from the editor's own tree, which stops long before the end of this document.
    writer.wait_until(
        f"{view}.state.values.some((value) => value !== null && typeof value === 'object' && "
        f"Array.isArray(value.points) && Array.isArray(value.pending) && value.pending.length === 0 && "
        f"value.scanned + 4096 >= {view}.state.doc.length)", 60)
    tail = f"return {view}.state.doc.sliceString(-40)"
    writer.type(Keys.ENTER, "a")
    assert writer.driver.execute_script(tail).endswith("```\n- item\na")
    writer.type(Keys.ENTER, "```", Keys.ENTER, Keys.ENTER, "- one", Keys.ENTER, "two")
    assert writer.driver.execute_script(tail).endswith("```\n- item\na\n```\n\n- one\n- two")


def test_paste_makes_links_tables_and_leaves_plain_text(start_writer):
    _, writer = start_writer()
    new_document(writer)
    writer.type("docs", Keys.SHIFT, Keys.HOME)
    paste(writer, text="https://example.org/a(b)")
    editor_text_is(writer, "[docs](https://example.org/a%28b%29)")
    writer.type(Keys.CONTROL, Keys.END)
    writer.type(Keys.ENTER)
    paste(writer, text="https://example.org")
    editor_text_is(writer, "[docs](https://example.org/a%28b%29)\nhttps://example.org")
    writer.type(Keys.ENTER)
    paste(writer, text="Item\tQty\r\nApples\t3\r\nPears\t5\r\n")
    editor_text_is(writer, "[docs](https://example.org/a%28b%29)\nhttps://example.org\n"
                           "| Item | Qty |\n| --- | --- |\n| Apples | 3 |\n| Pears | 5 |")
    writer.type(Keys.ENTER)
    paste(writer, text="a\tb\tc\n")
    assert writer.editor_text().endswith("| Pears | 5 |\na\tb\tc\n")


def test_rich_html_paste_goes_through_the_host_conversion(start_writer):
    _, writer = start_writer()
    new_document(writer)
    paste(writer, text="Title bold", html="<h2>Title</h2><p><strong>bold</strong></p><script>alert(1)</script>")
    editor_text_is(writer, "## Title\n\n**bold**")
    writer.type(Keys.CONTROL, Keys.END)
    writer.type(Keys.ENTER)
    # Only spans and paragraphs: the plain text is pasted.
    paste(writer, text="just words", html="<p><span>just</span> words</p>")
    editor_text_is(writer, "## Title\n\n**bold**\njust words")
    # Over the conversion limit: plain text, no conversion.
    writer.type(Keys.ENTER)
    big = "<b>x</b>" + "y" * 500_000
    paste(writer, text="plain fallback", html=big)
    editor_text_is(writer, "## Title\n\n**bold**\njust words\nplain fallback")


def test_image_from_the_scripted_picker_is_embedded_and_previewed(start_writer, tmp_path):
    picture = tmp_path / "figure.png"
    picture.write_bytes(png_bytes(64, 48))
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(picture)},
                                      {"dialog": "open", "answer": None}])
    new_document(writer)
    writer.type("Before")
    writer.click("writer-image")
    writer.wait_until("document.querySelector('#editor .cm-content').textContent.includes('![Image description]')")
    text = writer.driver.execute_script("return document.querySelector('#editor .cm-content').textContent")
    prefix = "Before![Image description](data:image/png;base64,"
    assert text.startswith(prefix) and text.endswith(")")
    # Embedded unchanged: the small PNG's own bytes.
    assert base64.b64decode(text[len(prefix):-1]) == picture.read_bytes()
    lines = writer.editor_text().split("\n")
    assert lines[0] == "Before" and lines[1] == "" and lines[2].startswith("![Image description](")
    assert lines[3:] == ["", ""]
    # The words "Image description" are selected.
    assert writer.driver.execute_script("return window.getSelection().toString()") == "Image description"
    assert not writer.element("writer-image").get_attribute("disabled")

    writer.driver.find_element(By.CSS_SELECTOR, "button[data-mode='split']").click()
    writer.wait_until("document.querySelector('#preview img[src^=\"data:image/png;base64,\"]') !== null")
    assert writer.driver.execute_script("return document.querySelector('#preview img').alt") == "Image description"

    # A cancelled picker changes nothing.
    before = writer.editor_text()
    writer.click("writer-image")
    writer.wait_until("!document.getElementById('writer-image').disabled")
    assert writer.editor_text() == before


def test_large_jpeg_is_scaled_and_a_gif_is_refused(start_writer, tmp_path):
    photo = tmp_path / "photo.jpg"
    fake = tmp_path / "animation.png"
    fake.write_bytes(b"GIF89a" + b"\x00" * 64)
    saved = tmp_path / "with-photo.md"
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(photo)},
                                      {"dialog": "save", "answer": str(saved)},
                                      {"dialog": "open", "answer": str(fake)}])
    # A 4,000 x 3,000 photograph drawn and encoded by the page itself.
    encoded = writer.driver.execute_script(
        """const canvas = document.createElement('canvas');
           canvas.width = 4000; canvas.height = 3000;
           const context = canvas.getContext('2d');
           const gradient = context.createLinearGradient(0, 0, 4000, 3000);
           gradient.addColorStop(0, '#204060'); gradient.addColorStop(1, '#e0c080');
           context.fillStyle = gradient; context.fillRect(0, 0, 4000, 3000);
           for (let i = 0; i < 400; i++) { context.fillStyle = `hsl(${i * 37 % 360} 60% 50%)`;
             context.fillRect((i * 97) % 4000, (i * 53) % 3000, 120, 80); }
           return canvas.toDataURL('image/jpeg', 0.95).split(',')[1];""")
    photo.write_bytes(base64.b64decode(encoded))
    assert jpeg_size(photo.read_bytes()) == (4000, 3000)
    new_document(writer)
    writer.click("writer-image")
    writer.wait_until("document.querySelector('#editor .cm-content').textContent.includes('![Image description]')",
                      timeout=60)
    # The editor draws only part of a very long line: the saved file has the whole text.
    writer.shortcut("s")
    writer.wait_status("Saved on your device")
    text = saved.read_text()
    start = text.index("data:image/jpeg;base64,") + len("data:image/jpeg;base64,")
    payload = base64.b64decode(text[start:text.index(")", start)])
    assert jpeg_size(payload) == (2000, 1500)
    assert len(payload) < 750_000

    before = writer.editor_text()
    writer.click("writer-image")
    writer.wait_until("!document.getElementById('error').hidden")
    assert writer.text_of("error") == "Choose a PNG, JPEG or WebP image."
    assert writer.editor_text() == before


def open_table_editor(writer):
    writer.click("writer-table")
    writer.wait_until("document.querySelector('dialog.table-editor[open]') !== null")
    return writer.driver.find_element(By.CSS_SELECTOR, "dialog.table-editor")


def test_table_editor_round_trip(start_writer):
    _, writer = start_writer()
    new_document(writer)
    paste(writer, text="Intro\n\n| Name | Count |\n|:---|---:|\n| pens | 3 |\n| ink \\| wash | `a|b` |\n\nAfter")
    editor_text_is(writer, "Intro\n\n| Name | Count |\n|:---|---:|\n| pens | 3 |\n| ink \\| wash | `a|b` |\n\nAfter")
    writer.type(Keys.CONTROL, Keys.HOME)
    # A held modifier would apply to every key of one call: the arrows go separately.
    writer.type(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN)
    dialog = open_table_editor(writer)
    assert dialog.find_element(By.TAG_NAME, "h2").text == "Edit Markdown table"
    assert dialog.find_element(By.CLASS_NAME, "table-editor-help").text == TABLE_HELP
    values = writer.driver.execute_script(
        "return Array.from(document.querySelectorAll('dialog.table-editor input'), (i) => i.value)")
    assert values == ["Name", "Count", "pens", "3", "ink | wash", "`a|b`"]
    aligns = writer.driver.execute_script(
        "return Array.from(document.querySelectorAll('dialog.table-editor select'), (s) => [s.value, s.getAttribute('aria-label')])")
    # ":---" is shown as left, "---".
    assert aligns == [["---", "Column 1 alignment"], ["---:", "Column 2 alignment"]]

    cell = dialog.find_element(By.CSS_SELECTOR, "input[aria-label='Row 2, column 1']")
    cell.clear()
    cell.send_keys("pencils")
    dialog.find_element(By.XPATH, ".//button[text()='Add row']").click()
    added = dialog.find_element(By.CSS_SELECTOR, "input[aria-label='Row 3, column 1']")
    assert added.get_attribute("value") == ""
    added.send_keys("new")
    writer.driver.execute_script(
        """const select = document.querySelector('dialog.table-editor select[aria-label="Column 1 alignment"]');
           select.value = ':---:'; select.dispatchEvent(new Event('change'));""")
    # The header row cannot be removed.
    dialog.find_element(By.CSS_SELECTOR, "input[aria-label='Row 1, column 2']").click()
    dialog.find_element(By.XPATH, ".//button[text()='Remove row']").click()
    assert dialog.find_element(By.CLASS_NAME, "table-editor-message").text == \
        "The header row is required. Select a body row."
    dialog.find_element(By.XPATH, ".//button[text()='Apply table']").click()
    writer.wait_until("document.querySelector('dialog.table-editor') === null")
    editor_text_is(writer, "Intro\n\n| Name | Count |\n| :---: | ---: |\n| pencils | 3 |\n| new |  |\n"
                           "| ink \\| wash | `a\\|b` |\n\nAfter")


def test_table_editor_inserts_a_new_table_and_cancel_changes_nothing(start_writer):
    _, writer = start_writer()
    new_document(writer)
    writer.type("Text")
    dialog = open_table_editor(writer)
    assert dialog.find_element(By.TAG_NAME, "h2").text == "Insert Markdown table"
    dialog.find_element(By.XPATH, ".//button[text()='Cancel']").click()
    writer.wait_until("document.querySelector('dialog.table-editor') === null")
    editor_text_is(writer, "Text")
    dialog = open_table_editor(writer)
    dialog.find_element(By.XPATH, ".//button[text()='Add column']").click()
    assert len(dialog.find_elements(By.CSS_SELECTOR, "select")) == 3
    dialog.find_element(By.XPATH, ".//button[text()='Apply table']").click()
    writer.wait_until("document.querySelector('dialog.table-editor') === null")
    editor_text_is(writer, "Text\n\n| Column 1 |  | Column 2 |\n| --- | --- | --- |\n|  |  |  |\n\n")


def test_indented_tables_are_left_to_source(start_writer):
    _, writer = start_writer()
    new_document(writer)
    paste(writer, text="- item\n\n  | a | b |\n  | --- | --- |\n  | 1 | 2 |")
    writer.type(Keys.CONTROL, Keys.END)
    writer.click("writer-table")
    writer.wait_until("!document.getElementById('error').hidden")
    assert writer.text_of("error") == "Use Source to edit indented or nested tables. The draft is unchanged."
    assert writer.driver.execute_script("return document.querySelector('dialog.table-editor')") is None


def test_focus_mode_hides_the_bar_and_find_opens_the_search_panel(start_writer):
    _, writer = start_writer()
    writer.click("focus")
    assert writer.text_of("focus") == "Exit focus"
    assert not writer.driver.find_element(By.ID, "writer-image").is_displayed()
    writer.type(Keys.ESCAPE)
    writer.wait_until("!document.body.classList.contains('focused')")
    assert writer.text_of("focus") == "Focus"
    writer.click("find")
    writer.wait_until("document.querySelector('#editor .cm-panels-top .cm-search') !== null")


def test_table_editor_refuses_a_changed_draft(start_writer):
    _, writer = start_writer()
    new_document(writer)
    writer.type("Text")
    dialog = open_table_editor(writer)
    # The draft changes behind the dialog (as a reload or an open request would change it).
    writer.driver.execute_script(
        "document.querySelector('#editor .cm-content').cmTile.root.view.dispatch({ changes: { from: 0, insert: 'New ' } })")
    dialog.find_element(By.XPATH, ".//button[text()='Apply table']").click()
    writer.wait_until("document.querySelector('dialog.table-editor') === null")
    writer.wait_until("!document.getElementById('error').hidden")
    assert writer.text_of("error") == "The draft changed. Reopen the table editor."
    editor_text_is(writer, "New Text")


def test_pasted_and_dropped_image_files_are_inserted(start_writer):
    _, writer = start_writer()
    new_document(writer)
    writer.type("Start")
    encoded = base64.b64encode(png_bytes(8, 8)).decode()
    writer.driver.execute_script(
        """const [encoded] = arguments;
           const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
           const data = new DataTransfer();
           data.items.add(new File([bytes], 'pasted.png', { type: 'image/png' }));
           const content = document.querySelector('#editor .cm-content');
           content.focus();
           content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));""",
        encoded)
    writer.wait_until("document.querySelector('#editor .cm-content').textContent.includes('![Image description]')")
    assert writer.editor_text().startswith("Start\n\n![Image description](data:image/png;base64,")
    # A dropped image lands where it is dropped: here at the start of the first line.
    writer.driver.execute_script(
        """const [encoded] = arguments;
           const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
           const data = new DataTransfer();
           data.items.add(new File([bytes], 'dropped.png', { type: 'image/png' }));
           const line = document.querySelector('#editor .cm-line');
           const box = line.getBoundingClientRect();
           line.dispatchEvent(new DragEvent('drop', { dataTransfer: data, clientX: box.left + 1, clientY: box.top + box.height / 2,
                                                      bubbles: true, cancelable: true }));""",
        encoded)
    writer.wait_until("document.querySelector('#editor .cm-line').textContent === ''")
    lines = writer.editor_text().split("\n")
    assert lines[2].startswith("![Image description](data:image/png;base64,")
    assert lines[4] == "Start"
