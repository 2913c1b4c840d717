"""The Writer's view modes, live preview, outline, footer and preview links on the real window."""

import struct
import zlib

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser_hook import fake_browser

PAUSED = ("Preview is paused for documents exceeding the text or image budget to keep editing "
          "responsive. The complete source remains editable and can be saved.")


def png_bytes(width=3, height=2):
    """A small valid RGB PNG."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\x20\x60\xa0" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


RICH_DOCUMENT = """# Field notes

Some *emphasis* and a [web link](https://example.org/page?x=1).

## Lists

- first
- second

1. one
2. two

### A table

| Name | Count |
| :--- | ---: |
| pens | 3 |

```python
print("hello")
```

![A logo](images/logo.png)

[Back to the top](#field-notes) and [nowhere](#no-such-heading) and <mailto:someone@example.org>.

[bad](javascript:alert(1))
"""


def open_document(start_writer, tmp_path, text, name="notes.md", **kwargs):
    document = tmp_path / name
    document.write_text(text)
    app, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)}], **kwargs)
    writer.click("open")
    writer.wait_status("Saved on your device")
    return app, writer


def mode_button(writer, mode):
    return writer.driver.find_element(By.CSS_SELECTOR, f"button[data-mode='{mode}']")


def switch_mode(writer, mode):
    mode_button(writer, mode).click()
    writer.wait_until("document.getElementById('panes').dataset.mode === arguments[0]", 15, mode)


def grouped(writer, number):
    """The number as the page's locale writes it (the test display may have no digit grouping)."""
    return writer.driver.execute_script("return new Intl.NumberFormat().format(arguments[0])", number)


def wait_preview(writer, selector, timeout=20):
    """Waits until the preview holds an element matching the selector."""
    writer.wait_until("document.querySelector('#preview ' + arguments[0]) !== null", timeout, selector)


def test_split_mode_renders_the_saved_document_with_its_relative_image(start_writer, tmp_path):
    (tmp_path / "images").mkdir()
    (tmp_path / "images" / "logo.png").write_bytes(png_bytes())
    _, writer = open_document(start_writer, tmp_path, RICH_DOCUMENT)
    assert writer.visible("preview") is False

    switch_mode(writer, "split")
    assert mode_button(writer, "split").get_attribute("aria-pressed") == "true"
    assert mode_button(writer, "source").get_attribute("aria-pressed") == "false"
    assert writer.visible("editor") and writer.visible("preview")
    wait_preview(writer, "img")

    rendered = writer.driver.execute_script("""
        const preview = document.getElementById('preview');
        const one = (selector) => preview.querySelector(selector);
        return {
          h1: one('h1').textContent, h1Id: one('h1').id, h1Line: one('h1').dataset.sourceLine,
          h2Line: one('h2').dataset.sourceLine,
          bullets: Array.from(preview.querySelectorAll('ul li'), (item) => item.textContent),
          numbers: Array.from(preview.querySelectorAll('ol li'), (item) => item.textContent),
          cells: Array.from(preview.querySelectorAll('table td'), (cell) => cell.textContent),
          tableLine: one('table').dataset.sourceLine,
          code: one('pre code').textContent, codeClass: one('pre code').className,
          image: one('img').getAttribute('src').slice(0, 22), alt: one('img').alt,
          chunks: preview.querySelectorAll(':scope > div.preview-chunk').length,
          markers: Array.from(preview.querySelector('.preview-chunk').childNodes)
            .filter((node) => node.nodeType === Node.COMMENT_NODE)
            .every((node) => node.data === 'quorvello-preview-block'),
          scriptLinks: preview.querySelectorAll('a[href^="javascript"]').length,
        };""")
    assert rendered == {
        "h1": "Field notes", "h1Id": "field-notes", "h1Line": "1", "h2Line": "5",
        "bullets": ["first", "second"], "numbers": ["one", "two"],
        "cells": ["pens", "3"], "tableLine": "15",
        "code": 'print("hello")\n', "codeClass": "language-python",
        "image": "data:image/png;base64,", "alt": "A logo",
        "chunks": 1, "markers": True, "scriptLinks": 0,
    }
    writer.wait_until("document.getElementById('count').textContent === arguments[0]", 15,
                      f"{grouped(writer, len(RICH_DOCUMENT))} characters · Markdown · UTF-8")
    assert writer.text_of("preview-status") == ""


def test_outline_lists_headings_and_a_click_in_read_mode_goes_to_split(start_writer, tmp_path):
    filler = "".join(f"paragraph {n}\n\n" for n in range(60))
    text = "# Top\n\n" + filler + "## Middle\n\n" + filler + "### Deep\n"
    _, writer = open_document(start_writer, tmp_path, text)
    writer.wait_until("document.querySelectorAll('#outline button').length === 3")
    entries = writer.driver.execute_script(
        "return Array.from(document.querySelectorAll('#outline button'),"
        " (b) => [b.textContent, b.style.paddingLeft])")
    assert entries == [["Top", "12px"], ["Middle", "22px"], ["Deep", "32px"]]

    switch_mode(writer, "read")
    assert not writer.visible("editor")
    wait_preview(writer, "h2")
    writer.driver.find_elements(By.CSS_SELECTOR, "#outline button")[1].click()
    writer.wait_until("document.getElementById('panes').dataset.mode === 'split'")
    middle_line = text.splitlines().index("## Middle") + 1
    writer.wait_until("document.getElementById('caret').textContent === arguments[0]", 15,
                      f"Ln {middle_line}, Col 1")
    # The preview was brought to the heading: it sits at the preview's top edge.
    writer.wait_until("""(() => {
        const preview = document.getElementById('preview');
        const heading = preview.querySelector('h2');
        return Math.abs(heading.getBoundingClientRect().top - preview.getBoundingClientRect().top) < 2;
      })()""")
    assert writer.driver.execute_script(
        "return document.activeElement.closest('#editor') !== null")


def test_a_paragraph_inserted_at_the_top_rerenders_one_block(start_writer, tmp_path):
    text = "".join(f"Paragraph number {n}.\n\n" for n in range(40))
    _, writer = open_document(start_writer, tmp_path, text)
    switch_mode(writer, "split")
    writer.wait_until("document.querySelectorAll('#preview p').length === 40")
    writer.driver.execute_script(
        "for (const node of document.querySelectorAll('#preview p')) node.__kept = true;")

    # The blank line goes in first, so that the typing in front of it never touches the old
    # first paragraph: each render in between replaces only the new block.
    writer.type(Keys.CONTROL, Keys.HOME)
    writer.type(Keys.ENTER, Keys.ENTER)
    writer.type(Keys.CONTROL, Keys.HOME)
    writer.type("Brand new opening.")
    writer.wait_until("document.querySelector('#preview p').textContent === 'Brand new opening.'")
    writer.wait_until("document.getElementById('preview-status').textContent === ''")
    state = writer.driver.execute_script("""
        const paragraphs = Array.from(document.querySelectorAll('#preview p'));
        return {
          count: paragraphs.length,
          fresh: paragraphs.filter((node) => node.__kept !== true).map((node) => node.textContent),
          lines: paragraphs.slice(0, 3).map((node) => node.dataset.sourceLine),
          last: paragraphs.at(-1).dataset.sourceLine,
        };""")
    assert state == {"count": 41, "fresh": ["Brand new opening."], "lines": ["1", "3", "5"], "last": "81"}
    writer.wait_until("document.getElementById('count').textContent.startsWith(arguments[0])", 15,
                      f"{grouped(writer, len(text) + 20)} characters")


def test_typing_in_source_mode_updates_outline_and_count_without_rendering(start_writer, tmp_path):
    text = "# One\n\ntext\n"
    _, writer = open_document(start_writer, tmp_path, text, name="notes.txt")
    writer.wait_until("document.getElementById('count').textContent === arguments[0]", 15,
                      f"{len(text)} characters · Plain text · UTF-8")
    writer.type_at_end("## Two")
    writer.wait_until("document.querySelectorAll('#outline button').length === 2")
    writer.wait_until("document.getElementById('count').textContent === arguments[0]", 15,
                      f"{len(text) + 6} characters · Plain text · UTF-8")
    assert writer.driver.execute_script("return document.getElementById('preview').childNodes.length") == 0
    assert writer.text_of("preview-status") == ""


def test_over_budget_text_pauses_the_preview(start_writer, tmp_path):
    paragraph = "word " * 200 + "\n\n"
    text = "# Large\n\n" + paragraph * (1200 * 1024 // len(paragraph))
    _, writer = open_document(start_writer, tmp_path, text, name="large.md")
    switch_mode(writer, "split")
    writer.wait_until("document.getElementById('preview-status').textContent === 'Large document · Source available'",
                      30)
    assert writer.text_of("preview") == PAUSED
    assert writer.driver.execute_script("return document.querySelectorAll('#outline button').length") == 1
    assert writer.text_of("count") == f"{grouped(writer, len(text))} characters · Markdown · UTF-8"

    # Back under the budget the paused text gives way to the rendered blocks.
    writer.type(Keys.CONTROL, "a")
    writer.type("# Small now")
    wait_preview(writer, "h1", 30)
    assert writer.text_of("preview-status") == ""
    assert writer.driver.execute_script(
        "return document.getElementById('preview').textContent.includes('Preview is paused')") is False


def test_preview_links(start_writer, tmp_path):
    hook = fake_browser(tmp_path)
    (tmp_path / "images").mkdir()
    (tmp_path / "images" / "logo.png").write_bytes(png_bytes())
    app, writer = open_document(start_writer, tmp_path, RICH_DOCUMENT, extra_environment=hook.environment)
    switch_mode(writer, "read")
    wait_preview(writer, "a[href^='https:']")

    writer.driver.find_element(By.CSS_SELECTOR, "#preview a[href^='https:']").click()
    writer.wait_status("Opened link in your default browser.")
    assert hook.wait_for(1) == ["https://example.org/page?x=1"]

    writer.driver.find_element(By.CSS_SELECTOR, "#preview a[href='#no-such-heading']").click()
    writer.wait_status("This heading was not found in the preview.")

    writer.driver.find_element(By.CSS_SELECTOR, "#preview a[href^='mailto:']").click()
    writer.wait_status("Open this link from the desktop app.")

    writer.driver.execute_script("document.getElementById('preview').scrollTop = 0")
    writer.driver.find_element(By.CSS_SELECTOR, "#preview a[href='#field-notes']").click()
    writer.wait_until("document.activeElement && document.activeElement.id === 'field-notes'")

    # A script address never becomes a link, and the host refuses one asked for directly.
    assert writer.driver.execute_script(
        "return document.querySelectorAll('#preview a[href^=\"javascript\"]').length") == 0
    assert "[bad](javascript:alert(1))" in writer.text_of("preview")
    refused = app.invoke("open_document_link", {"url": "javascript:alert(1)"})
    assert refused == {"error": "Only HTTP and HTTPS document links can be opened."}
    # The page was never navigated away and nothing but the web address was launched.
    assert writer.driver.execute_script("return location.href").startswith("app://localhost/")
    assert hook.launched() == ["https://example.org/page?x=1"]


def test_split_read_split_returns_the_editor_to_its_scroll_position(start_writer, tmp_path):
    text = "".join(f"# Section {n}\n\nBody of section {n}.\n\n" for n in range(150))
    _, writer = open_document(start_writer, tmp_path, text)
    switch_mode(writer, "split")
    wait_preview(writer, "h1")
    writer.driver.execute_script("document.querySelector('#editor .cm-scroller').scrollTop = 1500")
    # The preview follows the editor in split mode.
    writer.wait_until("document.getElementById('preview').scrollTop > 0")
    # The editor may settle a few pixels away from the offset asked for; that is the position.
    scrolled = writer.driver.execute_script("return document.querySelector('#editor .cm-scroller').scrollTop")
    assert scrolled > 1000

    switch_mode(writer, "read")
    assert not writer.visible("editor")
    switch_mode(writer, "split")
    writer.wait_until("Math.abs(document.querySelector('#editor .cm-scroller').scrollTop - arguments[0]) < 1",
                      15, scrolled)


def test_find_switches_read_mode_to_source(start_writer, tmp_path):
    _, writer = open_document(start_writer, tmp_path, "# Title\n\nfind me\n")
    switch_mode(writer, "read")
    writer.click("find")
    writer.wait_until("document.getElementById('panes').dataset.mode === 'source'")
    writer.wait_until("document.querySelector('#editor .cm-search') !== null")
    assert mode_button(writer, "source").get_attribute("aria-pressed") == "true"
    assert not writer.visible("preview")


def test_a_resumed_position_brings_read_mode_back_to_split(start_writer, tmp_path):
    document = tmp_path / "resume.md"
    document.write_text("".join(f"line {number}\n\n" for number in range(1, 41)))
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)},
                                      {"dialog": "open", "answer": str(document)}])
    writer.click("open")
    writer.wait_status("Saved on your device")
    writer.type(Keys.CONTROL, Keys.HOME)
    for _ in range(20):
        writer.type(Keys.ARROW_DOWN)
    writer.wait_until("document.getElementById('caret').textContent === 'Ln 21, Col 1'")
    writer.click("new")
    writer.wait_until("document.getElementById('filename').textContent === 'Untitled.md'")

    switch_mode(writer, "read")
    writer.click("open")
    writer.wait_status("Resumed at line 21.")
    assert writer.driver.execute_script("return document.getElementById('panes').dataset.mode") == "split"
    assert writer.visible("editor")
    assert writer.text_of("caret") == "Ln 21, Col 1"


