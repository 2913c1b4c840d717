"""The Appearance panel on the real window: its first-start state, choices that survive a
restart, stored values checked key by key, and its closing rules."""

import json

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

ROOT_STATE = """const root = document.documentElement;
const style = getComputedStyle(root);
const variable = (name) => style.getPropertyValue(name).trim();
return {
  mode: root.dataset.appearanceMode,
  skin: root.dataset.appearanceSkin,
  writerSize: variable('--writer-font-size'),
  readerSize: variable('--reader-font-size'),
  readerWidth: variable('--reader-width'),
  lineHeight: variable('--writer-line-height'),
  sampleWidth: variable('--appearance-preview-width'),
  background: getComputedStyle(document.body).backgroundColor,
  stored: localStorage.getItem('quorvello-appearance-v1'),
};"""


def root_state(writer):
    return writer.driver.execute_script(ROOT_STATE)


def panel(writer):
    return writer.driver.find_element(By.CSS_SELECTOR, "details.writer-preferences")


def open_panel(writer):
    details = panel(writer)
    if not details.get_attribute("open"):
        details.find_element(By.TAG_NAME, "summary").click()
    writer.wait_until("document.querySelector('details.writer-preferences').classList.contains('is-open')")
    return details


def text_in_panel(writer, css):
    return writer.driver.execute_script(
        "return document.querySelector('details.writer-preferences ' + arguments[0]).textContent", css)


def select_value(writer, select_id):
    return Select(writer.element(select_id)).first_selected_option.get_attribute("value")


def restart(first, start_writer):
    """Ends the app cleanly (website data is written out) and starts it again on the same data."""
    first.close_app()
    assert first.exit_status() == 0
    first.quit()
    first.status_file.unlink(missing_ok=True)
    return start_writer()


def test_a_first_start_shows_the_defaults(start_writer):
    _, writer = start_writer()
    state = root_state(writer)
    assert state["mode"] == "light" and state["skin"] == "paper"
    assert (state["writerSize"], state["readerSize"], state["readerWidth"], state["lineHeight"]) == (
        "15px", "18px", "680px", "1.8")
    assert state["sampleWidth"] == "66%"
    assert state["background"] == "rgb(251, 250, 247)"
    details = panel(writer)
    assert details.find_element(By.TAG_NAME, "summary").text == "Appearance"
    assert not details.get_attribute("open")
    open_panel(writer)
    assert text_in_panel(writer, ".appearance-gauge-text") == "Reading width · Narrow"
    assert text_in_panel(writer, ".appearance-status") == "Preview: Paper · Light"
    pressed = writer.driver.execute_script(
        """return Array.from(document.querySelectorAll('.writer-preferences button[aria-pressed="true"]'),
                             (button) => button.getAttribute('aria-label'));""")
    assert pressed == ["Light color mode", "Paper: Warm editorial green"]
    assert [select_value(writer, name) for name in (
        "appearance-size", "appearance-writer-font", "appearance-reader-font", "appearance-width",
        "appearance-spacing")] == ["15", "mono", "serif", "680", "1.8"]


def test_dark_mode_and_choices_survive_a_restart(start_writer):
    first, writer = start_writer()
    details = open_panel(writer)
    details.find_element(By.CSS_SELECTOR, "button[aria-label='Dark color mode']").click()
    writer.wait_until("document.documentElement.dataset.appearanceMode === 'dark'")
    # Paper's dark background.
    assert root_state(writer)["background"] == "rgb(32, 38, 33)"
    details.find_element(By.CSS_SELECTOR, "button[aria-label='Ember: Warm terracotta']").click()
    Select(writer.element("appearance-size")).select_by_visible_text("Maximum")
    Select(writer.element("appearance-width")).select_by_visible_text("Wide · 1,040 px")
    state = root_state(writer)
    assert (state["mode"], state["skin"], state["writerSize"], state["readerSize"]) == ("dark", "ember", "28px", "31px")
    assert state["sampleWidth"] == "100%"
    assert text_in_panel(writer, ".appearance-status") == "Preview: Ember · Dark"
    assert text_in_panel(writer, ".appearance-gauge-text") == "Reading width · Wide"
    stored = json.loads(state["stored"])
    assert stored == {"mode": "dark", "skin": "ember", "size": "28", "writerFont": "mono",
                      "readerFont": "serif", "width": "1040", "spacing": "1.8"}

    _, writer = restart(first, start_writer)
    state = root_state(writer)
    assert (state["mode"], state["skin"], state["readerSize"], state["readerWidth"]) == ("dark", "ember", "31px", "1040px")
    # Ember's dark background, applied before the panel is ever opened.
    assert state["background"] == "rgb(38, 32, 29)"
    open_panel(writer)
    assert text_in_panel(writer, ".appearance-status") == "Preview: Ember · Dark"
    assert select_value(writer, "appearance-size") == "28"


def test_stored_values_are_checked_key_by_key(start_writer):
    first, writer = start_writer()
    writer.driver.execute_script(
        "localStorage.setItem('quorvello-appearance-v1', JSON.stringify(arguments[0]))",
        {"mode": "sepia", "size": "16", "skin": "harbor", "spacing": "2"})
    _, writer = restart(first, start_writer)
    state = root_state(writer)
    assert (state["mode"], state["skin"], state["writerSize"], state["lineHeight"]) == ("light", "harbor", "15px", "2")


def test_a_press_outside_closes_the_panel(start_writer):
    _, writer = start_writer()
    open_panel(writer)
    writer.element("status").click()
    writer.wait_until("!document.querySelector('details.writer-preferences').open")
    assert not writer.driver.execute_script(
        "return document.querySelector('details.writer-preferences').classList.contains('is-open')")
    # A press inside (on a select) leaves it open.
    open_panel(writer)
    writer.element("appearance-spacing").click()
    assert panel(writer).get_attribute("open")


def test_escape_inside_closes_the_panel_and_returns_to_its_summary(start_writer):
    _, writer = start_writer()
    details = open_panel(writer)
    details.find_element(By.CSS_SELECTOR, "button[aria-label='System color mode']").send_keys(Keys.ESCAPE)
    writer.wait_until("!document.querySelector('details.writer-preferences').open")
    assert writer.driver.execute_script(
        "return document.activeElement === document.querySelector('details.writer-preferences > summary')")
    assert not writer.driver.execute_script(
        "return document.querySelector('details.writer-preferences').classList.contains('is-open')")


def test_system_mode_on_a_dark_desktop_shows_the_dark_palette(start_writer):
    # GTK's dark theme variant is what the web view reports as the system's preference.
    _, writer = start_writer(extra_environment={"GTK_THEME": "Adwaita:dark"})
    assert writer.driver.execute_script("return matchMedia('(prefers-color-scheme: dark)').matches")
    assert root_state(writer)["background"] == "rgb(251, 250, 247)"
    details = open_panel(writer)
    details.find_element(By.CSS_SELECTOR, "button[aria-label='System color mode']").click()
    writer.wait_until("document.documentElement.dataset.appearanceMode === 'system'")
    state = root_state(writer)
    assert state["background"] == "rgb(32, 38, 33)"
    assert json.loads(state["stored"])["mode"] == "system"
    assert text_in_panel(writer, ".appearance-status") == "Preview: Paper · System"
