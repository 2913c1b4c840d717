"""The publishing engine reached through the host commands."""


def test_publisher_request_answers_from_the_engine_in_its_data_folder(start_app, tmp_path, monkeypatch):
    data = tmp_path / "publisher-data" / "nested"
    monkeypatch.setenv("QUORVELLO_PUBLISHER_DATA_DIR", str(data))
    app = start_app()

    capabilities = app.invoke("publisher_request", {"request": {"op": "capabilities"}})["ok"]
    assert capabilities["version"] == 6
    assert data.is_dir()

    listed = app.invoke("publisher_request", {"request": {"op": "list"}})
    assert "ok" in listed

    refused = app.invoke("publisher_request", {"request": {"op": "no_such_operation"}})
    assert isinstance(refused["error"], str) and refused["error"].endswith(".")


def test_publisher_open_editor_refuses_unsupported_platforms(app):
    assert app.invoke("publisher_open_editor", {"platform": "webhook", "endpoint": None}) == {
        "error": "Choose a supported platform."}
    assert app.invoke("publisher_open_editor", {"platform": "ghost", "endpoint": "http://blog.example"})["error"]
