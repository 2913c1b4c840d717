// Remembers where the caret was in each file, in local storage.

import type { Caret } from "./editor";
import {
  findPosition,
  kResumeStorageKey,
  parseResumeList,
  rememberPosition,
  serializeResumeList,
} from "./resume";

export const kResumeSaveDelayMs = 400;

function readList() {
  try {
    return parseResumeList(localStorage.getItem(kResumeStorageKey));
  } catch {
    return [];
  }
}

export class ResumeStore {
  private m_timer: number | null = null;

  constructor(private readonly m_current: () => { documentId: string; caret: Caret } | null) {}

  /** Saves the current document's caret 400 ms after the last move. */
  schedule(): void {
    this.cancelPending();
    this.m_timer = window.setTimeout(() => {
      this.m_timer = null;
      this.saveCurrent();
    }, kResumeSaveDelayMs);
  }

  cancelPending(): void {
    if (this.m_timer !== null) {
      window.clearTimeout(this.m_timer);
      this.m_timer = null;
    }
  }

  /** Saves the current document's caret at once, if it is a file with an id. */
  saveCurrent(): void {
    const current = this.m_current();
    if (current !== null) {
      this.save(current.documentId, current.caret);
    }
  }

  /** The stored position for a file, if any. */
  lookup(documentId: string): Caret | undefined {
    const found = findPosition(readList(), documentId);
    return found === undefined ? undefined : { line: found.line, column: found.column };
  }

  private save(documentId: string, caret: Caret): void {
    const item = { documentId, line: caret.line, column: caret.column, updatedAt: Date.now() };
    try {
      localStorage.setItem(kResumeStorageKey, serializeResumeList(rememberPosition(readList(), item)));
    } catch {
      // A full or unavailable storage only costs the remembered position.
    }
  }
}
