// The close protocol: the host asks, the Writer guards unsaved text, then ends the app.

import { invoke, isDesktop, listen } from "../lib/host";
import type { WriterSession } from "./session";

/** Listens for "request-close" (desktop) or guards leaving the page (browser). */
export function installCloseHandling(session: WriterSession, cancelBatch: () => void): void {
  if (!isDesktop()) {
    window.addEventListener("beforeunload", (event) => {
      if (session.recomputeDirty()) {
        event.preventDefault();
      }
    });
    return;
  }
  listen("request-close", () => {
    void session.runner.run(async () => {
      cancelBatch();
      if (!(await session.guard())) {
        return;
      }
      try {
        await session.discardDraft();
      } catch {
        // The user chose to leave; a record that cannot be removed must not keep the window open.
      }
      await invoke("close_app");
    });
  });
}
