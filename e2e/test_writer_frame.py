"""The workspace frame: switching, focus moves, focus mode and the shortcut rules."""


def test_switching_workspaces_moves_focus_and_leaves_focus_mode(start_writer):
    _, writer = start_writer()
    writer.click("focus")
    assert writer.driver.execute_script("return document.body.classList.contains('focused')")
    assert writer.text_of("focus") == "Exit focus"

    # Focus mode hides the side bar; the switch is asked for the way another action would.
    writer.driver.execute_script("document.getElementById('batch').click()")
    writer.wait_until("document.body.dataset.workspace === 'converter'")
    assert writer.visible("converter") and not writer.visible("writer") and not writer.visible("publisher")
    assert writer.driver.execute_script("return document.activeElement.id") == "batch-title"
    assert writer.element("batch").get_attribute("aria-pressed") == "true"
    assert writer.element("workspace-writer").get_attribute("aria-pressed") == "false"
    assert not writer.driver.execute_script("return document.body.classList.contains('focused')")
    assert writer.driver.execute_script("return document.getElementById('new').closest('.writer-tools').hidden")

    writer.click("workspace-publisher")
    writer.wait_until("document.body.dataset.workspace === 'publisher'")
    assert writer.driver.execute_script("return document.activeElement.id") == "publisher-title"

    writer.click("batch")
    writer.wait_until("document.body.dataset.workspace === 'converter'")
    writer.click("batch-close")
    writer.wait_until("document.body.dataset.workspace === 'writer'")
    assert writer.visible("writer")
    assert not writer.driver.execute_script("return document.getElementById('new').closest('.writer-tools').hidden")
    assert writer.element("workspace-writer").get_attribute("aria-pressed") == "true"


def test_escape_leaves_focus_mode_and_shortcuts_wait_for_the_dialog(start_writer):
    from selenium.webdriver.common.keys import Keys
    _, writer = start_writer()
    writer.click("focus")
    writer.type(Keys.ESCAPE)
    writer.wait_until("!document.body.classList.contains('focused')")

    writer.type_at_end("dirty")
    writer.wait_status("Unsaved changes")
    writer.shortcut("n")
    writer.wait_until("document.getElementById('unsaved').open")
    # A second shortcut while the dialog is open does nothing; Escape keeps "cancel".
    writer.driver.switch_to.active_element.send_keys(Keys.CONTROL, "o")
    writer.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
    writer.wait_until("!document.getElementById('unsaved').open")
    writer.idle()
    assert writer.editor_text().endswith("dirty")
    assert writer.text_of("filename") == "Untitled.md"
