"""The Publisher workspace in the real window, against loopback HTTPS stand-ins and proxies."""

import fcntl
import json
import os
import time

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser_hook import fake_browser
from publisher_support import (ConnectProxy, HttpsStandIn, Socks5Proxy, article_of_size, make_test_ca,
                               simulated_delivery, write_history)

WEBHOOK_SECRET = "whsec-" + "s" * 40
WP_PASSWORD = "abcd efgh ijkl mnop"


class PublisherPage:
    def __init__(self, app):
        self.app = app
        self.driver = app.driver
        self.wait_until("document.documentElement.dataset.ready === 'true'")
        self.driver.find_element(By.ID, "workspace-publisher").click()
        self.wait_until("document.getElementById('publish-preflight') !== null")
        self.idle()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_until(self, condition, timeout=20, *args):
        deadline = time.monotonic() + timeout
        while True:
            value = self.js(f"return ({condition});", *args)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"still false after {timeout} s: {condition}")
            time.sleep(0.05)

    def idle(self):
        self.wait_until("!document.getElementById('publish-refresh').disabled")

    def el(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent", element_id)

    def fill(self, element_id, value):
        """Sets a field as typing would, with its input event."""
        self.js("""const field = document.getElementById(arguments[0]);
                   field.value = arguments[1];
                   field.dispatchEvent(new Event('input', { bubbles: true }));""", element_id, value)

    def select(self, element_id, value):
        self.js("""const field = document.getElementById(arguments[0]);
                   field.value = arguments[1];
                   field.dispatchEvent(new Event('change', { bubbles: true }));""", element_id, value)

    def check(self, platform, mode="simulation"):
        self.js("document.getElementById(arguments[0]).closest('details').open = true", f"publish-{platform}")
        box = self.el(f"publish-{platform}")
        if not box.is_selected():
            box.click()
        self.select(f"publish-{platform}-mode", mode)

    def checks(self):
        return self.js("""return Array.from(document.querySelectorAll('#publish-preflight li'),
                          (li) => [li.textContent, li.dataset.blocking === 'true']);""")

    def message(self):
        return self.text("publish-message")

    def job_button(self, text, job=0, delivery=None):
        scope = "article.publish-job" if delivery is None else "article.publish-job .publish-delivery"
        buttons = self.driver.find_elements(By.CSS_SELECTOR, f"{scope} button")
        if delivery is None:
            jobs = self.driver.find_elements(By.CSS_SELECTOR, "article.publish-job")
            buttons = jobs[job].find_elements(By.CSS_SELECTOR, ".publish-job-actions button")
        else:
            jobs = self.driver.find_elements(By.CSS_SELECTOR, "article.publish-job")
            blocks = jobs[job].find_elements(By.CSS_SELECTOR, ".publish-delivery")
            buttons = blocks[delivery].find_elements(By.CSS_SELECTOR, "button")
        for found in buttons:
            if found.text == text:
                return found
        raise AssertionError(f"no button {text!r}")

    def statuses(self, job=0):
        return self.js("""return Array.from(document.querySelectorAll('article.publish-job')[arguments[0]]
                          .querySelectorAll('.publish-delivery'), (block) => block.dataset.status);""", job)


@pytest.fixture
def certs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("certs")
    return folder, make_test_ca(folder)


def start_publisher(start_app, tmp_path, ca=None, endpoints=None, extra=None):
    environment = {"QUORVELLO_PUBLISHER_DATA_DIR": str(tmp_path / "publisher-data")}
    if ca is not None:
        environment["SSL_CERT_FILE"] = str(ca)
    if endpoints is not None:
        path = tmp_path / "endpoints.json"
        path.write_text(json.dumps(endpoints))
        environment["QUORVELLO_PUBLISHER_ENDPOINTS"] = str(path)
    environment.update(extra or {})
    app = start_app(extra_environment=environment)
    return app, PublisherPage(app)


def test_workspace_parts_hints_and_blocking_checks(start_app, tmp_path):
    app, page = start_publisher(start_app, tmp_path)
    assert page.js("return document.querySelectorAll('main').length") == 1
    assert page.js("return document.getElementById('publisher-workspace').closest('main') !== null")
    assert page.js("return document.getElementById('publisher-workspace').getAttribute('aria-label')") == "Publisher"
    assert page.text("publish-message") == "Prepare content to begin."
    assert page.text("publish-ready-hint") == "Next: add a title, Markdown content, a destination."
    assert page.js("return document.querySelector('.publisher-guide #publish-use-writer') !== null")
    assert page.js("return Array.from(document.querySelectorAll('.publisher-step-nav a'), (a) => a.textContent)") == [
        "1 Content", "2 Destinations", "3 Review", "4 Results"]
    assert page.js("return document.querySelectorAll('fieldset.publish-platform').length") == 13
    assert page.text("publish-jobs") == "No publishing jobs yet."
    assert page.js("return Array.from(document.getElementById('publish-ghost-mode').options, (o) => o.textContent)") == [
        "Simulation", "Remote draft", "Publish", "Assisted"]
    assert page.js("return Array.from(document.getElementById('publish-webhook-mode').options, (o) => o.value)") == [
        "simulation", "webhook"]

    page.fill("publish-title", "Notes")
    page.fill("publish-markdown", "Body")
    assert page.text("publish-ready-hint") == "Next: add a destination."
    assert not page.el("publish-queue").is_enabled()

    # A title of 121 characters blocks even though typing stops at 120.
    page.fill("publish-title", "t" * 121)
    page.check("linkedin")
    assert ["Use a title with 1–120 characters.", True] in page.checks()
    assert page.text("publish-ready-hint") == "Resolve the publishing checks below before queueing."
    page.fill("publish-title", "Notes")
    assert page.text("publish-ready-hint") == "Ready to queue for the selected destinations."
    assert page.el("publish-queue").is_enabled()

    # WordPress in draft mode with an http address blocks; in simulation it does not.
    page.check("wordpress", "draft")
    page.fill("publish-wordpress-site", "http://blog.example")
    page.fill("publish-wordpress-user", "me")
    https_message = "WordPress: enter an HTTPS destination without embedded credentials, query or fragment."
    assert [https_message, True] in page.checks()
    assert page.text("publish-wordpress-state") == "Setup required. Enter your destination settings below."
    page.select("publish-wordpress-mode", "simulation")
    assert [https_message, True] not in page.checks()
    assert page.text("publish-wordpress-state") == "Simulation only. Nothing will be sent."

    # Two Webhook rows with one URL repeat a destination; 20 rows at most; one row stays.
    page.check("webhook", "webhook")
    page.fill("publish-webhook-site", "https://hook.example/a")
    page.el("publish-webhook-secret").send_keys("secret")
    add = page.driver.find_element(By.CSS_SELECTOR, ".publish-webhook-add")
    add.click()
    page.js("""const inputs = document.querySelectorAll('.publish-webhook-endpoint');
               inputs[1].value = 'https://HOOK.example/a';
               inputs[1].dispatchEvent(new Event('input', { bubbles: true }));""")
    assert ["Webhook: choose each destination once.", True] in page.checks()
    assert not page.el("publish-queue").is_enabled()
    for _ in range(25):
        page.js("document.querySelector('.publish-webhook-add').click()")
    assert page.js("return document.querySelectorAll('.webhook-endpoint-row').length") == 20
    page.js("while (document.querySelectorAll('.webhook-endpoint-row').length > 1) "
            "document.querySelector('.publish-webhook-remove').click();"
            "document.querySelector('.publish-webhook-remove').click();")
    assert page.js("return document.querySelectorAll('.webhook-endpoint-row').length") == 1
    assert page.js("return document.getElementById('publish-webhook-site') !== null")


def test_writer_snapshot_and_safe_example(start_app, tmp_path):
    app, page = start_publisher(start_app, tmp_path)
    page.el("publish-demo").click()
    assert page.message() == "Example loaded. All three destinations use Simulation: nothing will be sent."
    assert page.js("return document.getElementById('publish-title').value") == "Field notes: a route update"
    assert page.js("return document.activeElement.id") == "publish-title"
    assert [page.el(f"publish-{key}").is_selected() for key in ("wordpress", "ghost", "linkedin")] == [True] * 3
    page.el("publish-demo").click()
    assert page.message().startswith("Your current content and destinations were kept.")
    # The Writer's text and its file name without ".md" (the unit tests cover other cases).
    app.driver.find_element(By.ID, "workspace-writer").click()
    content = app.driver.find_element(By.CSS_SELECTOR, "#editor .cm-content")
    content.click()
    content.send_keys("Writer words")
    app.driver.find_element(By.ID, "workspace-publisher").click()
    page.idle()
    page.el("publish-use-writer").click()
    assert page.message() == "Writer snapshot copied. Review it before queueing."
    assert "Writer words" in page.js("return document.getElementById('publish-markdown').value")
    assert page.js("return document.getElementById('publish-title').value") == "Untitled"


def test_queue_run_confirm_and_review_deliveries(start_app, tmp_path, certs):
    folder, ca = certs
    server = HttpsStandIn(folder, WEBHOOK_SECRET)
    try:
        app, page = start_publisher(start_app, tmp_path, ca=ca)
        page.fill("publish-title", "Quarterly <b>notes</b> <img src=x onerror=\"window.__injected=1\">")
        page.fill("publish-markdown", "# Hello\n\nA paragraph.")
        page.check("wordpress", "draft")
        page.fill("publish-wordpress-site", server.base)
        page.fill("publish-wordpress-user", "editor")
        page.el("publish-wordpress-secret").send_keys(WP_PASSWORD)
        page.check("linkedin", "assisted")
        page.check("webhook", "webhook")
        page.fill("publish-webhook-site", f"{server.base}/hook")
        page.el("publish-webhook-secret").send_keys(WEBHOOK_SECRET)
        assert page.el("publish-queue").is_enabled(), page.checks()
        page.el("publish-queue").click()
        page.wait_until("document.querySelectorAll('article.publish-job').length === 1")
        assert page.message() == "Snapshot queued. Run it in step 4 when ready."
        # Platform and user text is text, never markup.
        assert page.js("return document.querySelector('article.publish-job h3').textContent").startswith("Quarterly <b>")
        assert page.js("return document.querySelectorAll('#publish-jobs img, #publish-jobs b').length") == 0

        page.job_button("Run queued deliveries").click()
        page.wait_until("document.getElementById('publish-confirm').open")
        assert page.text("publish-confirm-title") == "Send queued content?"
        assert page.text("publish-confirm-send") == "Send content"
        assert page.text("publish-confirm-summary").endswith(f"— WordPress, Webhook ({server.base}/hook)")
        assert page.js("return document.querySelectorAll('#publish-confirm-checks li').length") > 0
        page.el("publish-confirm-send").click()
        page.wait_until("document.getElementById('publish-message').textContent === "
                        "'Job processed. Review the platform results below.'")
        page.idle()
        # Targets follow the order of the cards: WordPress, Webhook, LinkedIn.
        assert page.statuses() == ["draft_created", "accepted", "needs_review"]
        assert server.bad_signatures == 0
        assert server.webhook_bodies()[0]["event"] == "publication.requested"
        authorization = [headers.get("Authorization") for method, path, headers, _ in server.requests
                         if path.endswith("/wp-json/wp/v2/posts")]
        import base64
        assert authorization == ["Basic " + base64.b64encode(f"editor:{WP_PASSWORD}".encode()).decode()]

        # A status check asks first, then the receiver reports publication.
        page.job_button("Check destination status", delivery=1).click()
        page.wait_until("document.getElementById('publish-confirm').open")
        assert page.text("publish-confirm-title") == "Check destination status?"
        assert page.js("return document.getElementById('publish-confirm-checks').hidden")
        page.el("publish-confirm-send").click()
        page.wait_until("document.querySelectorAll('.publish-delivery')[1].dataset.status === 'published'")
        page.idle()
        page.job_button("Mark reviewed", delivery=2).click()
        page.wait_until("document.querySelectorAll('.publish-delivery')[2].dataset.status === 'reviewed'")
        page.idle()

        # Nothing of the session's secrets is kept by the page or anywhere under the test folder.
        stored = page.driver.execute_async_script("""const done = arguments[0];
            const local = JSON.stringify(Object.entries(localStorage));
            const session = JSON.stringify(Object.entries(sessionStorage));
            indexedDB.databases().then((list) => done([local, session, document.cookie, JSON.stringify(list)]),
                                       () => done([local, session, document.cookie, '']));""")
        for text in stored:
            assert WEBHOOK_SECRET not in text and WP_PASSWORD not in text
        for root, _, files in os.walk(tmp_path):
            for name in files:
                data = open(os.path.join(root, name), "rb").read()
                assert WEBHOOK_SECRET.encode() not in data, name
                assert WP_PASSWORD.encode() not in data, name

        page.job_button("Archive record").click()
        page.wait_until("document.getElementById('publish-jobs').textContent === 'No publishing jobs yet.'")
        assert not page.js("return window.__injected === 1")
    finally:
        server.close()


def test_stop_cancel_and_requeue(start_app, tmp_path, certs):
    folder, ca = certs
    server = HttpsStandIn(folder, WEBHOOK_SECRET, delay=1.5)
    try:
        app, page = start_publisher(start_app, tmp_path, ca=ca)
        page.fill("publish-title", "Three hooks")
        page.fill("publish-markdown", "Text")
        page.check("webhook", "webhook")
        page.js("document.querySelector('.publish-webhook-add').click();"
                "document.querySelector('.publish-webhook-add').click();")
        page.js("""document.querySelectorAll('.webhook-endpoint-row').forEach((row, index) => {
                     const url = row.querySelector('.publish-webhook-endpoint');
                     url.value = arguments[0] + '/hook' + index;
                     url.dispatchEvent(new Event('input', { bubbles: true }));
                     const secret = row.querySelector('.publish-webhook-secret');
                     secret.value = arguments[1];
                     secret.dispatchEvent(new Event('input', { bubbles: true }));
                   });""", server.base, WEBHOOK_SECRET)
        page.el("publish-queue").click()
        page.wait_until("document.querySelectorAll('article.publish-job').length === 1")
        page.idle()
        page.job_button("Run queued deliveries").click()
        page.wait_until("document.getElementById('publish-confirm').open")
        page.el("publish-confirm-send").click()
        page.wait_until("!document.getElementById('publish-stop').hidden")
        page.wait_until("document.querySelector('.publish-delivery[data-status=\"sending\"]') !== null")
        page.el("publish-stop").click()
        page.wait_until("document.getElementById('publish-message').textContent === "
                        "'Stopped. Remaining deliveries stay queued.'")
        page.idle()
        assert page.statuses() == ["accepted", "queued", "queued"]
        assert page.js("return document.getElementById('publish-stop').hidden")

        page.job_button("Cancel queued").click()
        page.wait_until("document.querySelectorAll('.publish-delivery[data-status=\"cancelled\"]').length === 2")
        page.idle()
        page.job_button("Requeue delivery", delivery=1).click()
        page.wait_until("document.querySelectorAll('.publish-delivery')[1].dataset.status === 'queued'")
        page.idle()
        # Focus came back to a button of the redrawn job, found by its focus key.
        assert page.js("return document.activeElement.dataset.focusKey || document.activeElement.id") != ""
    finally:
        server.close()


def test_simulation_and_assisted_run_without_confirmation_and_busy_engine(start_app, tmp_path):
    app, page = start_publisher(start_app, tmp_path)
    page.fill("publish-title", "Local only")
    page.fill("publish-markdown", "Text")
    page.check("ghost", "simulation")
    page.check("medium", "assisted")
    page.el("publish-queue").click()
    page.wait_until("document.querySelectorAll('article.publish-job').length === 1")
    page.idle()
    page.job_button("Run queued deliveries").click()
    page.wait_until("document.getElementById('publish-message').textContent === "
                    "'Job processed. Review the platform results below.'")
    assert not page.js("return document.getElementById('publish-confirm').open")
    page.idle()
    assert page.statuses() == ["simulated", "needs_review"]

    # Another holder of the history lock: the page says so and stays usable.
    lock_path = tmp_path / "publisher-data" / "publisher.lock"
    with open(lock_path, "a+") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        page.el("publish-refresh").click()
        page.wait_until("document.getElementById('publish-message').textContent === "
                        "'Publisher is busy. Try again shortly.'")
        assert page.js("return document.getElementById('publish-message').getAttribute('role')") == "alert"
        page.idle()
    page.el("publish-refresh").click()
    page.idle()
    assert page.el("publish-queue").is_enabled()


def test_route_checks_through_http_and_socks5_proxies(start_app, tmp_path, certs):
    folder, ca = certs
    server = HttpsStandIn(folder, WEBHOOK_SECRET)
    http_proxy = ConnectProxy()
    # A password with spaces at both ends is sent exactly as typed.
    socks = Socks5Proxy("route-user", "  spaced secret  ")
    try:
        app, page = start_publisher(start_app, tmp_path, ca=ca, endpoints={"ghost": server.base})
        page.js("document.querySelector('.publish-network-settings').open = true")
        assert not page.el("publish-network-proxy").is_displayed()
        page.select("publish-network-mode", "custom")
        assert page.el("publish-network-proxy").is_displayed()
        page.fill("publish-network-proxy", f"http://127.0.0.1:{http_proxy.port}")
        page.el("publish-network-check").click()
        page.wait_until("document.getElementById('publish-network-message').textContent !== ''")
        page.idle()
        assert page.text("publish-network-message") == \
            "Platform responded. Account authorization has not been checked."
        assert http_proxy.connections == [f"127.0.0.1:{server.port}"]
        assert server.requests[-1][:2] == ("HEAD", "/ghost/api/admin/posts/")

        page.fill("publish-network-proxy", f"socks5://127.0.0.1:{socks.port}")
        page.fill("publish-network-user", "route-user")
        page.el("publish-network-password").send_keys("  spaced secret  ")
        page.js("document.getElementById('publish-network-message').textContent = ''")
        page.el("publish-network-check").click()
        page.wait_until("document.getElementById('publish-network-message').textContent !== ''")
        assert page.text("publish-network-message") == \
            "Platform responded. Account authorization has not been checked."
        assert socks.offered[-1] == ("route-user", "  spaced secret  ")
        assert socks.connections == [f"127.0.0.1:{server.port}"]

        # An invalid proxy is the engine's sentence, as an alert.
        page.fill("publish-network-proxy", "ftp://127.0.0.1:1")
        page.el("publish-network-check").click()
        page.wait_until("document.getElementById('publish-message').textContent === "
                        "'Use an HTTP, HTTPS or SOCKS5 proxy. Enter authentication in the separate fields.'")
    finally:
        server.close()
        http_proxy.close()
        socks.close()


def read_clipboard(page):
    """Pastes the real clipboard into a scratch editable element; returns its two flavours."""
    page.js("""const area = document.createElement('div');
               area.id = 'clipboard-probe';
               area.contentEditable = 'true';
               document.body.append(area);
               window.__pasted = null;
               area.addEventListener('paste', (event) => {
                 event.preventDefault();
                 window.__pasted = [event.clipboardData.getData('text/plain'),
                                    event.clipboardData.getData('text/html')];
               });""")
    probe = page.el("clipboard-probe")
    probe.click()
    probe.send_keys(Keys.CONTROL, "v")
    pasted = page.wait_until("window.__pasted")
    page.js("document.getElementById('clipboard-probe').remove()")
    return pasted


def test_assisted_panel_clipboard_versions_and_editor(start_app, tmp_path):
    browser = fake_browser(tmp_path)
    app, page = start_publisher(start_app, tmp_path, extra=browser.environment)
    page.fill("publish-title", "Trail report")
    page.fill("publish-markdown", "Intro with [a map](https://maps.example/t).\n\n- first\n- second")
    page.check("linkedin", "assisted")
    assert page.js("return !document.getElementById('publish-linkedin-assisted').hidden")

    page.js("document.querySelector('#publish-linkedin-assisted details').open = true")
    panel = "#publish-linkedin-assisted"
    page.driver.find_element(By.CSS_SELECTOR, f"{panel} .publish-generate").click()
    page.idle()
    version = page.js(f"return document.querySelector('{panel} .publish-version').value")
    assert version == "Trail report\n\nIntro with a map (https://maps.example/t).\n• first\n• second"
    assert page.js(f"return document.querySelector('{panel} .publish-version-status').textContent").startswith(
        f"{len(version)} characters. Advisory check: 3000.")
    page.fill("publish-markdown", "Changed")
    assert page.js(f"return !document.querySelector('{panel} .publish-version-stale').hidden")

    # The version's plain text reaches the clipboard from inside the click.
    page.driver.find_element(By.CSS_SELECTOR, f"{panel} .publish-copy-version").click()
    page.wait_until("document.getElementById('publish-message').textContent.startsWith('Version copied.')")
    page.idle()
    assert read_clipboard(page)[0] == version

    # Formatted content from a queued job: HTML and plain text together.
    page.fill("publish-markdown", "Some **bold** text")
    page.el("publish-queue").click()
    page.wait_until("document.querySelectorAll('article.publish-job').length === 1")
    page.idle()
    page.job_button("Copy formatted content").click()
    page.wait_until("document.getElementById('publish-message').textContent === "
                    "'Formatted content copied. Paste it into the platform editor.'")
    page.idle()
    text, html = read_clipboard(page)
    assert text == "Some **bold** text"
    assert "<strong>bold</strong>" in html

    # The platform editor opens in the default browser.
    page.driver.find_element(By.CSS_SELECTOR, f"{panel} .publish-open-editor").click()
    assert browser.wait_for(1) == ["https://www.linkedin.com/feed/"]


def test_full_history_refreshes_without_markup(start_app, tmp_path):
    article = article_of_size(262_000)
    jobs = [(f"job-{n}", f"Article {n} <i>x</i>", article, [simulated_delivery()]) for n in range(100)]
    write_history(tmp_path / "publisher-data", jobs)
    app, page = start_publisher(start_app, tmp_path)
    page.wait_until("document.querySelectorAll('article.publish-job').length === 100")
    # Snapshots are not in the page until opened.
    assert page.js("return document.getElementById('publish-jobs').textContent.length") < 200_000
    assert page.js("return document.querySelectorAll('#publish-jobs i').length") == 0
    started = time.monotonic()
    page.el("publish-refresh").click()
    page.idle()
    assert time.monotonic() - started < 10
    page.js("const d = document.querySelector('.publish-snapshot-section'); d.open = true;")
    page.wait_until("document.querySelector('.publish-snapshot').textContent.length > 200000")
