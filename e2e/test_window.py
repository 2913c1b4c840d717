"""The window, the embedded page and its content security policy."""

import xwindow


def test_window_has_its_title_and_size(app):
    screen, window = xwindow.find_window()
    geometry = window.get_geometry()
    assert (geometry.width, geometry.height) == (1240, 820)
    hints = window.get_wm_normal_hints()
    assert (hints.min_width, hints.min_height) == (960, 640)
    assert app.driver.title == "Quorvello"
    assert app.driver.find_element("id", "product-name").text == "Quorvello"


def test_page_runs_inside_the_desktop_host(app):
    assert app.driver.current_url == "app://localhost/index.html"
    assert app.driver.execute_script("return window.__QUORVELLO_DESKTOP__ === true && window.isSecureContext")


FETCH = """const [path, done] = arguments;
fetch(path).then((r) => r.text().then((body) => done({
  status: r.status, type: r.headers.get('content-type'),
  policy: r.headers.get('content-security-policy'), body })));"""


def test_html_carries_the_content_security_policy_and_unknown_paths_get_the_entry_page(app):
    entry = app.driver.execute_async_script(FETCH, "/index.html")
    assert entry["status"] == 200 and entry["type"].startswith("text/html")
    for directive in ("default-src 'self'", "script-src 'self' 'wasm-unsafe-eval'", "object-src 'none'",
                      "frame-src 'none'", "base-uri 'none'", "img-src 'self' data: blob:"):
        assert directive in entry["policy"]

    missing = app.driver.execute_async_script(FETCH, "/no/such/page")
    assert missing["body"] == entry["body"] and missing["policy"] == entry["policy"]

    script = app.driver.execute_async_script(FETCH, "/assets/main.js")
    assert script["type"].startswith("text/javascript") and script["policy"] is None


def test_navigation_never_leaves_the_app(app):
    app.driver.execute_script("window.location.href = 'https://example.invalid/'")
    assert app.driver.current_url == "app://localhost/index.html"
    assert app.driver.execute_script("return window.open('app://localhost/index.html') === null")
