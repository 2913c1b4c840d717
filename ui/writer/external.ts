// Notices when the open file was changed by another program.

import { anyDialogOpen } from "../lib/dom";
import { invoke, isDesktop } from "../lib/host";
import type { WriterSession } from "./session";

export const kExternalPollMs = 3000;

export class ExternalChangeWatcher {
  private m_checking = false;

  constructor(private readonly m_session: WriterSession) {}

  /** Polls every 3 s and when the window gains focus or becomes visible. */
  start(): void {
    window.setInterval(() => void this.check(), kExternalPollMs);
    window.addEventListener("focus", () => void this.check());
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible") {
        void this.check();
      }
    });
  }

  async check(): Promise<void> {
    const session = this.m_session;
    if (
      !isDesktop() ||
      session.runner.busy ||
      !session.fileBacked ||
      this.m_checking ||
      document.visibilityState === "hidden" ||
      session.editor.composing ||
      anyDialogOpen()
    ) {
      return;
    }
    this.m_checking = true;
    const operations = session.runner.count;
    try {
      const changed = await invoke("document_changed");
      if (operations === session.runner.count && !session.runner.busy) {
        session.page.setExternalVisible(changed);
      }
    } catch {
      // A failed check says nothing about the file; the next one will ask again.
    } finally {
      this.m_checking = false;
    }
  }
}