# Records every render request's named list and what came back; on request it names a list the
# host never issued, or makes an answer reuse a list other than the one the page holds.
RENDER_LOG = """
window.__renders = [];
window.__tamper = null;
const bridge = window.__quorvello;
const original = bridge.invoke;
bridge.invoke = async (command, args) => {
  if (command !== 'render_preview') return original(command, args);
  const entry = { base: args.base ?? null, textBytes: args.text.length };
  if (window.__tamper === 'base' && args.base !== undefined) {
    window.__tamper = null;
    args = { ...args, base: args.base + 1000 };
  }
  const result = await original(command, args);
  // A small answer is the JSON value itself; a large one its JSON text as bytes.
  const answer = result instanceof Uint8Array ? JSON.parse(new TextDecoder().decode(result)) : result;
  Object.assign(entry, {
    reuse: answer.reuse ?? null, sent: answer.blocks && answer.blocks.length, resend: answer.resend === true,
  });
  window.__renders.push(entry);
  if (window.__tamper === 'reuse' && answer.reuse) {
    window.__tamper = null;
    return { ...answer, reuse: { ...answer.reuse, base: answer.reuse.base - 1 } };
  }
  return result;
};"""

FORTY = "".join(f"Paragraph number {n}.\n\n" for n in range(40))


