"""The close handshake: the window never closes by itself; the page ends the app."""

import time

import xwindow

HOLD_CLOSE_APP = """
window.__seen = [];
const bridge = window.__quorvello;
const realInvoke = bridge.invoke;
bridge.realInvoke = realInvoke;
bridge.invoke = (command, args) => {
  window.__seen.push(command);
  return command === 'close_app' ? Promise.resolve(null) : realInvoke(command, args);
};
bridge.listen('request-close', () => window.__seen.push('request-close'));
"""


def test_close_button_is_refused_and_request_close_reaches_the_page(app):
    app.driver.execute_script(HOLD_CLOSE_APP)
    screen, window = xwindow.find_window()
    xwindow.request_close(screen, window)
    deadline = time.monotonic() + 10
    # The page asks to close a moment after it heard the request (it settles its drafts first).
    while time.monotonic() < deadline and not {"request-close", "close_app"} <= set(
            app.driver.execute_script("return window.__seen")):
        time.sleep(0.05)
    # The page heard the request and asked to close, and the window is still there. (The
    # automatic update check may have run meanwhile; it is not part of the close.)
    seen = [name for name in app.driver.execute_script("return window.__seen") if not name.startswith("updater_")]
    assert sorted(seen) == ["close_app", "request-close"]
    assert xwindow.find_window(timeout=1)
    assert not app.status_file.exists()

    app.driver.execute_script("window.__quorvello.invoke = window.__quorvello.realInvoke")
    app.close_app()
    assert app.exit_status() == 0


def test_close_app_ends_with_status_zero(app):
    screen, window = xwindow.find_window()
    xwindow.request_close(screen, window)
    assert app.exit_status() == 0


def test_local_storage_survives_a_restart(start_app):
    first = start_app()
    first.driver.execute_script("localStorage.setItem('quorvello-e2e', 'kept')")
    first.close_app()
    assert first.exit_status() == 0
    first.quit()
    first.status_file.unlink()

    second = start_app()
    assert second.driver.execute_script("return localStorage.getItem('quorvello-e2e')") == "kept"
