// The Writer document session: baseline and dirty state, loads, saves and draft checkpoints.

import type { Text } from "@codemirror/state";
import { invoke, isDesktop, type OpenedDocument } from "../lib/host";
import { CheckpointScheduler } from "./checkpoints";
import { DraftStore, kDraftUnavailable } from "./draft-store";
import { MarkdownEditor, type Caret } from "./editor";
import { askUnsaved } from "./guard";
import { WriterPage } from "./page";
import { ResumeStore } from "./resume-store";
import { OperationRunner } from "./runner";
import { kUntitledName, resumedText } from "./status";

export const kDirtyRecheckMs = 180;

/** The editor's content at start: an untitled, unsaved welcome text. */
export const kInitialDocument = [
  "# A little room to think",
  "",
  "Good writing begins with a clear space and a single idea.",
  "",
  "## Start with what matters",
  "",
  "Put your thoughts on the page. The structure can follow.",
  "",
  "> Make room for the words that only you can write.",
  "",
  "## A quieter workflow",
  "",
  "- Write without distractions",
  "- Inspect Markdown in Split view",
  "- Save your work on your own device",
  "",
].join("\n");

const kSaveNeedsDesktop =
  "Native file saving is available in the desktop app. This browser view is for interface validation.";
const kOpenNeedsDesktop = "Open documents from the desktop app.";

/** What the preview learns from the edit cycle and from loads. */
export interface PreviewHooks {
  /** An edit (or a view change) was counted; the revision is already increased. */
  edited(): void;
  /** The quiet period after the last edit passed with no composition open: time to render. */
  settled(): void;
  /** Another document was loaded: outline, preview and scroll memory start afresh. */
  loaded(): void;
  /** The caret is about to be put back on a remembered line: the editor must be on screen. */
  revealEditor(): void;
  /** An input-method composition ended. */
  compositionEnded(): void;
}

const kNoPreview: PreviewHooks = {
  edited: () => undefined,
  settled: () => undefined,
  loaded: () => undefined,
  revealEditor: () => undefined,
  compositionEnded: () => undefined,
};

/** How a text comes into the editor. */
export interface LoadOptions {
  name: string;
  fileBacked: boolean;
  documentId?: string | null;
}

export class WriterSession {
  readonly page = new WriterPage();
  readonly store = new DraftStore();
  readonly runner: OperationRunner;
  readonly editor: MarkdownEditor;
  readonly windowDraftId = crypto.randomUUID();
  private m_baseline: Text;
  private m_dirty = false;
  private m_fileBacked = false;
  private m_documentId: string | null = null;
  private m_name = kUntitledName;
  private m_revision = 0;
  private m_loadSerial = 0;
  private m_dirtyTimer: number | null = null;
  /** Whether this window's record may exist: only this window ever writes under its id. */
  private m_draftWritten = false;
  private readonly m_checkpoints: CheckpointScheduler;
  private readonly m_resume: ResumeStore;
  /** Set by the external-change watcher; runs after every operation. */
  afterOperation: () => void = () => undefined;
  /** Set by the preview once it is started. */
  preview: PreviewHooks = kNoPreview;

  constructor() {
    this.runner = new OperationRunner({
      setBusy: (busy) => this.setBusy(busy),
      showError: (failure) => this.page.showError(failure),
      afterOperation: () => this.afterOperation(),
    });
    this.editor = new MarkdownEditor(
      {
        parent: this.page.editorHost,
        onChange: () => this.onEdit(),
        onCaret: (caret) => this.onCaret(caret),
        onCompositionEnd: () => this.onCompositionEnd(),
      },
      kInitialDocument,
    );
    this.m_baseline = this.editor.doc;
    this.m_checkpoints = new CheckpointScheduler(
      { now: () => Date.now(), setTimeout: (f, d) => window.setTimeout(f, d), clearTimeout: (h) => window.clearTimeout(h) },
      () => this.editor.composing,
      () => void this.checkpoint(),
    );
    this.m_resume = new ResumeStore(() => this.resumeTarget());
    this.page.setName(kUntitledName);
    this.page.refreshStatus(this);
  }

  get dirty(): boolean {
    return this.m_dirty;
  }

  get fileBacked(): boolean {
    return this.m_fileBacked;
  }

  get documentId(): string | null {
    return this.m_documentId;
  }

  get name(): string {
    return this.m_name;
  }

  get revision(): number {
    return this.m_revision;
  }

  /** Compares the editor text with the baseline and shows the result. */
  recomputeDirty(): boolean {
    const before = this.m_dirty;
    this.m_dirty = !this.editor.doc.eq(this.m_baseline);
    // An action's own status text (such as the resume notice) stays until the state changes.
    if (!this.page.showsActionText || before !== this.m_dirty) {
      this.page.refreshStatus(this);
    }
    return this.m_dirty;
  }

  /** The unsaved-changes guard: true when the caller may go on. */
  async guard(): Promise<boolean> {
    if (!this.recomputeDirty()) {
      return true;
    }
    const answer = await askUnsaved(this.page.unsavedDialog);
    if (answer === "discard") {
      return true;
    }
    return answer === "save" ? this.save(false) : false;
  }

  /** Save or Save as; true when the text was written. Host failures are thrown. */
  async save(saveAs: boolean): Promise<boolean> {
    if (!isDesktop()) {
      this.page.showError(kSaveNeedsDesktop);
      return false;
    }
    const sent = this.editor.doc;
    const reply = await invoke("save_document", { text: sent.toString(), saveAs });
    if (reply === null) {
      return false;
    }
    this.m_documentId = reply.document_id;
    this.m_baseline = sent;
    this.m_fileBacked = true;
    this.m_name = reply.name;
    this.page.setName(reply.name);
    this.page.setExternalVisible(false);
    this.recomputeDirty();
    this.page.refreshStatus(this);
    void this.checkpoint();
    return true;
  }

