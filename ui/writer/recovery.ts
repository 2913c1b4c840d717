// Offers drafts left by earlier runs (a crash, a killed process) at start.

import { invoke, isDesktop } from "../lib/host";
import { draftDetails, recoverableDrafts, type DraftRecord } from "./drafts";
import { kDraftUnavailable } from "./draft-store";
import type { WriterSession } from "./session";
import { recoveredName } from "./status";

function formatTime(time: number): string {
  return new Date(time).toLocaleString();
}

export class DraftRecovery {
  private m_offered: DraftRecord[] = [];

  constructor(private readonly m_session: WriterSession) {
    const page = m_session.page;
    page.recoveryLaterButton.addEventListener("click", () => page.hideRecovery());
    page.recoverDraftButton.addEventListener("click", () => void m_session.runner.run(() => this.restore()));
  }

  /** Reads the store and shows the newest other window's draft, if any. */
  async offer(): Promise<void> {
    try {
      this.m_offered = recoverableDrafts(await this.m_session.store.all(), this.m_session.windowDraftId);
    } catch {
      this.m_session.page.showError(kDraftUnavailable);
      return;
    }
    this.showNext();
  }

  private showNext(): void {
    const next = this.m_offered[0];
    if (next === undefined) {
      this.m_session.page.hideRecovery();
      return;
    }
    this.m_session.page.showRecovery(draftDetails(next, formatTime));
  }

  private async restore(): Promise<void> {
    const session = this.m_session;
    const record = this.m_offered[0];
    if (record === undefined || !(await session.guard())) {
      return;
    }
    if (isDesktop()) {
      await invoke("new_document");
    }
    session.load("", { name: recoveredName(record.name), fileBacked: false });
    session.editor.replaceAllAsEdit(record.text);
    await session.checkpoint();
    // The old record goes only once this window's copy of the text is safely stored.
    const stored: unknown = await session.store.get(session.windowDraftId);
    if (isRecordWithText(stored, record.text)) {
      await session.store.delete(record.id);
    }
    this.m_offered.shift();
    this.showNext();
  }
}

function isRecordWithText(value: unknown, text: string): boolean {
  return value !== null && typeof value === "object" && (value as { text?: unknown }).text === text;
}
