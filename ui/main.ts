// Entry module of the UI layer.
import { invoke, isDesktop, listen } from "./lib/host";

function start(): void {
  document.documentElement.dataset["desktop"] = String(isDesktop());
  if (!isDesktop()) {
    return;
  }
  // Nothing unsaved exists yet, so a close request can end the app at once.
  listen("request-close", () => {
    void invoke("close_app");
  });
}

start();