  async newDocument(): Promise<void> {
    if (!(await this.guard())) {
      return;
    }
    if (isDesktop()) {
      await invoke("new_document");
    }
    this.load("", { name: kUntitledName, fileBacked: false });
  }

  async open(): Promise<void> {
    if (!isDesktop()) {
      this.page.showError(kOpenNeedsDesktop);
      return;
    }
    if (!(await this.guard())) {
      return;
    }
    const reply = await invoke("open_document");
    if (reply !== null) {
      this.loadReply(reply);
    }
  }

  async reload(): Promise<void> {
    if (!(await this.guard())) {
      return;
    }
    this.loadReply(await invoke("reload_document"));
  }

  /** Loads a host reply as a file-backed document. */
  loadReply(reply: OpenedDocument): void {
    this.load(reply.text, { name: reply.name, fileBacked: true, documentId: reply.document_id });
  }

  /** Replaces the editor content without counting it as an edit. */
  load(text: string, options: LoadOptions): void {
    this.m_resume.saveCurrent();
    this.m_resume.cancelPending();
    this.m_documentId = options.fileBacked ? (options.documentId ?? null) : null;
    this.editor.load(text);
    if (this.runner.busy && !this.editor.frozen) {
      this.editor.freeze(true);
    }
    this.m_baseline = this.editor.doc;
    this.m_dirty = false;
    this.m_fileBacked = options.fileBacked;
    this.m_name = options.name;
    this.m_revision += 1;
    this.m_loadSerial += 1;
    this.page.setExternalVisible(false);
    this.page.hideImportNotice();
    this.page.clearCount();
    this.preview.loaded();
    this.page.setName(options.name);
    this.page.setCaret(1, 1);
    this.page.refreshStatus(this);
    this.restartDirtyTimer();
    this.resumePosition();
    void this.checkpoint();
  }

  /** Writes this window's draft record when the text is dirty, deletes it when clean. */
  checkpoint(): Promise<void> {
    this.m_checkpoints.cancel();
    const clean = this.editor.doc.eq(this.m_baseline);
    const done = clean
      ? this.store.delete(this.windowDraftId)
      : this.store.put({ id: this.windowDraftId, name: this.m_name, text: this.editor.text(), updatedAt: Date.now() });
    this.m_draftWritten = !clean;
    return done.catch(() => {
      this.m_draftWritten = true;
      this.page.showError(kDraftUnavailable);
    });
  }

  /** Stops the scheduled checkpoint, waits for the store, and removes this window's record. */
  async discardDraft(): Promise<void> {
    this.m_checkpoints.cancel();
    await this.store.settled();
    if (this.m_draftWritten) {
      await this.store.delete(this.windowDraftId);
      this.m_draftWritten = false;
    }
  }

  /** Saves the caret position now (the page is going away). */
  flushResume(): void {
    this.m_resume.cancelPending();
    this.m_resume.saveCurrent();
  }

  /** Writes the pending checkpoint now unless a composition is open. */
  flushCheckpoint(): void {
    if (!this.editor.composing) {
      void this.checkpoint();
    }
  }

  private setBusy(busy: boolean): void {
    this.editor.freeze(busy);
    this.page.setActionsDisabled(busy);
    if (busy) {
      this.page.hideError();
    }
  }

  /** The edit cycle: every edit runs it, and so does a change of view, which leads to a render. */
  runEditCycle(): void {
    this.m_revision += 1;
    this.m_dirty = this.editor.doc !== this.m_baseline;
    this.page.refreshStatus(this);
    this.restartDirtyTimer();
    this.preview.edited();
    this.m_checkpoints.schedule();
  }

  private onEdit(): void {
    this.runEditCycle();
  }

  private onCaret(caret: Caret): void {
    this.page.setCaret(caret.line, caret.column);
    if (this.resumeTarget() !== null) {
      this.m_resume.schedule();
    }
  }

  private onCompositionEnd(): void {
    this.preview.compositionEnded();
    if (this.m_checkpoints.pending || !this.editor.doc.eq(this.m_baseline)) {
      void this.checkpoint();
    }
  }

  private restartDirtyTimer(): void {
    if (this.m_dirtyTimer !== null) {
      window.clearTimeout(this.m_dirtyTimer);
    }
    this.m_dirtyTimer = window.setTimeout(() => {
      this.m_dirtyTimer = null;
      if (this.editor.composing) {
        this.restartDirtyTimer();
        return;
      }
      this.recomputeDirty();
      this.preview.settled();
    }, kDirtyRecheckMs);
  }

  private resumeTarget(): { documentId: string; caret: Caret } | null {
    if (!isDesktop() || !this.m_fileBacked || this.m_documentId === null) {
      return null;
    }
    return { documentId: this.m_documentId, caret: this.editor.caret() };
  }

  private resumePosition(): void {
    const documentId = this.m_documentId;
    if (documentId === null) {
      return;
    }
    const stored = this.m_resume.lookup(documentId);
    if (stored === undefined || stored.line > this.editor.doc.lines) {
      return;
    }
    const serial = this.m_loadSerial;
    requestAnimationFrame(() => {
      if (serial !== this.m_loadSerial) {
        return;
      }
      this.preview.revealEditor();
      this.editor.placeCaret(stored);
      this.page.setStatusText(resumedText(stored.line));
    });
  }
}
