"""Document links, Writer images and the preview path through the real host."""

import base64
import struct
import zlib

import json

import pytest

from browser_hook import fake_browser


def tiny_png():
    """A real 1x1 grey PNG."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"\x00\x80")) + chunk(b"IEND", b""))


def invoke_bytes(app, command, args, byte_arguments):
    """Calls a command whose named arguments include byte arrays given as text; byte results
    come back as {"bytes": [..]} so that they survive the WebDriver."""
    return app.driver.execute_async_script(
        """const [command, args, byteArguments, done] = arguments;
           for (const [name, text] of Object.entries(byteArguments)) {
             args[name] = new TextEncoder().encode(text);
           }
           const plain = (value) => value instanceof Uint8Array ? { bytes: Array.from(value) }
             : Array.isArray(value) ? value.map(plain) : value;
           window.__quorvello.invoke(command, args)
             .then((ok) => done({ ok: plain(ok === undefined ? null : ok) }),
                   (error) => done({ error: String(error) }));""",
        command, args, byte_arguments)


def render_preview(app, revision, text, preview=True):
    answer = invoke_bytes(app, "render_preview", {"revision": revision, "preview": preview},
                          {"text": text})
    if "error" in answer:
        return answer
    # A small answer is the JSON value itself; a large one its JSON text as bytes.
    if isinstance(answer["ok"], dict) and set(answer["ok"]) == {"bytes"}:
        return {"ok": json.loads(bytes(answer["ok"]["bytes"]).decode("utf-8"))}
    return answer


@pytest.fixture
def browser(tmp_path):
    return fake_browser(tmp_path)


def test_web_link_opens_in_the_default_browser(start_app, browser):
    app = start_app(extra_environment=browser.environment)
    assert app.invoke("open_document_link", {"url": "https://example.com/a b?q=1#top"}) == {"ok": None}
    assert browser.wait_for(1) == ["https://example.com/a%20b?q=1#top"]


REFUSED_LINKS = [
    ("javascript:alert(1)", "Only HTTP and HTTPS document links can be opened."),
    ("file:///etc/passwd", "Only HTTP and HTTPS document links can be opened."),
    ("mailto:someone@example.com", "Only HTTP and HTTPS document links can be opened."),
    ("https://user@example.com/", "Only HTTP and HTTPS document links can be opened."),
    ("https://user:pw@example.com/", "Only HTTP and HTTPS document links can be opened."),
    ("https://example.com/\tx", "This document link is invalid."),
    ("not a link", "This document link is invalid."),
]


def test_other_links_are_refused_and_nothing_starts(start_app, browser):
    app = start_app(extra_environment=browser.environment)
    for url, message in REFUSED_LINKS:
        answer = app.invoke("open_document_link", {"url": url})
        assert message in answer.get("error", ""), (url, answer)
    # A following good link is the only launch ever logged.
    assert app.invoke("open_document_link", {"url": "http://example.org/"}) == {"ok": None}
    assert browser.wait_for(1) == ["http://example.org/"]


def saved_document(tmp_path):
    folder = tmp_path / "docs"
    (folder / "img").mkdir(parents=True)
    (folder / "img" / "chart.png").write_bytes(tiny_png())
    (tmp_path / "secret.png").write_bytes(tiny_png())
    (folder / "escape.png").symlink_to(tmp_path / "secret.png")
    document = folder / "notes.md"
    document.write_text("# Notes\n\n![chart](img/chart.png)\n")
    return document


def test_read_writer_images_next_to_the_saved_document(start_app, tmp_path):
    document = saved_document(tmp_path)
    app = start_app(dialogs=[{"dialog": "open", "answer": str(document)}])
    # An untitled draft has no folder: nothing resolves.
    untitled = invoke_bytes(app, "read_writer_images", {"sources": ["img/chart.png"]}, {})
    assert untitled == {"ok": [["img/chart.png", None]]}
    assert app.invoke("open_document")["ok"]["name"] == "notes.md"
    answer = invoke_bytes(app, "read_writer_images",
                          {"sources": ["img/chart.png", "./img/chart.png", "../secret.png",
                                       "escape.png", "img/chart.png#x"]}, {})
    pairs = answer["ok"]
    assert [pair[0] for pair in pairs] == ["img/chart.png", "./img/chart.png", "../secret.png",
                                           "escape.png", "img/chart.png#x"]
    assert bytes(pairs[0][1]["bytes"]) == tiny_png()
    assert bytes(pairs[1][1]["bytes"]) == tiny_png()
    assert [pair[1] for pair in pairs[2:]] == [None, None, None]
    too_many = app.invoke("read_writer_images", {"sources": [f"{i}.png" for i in range(17)]})
    assert "Preview supports up to 16 relative images." in too_many["error"]


def test_render_preview_embeds_a_relative_image(start_app, tmp_path):
    document = saved_document(tmp_path)
    app = start_app(dialogs=[{"dialog": "open", "answer": str(document)}])
    app.invoke("open_document")
    text = "# Notes\n\n![chart](img/chart.png)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"
    answer = render_preview(app, 3, text)["ok"]
    assert answer["revision"] == 3
    assert answer["characters"] == len(text)
    assert answer["headings"] == [{"text": "Notes", "line": 1, "level": 1}]
    blocks = answer["blocks"]
    assert [block["line"] for block in blocks] == [0, 2, 4]
    expected = "data:image/png;base64," + base64.b64encode(tiny_png()).decode()
    assert f'src="{expected}"' in blocks[1]["html"]
    assert blocks[2]["html"].startswith("<table")


def test_render_preview_in_source_mode_has_no_blocks(app):
    answer = render_preview(app, 1, "# Only the outline\n", preview=False)["ok"]
    assert answer["blocks"] is None
    assert answer["headings"] == [{"text": "Only the outline", "line": 1, "level": 1}]


def test_render_preview_refuses_a_bad_argument_with_the_channels_message(app):
    answer = app.invoke("render_preview", {"revision": 1, "text": "not bytes", "preview": True})
    assert "text" in answer["error"]
