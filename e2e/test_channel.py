"""The command channel as the page sees it."""


def test_unknown_and_case_changed_names_are_not_found(app):
    assert app.invoke("no_such_command") == {"error": "Command no_such_command not found."}
    assert app.invoke("Close_App") == {"error": "Command Close_App not found."}


def test_arguments_are_checked_before_a_command_runs(start_app, tmp_path):
    # The save dialog answers `target`, so a refused call that ran anyway would write it.
    target = tmp_path / "probe.md"
    app = start_app(dialogs=[{"dialog": "save", "answer": str(target)}])
    app_answer = app.invoke("save_document", {"text": "x", "save_as": True})
    assert app_answer == {"error": 'Command save_document is missing the argument "saveAs".'}
    assert app.invoke("save_document", {"text": 5, "saveAs": False}) == {
        "error": 'Argument "text" of command save_document must be a string.'}
    assert app.invoke("publisher_request", {"request": "capabilities"}) == {
        "error": 'Argument "request" of command publisher_request must be an object.'}
    assert not target.exists()
    # The probe is live: the same dialog answer lets a well-formed call write the file.
    assert app.invoke("save_document", {"text": "written", "saveAs": True})["ok"]["name"] == "probe.md"
    assert target.read_text() == "written"


def test_quick_and_blocking_commands_answer(app):
    assert app.invoke("new_document") == {"ok": None}
    assert app.invoke("document_changed") == {"ok": False}


def test_large_values_travel_beside_the_message_both_ways(app):
    result = app.driver.execute_async_script("""const done = arguments[0];
    (async () => {
      // 600 KiB of text with letters from every UTF-8 length: as bytes, exported unchanged and
      // answered as bytes; as a string, kept on the host with its UTF-8 size.
      const line = 'Große Werte reisen neben der Nachricht — 大值 😀\\n';
      const text = line.repeat(Math.floor(400 * 1024 / line.length));
      const bytes = new TextEncoder().encode(text);
      const bridge = window.__quorvello;
      const answer = await bridge.invoke('export_source', { job: 'e2e-bytes', text: bytes, format: 'md' });
      const same = answer.bytes instanceof Uint8Array && answer.bytes.length === bytes.length &&
        answer.bytes.every((b, i) => b === bytes[i]);
      const kept = await bridge.invoke('export_prepare', { job: 'e2e-string', text, format: 'md' });
      await bridge.invoke('release_prepared_export', { result: kept.result });
      // A large string answered: 200 KiB of paragraphs come back as their plain text.
      const paragraph = 'Große Werte reisen neben der Nachricht — 大值 😀';
      const count = Math.floor(200 * 1024 / (paragraph.length + 2));
      const plain = await bridge.invoke('publisher_plain_text', { markdown: (paragraph + '\\n\\n').repeat(count) });
      const paragraphs = typeof plain === 'string' ? plain.split('\\n').filter((line) => line !== '') : [];
      const plainSame = plain.length >= 64 * 1024 && paragraphs.length === count &&
        paragraphs.every((line) => line === paragraph);
      done({ same, keptSize: kept.size === bytes.length, plainSame });
    })();""")
    assert result == {"same": True, "keptSize": True, "plainSame": True}


def test_host_events_carry_their_payload_and_a_slow_export_can_be_stopped(start_app):
    # The test delay keeps the export waiting until it is cancelled.
    app = start_app(dialogs=[], extra_environment={"QUORVELLO_TEST_EXPORT_DELAY_MS": "600000"})
    result = app.driver.execute_async_script("""const done = arguments[0];
    (async () => {
      const bridge = window.__quorvello;
      const seen = [];
      bridge.listen('conversion-progress', (message) => seen.push(message));
      const text = new TextEncoder().encode('# Slow\\n');
      const exporting = bridge.invoke('export_source', { job: 'e2e-slow', text, format: 'md' })
        .then((ok) => ({ ok }), (error) => ({ error }));
      while (seen.length === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      const again = await bridge.invoke('export_source', { job: 'e2e-slow', text, format: 'md' })
        .then((ok) => ({ ok }), (error) => ({ error }));
      const cancelled = await bridge.invoke('cancel_conversion', { job: 'e2e-slow' });
      done({ seen, again, cancelled, answer: await exporting });
    })();""")
    assert result == {
        "seen": [{"event": "conversion-progress",
                  "payload": {"job": "e2e-slow", "text": "Writing your copy…"}}],
        "again": {"error": "This conversion is already running."},
        "cancelled": True,
        "answer": {"error": "Conversion cancelled."},
    }


def test_an_export_answers_its_bytes_as_a_byte_buffer(app):
    result = app.driver.execute_async_script("""const done = arguments[0];
    (async () => {
      const bridge = window.__quorvello;
      const text = new TextEncoder().encode('# Title\\n\\nSome text.\\n');
      const answer = await bridge.invoke('export_source', { job: 'e2e-quick', text, format: 'md' });
      done({
        buffer: answer.bytes instanceof Uint8Array,
        text: new TextDecoder().decode(answer.bytes),
        warnings: answer.warnings,
        pageCount: answer.pageCount,
        formats: await bridge.invoke('export_formats', {}),
        running: await bridge.invoke('cancel_conversion', { job: 'e2e-quick' }),
      });
    })();""")
    assert result["buffer"] is True
    assert result["text"].startswith("# Title")
    assert result["warnings"] == []
    assert result["pageCount"] is None
    assert "docx" in result["formats"] and "md" in result["formats"]
    assert result["running"] is False