def keep_marks(writer):
    writer.driver.execute_script(
        "for (const node of document.querySelectorAll('#preview p')) node.__kept = true;")


def type_in_middle(writer, text):
    """Types at the end of paragraph 20 and waits for the preview to show it."""
    writer.type(Keys.CONTROL, Keys.HOME)
    writer.type(*([Keys.ARROW_DOWN] * 40), Keys.END, text)
    writer.wait_until("document.querySelectorAll('#preview p')[20].textContent.endsWith(arguments[0])", 15, text)


def fresh_paragraphs(writer):
    return writer.driver.execute_script(
        "return Array.from(document.querySelectorAll('#preview p'))"
        ".filter((node) => node.__kept !== true).map((node) => node.textContent)")


def renders_since(writer, count):
    return writer.driver.execute_script("return window.__renders.slice(arguments[0])", count)


def settled_renders(writer, count):
    """The renders since `count`, once no request is in flight any more."""
    writer.wait_until("document.getElementById('preview-status').textContent === ''")
    return renders_since(writer, count)


def test_a_keystroke_gets_only_the_changed_block_and_an_unknown_list_the_whole_one(start_writer, tmp_path):
    other = tmp_path / "other.md"
    other.write_text("# Other\n\nshort\n")
    document = tmp_path / "forty.md"
    document.write_text(FORTY)
    _, writer = start_writer(dialogs=[{"dialog": "open", "answer": str(document)},
                                      {"dialog": "open", "answer": str(other)}])
    writer.click("open")
    writer.wait_status("Saved on your device")
    writer.driver.execute_script(RENDER_LOG)
    switch_mode(writer, "split")
    writer.wait_until("document.querySelectorAll('#preview p').length === 40")
    keep_marks(writer)

    done = len(settled_renders(writer, 0))
    type_in_middle(writer, "!")
    renders = settled_renders(writer, done)
    # Only the typed character went to the host, and only the changed block came back.
    assert renders[-1]["base"] is not None and renders[-1]["textBytes"] == 1
    assert renders[-1]["reuse"] is not None and renders[-1]["sent"] == 1
    assert fresh_paragraphs(writer) == ["Paragraph number 20.!"]

    # A list the host does not hold (here one it never issued): the host asks for the whole
    # text and answers the whole list; the preview still replaces only the changed paragraph.
    keep_marks(writer)
    done += len(renders)
    writer.driver.execute_script("window.__tamper = 'base'")
    type_in_middle(writer, "?")
    renders = settled_renders(writer, done)
    assert [(entry["resend"], entry["base"] is None) for entry in renders] == [(True, False), (False, True)]
    assert renders[-1]["textBytes"] == len(FORTY.encode()) + 2
    assert renders[-1]["reuse"] is None and renders[-1]["sent"] == 40
    assert fresh_paragraphs(writer) == ["Paragraph number 20.!?"]

    # The whole list is held again, so the next keystroke is back to the changed block only.
    done += len(renders)
    type_in_middle(writer, "+")
    renders = settled_renders(writer, done)
    assert renders[-1]["reuse"] is not None and renders[-1]["sent"] == 1

    # After another document is loaded the page holds no list and names none.
    done += len(renders)
    writer.click("open")
    writer.answer_unsaved("discard")
    writer.wait_until("document.getElementById('filename').textContent === 'other.md'")
    writer.wait_until("document.querySelector('#preview h1') !== null")
    renders = settled_renders(writer, done)
    assert renders[0]["base"] is None and renders[0]["reuse"] is None
    assert writer.text_of("preview").strip().startswith("Other")


def test_an_answer_reusing_a_list_the_page_does_not_hold_is_asked_for_again_in_full(start_writer, tmp_path):
    _, writer = open_document(start_writer, tmp_path, FORTY)
    writer.driver.execute_script(RENDER_LOG)
    switch_mode(writer, "split")
    writer.wait_until("document.querySelectorAll('#preview p').length === 40")
    keep_marks(writer)
    done = len(settled_renders(writer, 0))

    writer.driver.execute_script("window.__tamper = 'reuse'")
    type_in_middle(writer, "!")
    renders = settled_renders(writer, done)
    # The tampered answer was dropped, and the page asked again naming no list.
    assert [(entry["base"] is None, entry["reuse"] is None) for entry in renders] == [(False, False), (True, True)]
    assert renders[-1]["sent"] == 40
    assert fresh_paragraphs(writer) == ["Paragraph number 20.!"]
    assert writer.visible("error") is False
    assert len(writer.driver.find_elements(By.CSS_SELECTOR, "#preview p")) == 40
