// The Writer's elements and the small changes the session makes to them.

import { byId } from "../lib/dom";
import { cleanMessage } from "../lib/messages";
import { caretText, kindLabel, saveLabel, statusText } from "./status";

export class WriterPage {
  readonly newButton = byId("new", HTMLButtonElement);
  readonly openButton = byId("open", HTMLButtonElement);
  readonly importButton = byId("import", HTMLButtonElement);
  readonly saveButton = byId("save", HTMLButtonElement);
  readonly saveAsButton = byId("save-as", HTMLButtonElement);
  readonly findButton = byId("find", HTMLButtonElement);
  readonly focusButton = byId("focus", HTMLButtonElement);
  readonly reloadButton = byId("reload", HTMLButtonElement);
  readonly recoverSaveButton = byId("recover-save", HTMLButtonElement);
  readonly recoverDraftButton = byId("recover-draft", HTMLButtonElement);
  readonly recoveryLaterButton = byId("recovery-later", HTMLButtonElement);
  readonly importDismissButton = byId("import-dismiss", HTMLButtonElement);
  readonly editorHost = byId("editor", HTMLDivElement);
  readonly unsavedDialog = byId("unsaved", HTMLDialogElement);
  readonly panes = byId("panes", HTMLDivElement);
  readonly previewHost = byId("preview", HTMLDivElement);
  readonly outlineHost = byId("outline", HTMLElement);
  readonly modeButtons: readonly HTMLButtonElement[] = Array.from(
    document.querySelectorAll<HTMLButtonElement>("button[data-mode]"),
  );
  private readonly m_file = byId("file", HTMLElement);
  private readonly m_filename = byId("filename", HTMLElement);
  private readonly m_kind = byId("kind", HTMLElement);
  private readonly m_status = byId("status", HTMLElement);
  private readonly m_caret = byId("caret", HTMLElement);
  private readonly m_count = byId("count", HTMLElement);
  private readonly m_previewStatus = byId("preview-status", HTMLElement);
  private readonly m_error = byId("error", HTMLElement);
  private readonly m_external = byId("external", HTMLElement);
  private readonly m_recovery = byId("recovery", HTMLElement);
  private readonly m_recoveryDetails = byId("recovery-details", HTMLElement);
  private readonly m_importNotice = byId("import-notice", HTMLElement);
  private readonly m_importNoticeText = byId("import-notice-text", HTMLElement);
  private readonly m_header = byId("writer-header", HTMLElement);
  private readonly m_documentBar = byId("document-bar", HTMLElement);
  private m_actionText = false;

  /** The side-bar file name (what the Publisher's snapshot uses as title). */
  get fileName(): string {
    return this.m_file.textContent ?? "";
  }

  setName(name: string): void {
    this.m_file.textContent = name;
    this.m_filename.textContent = name;
    this.m_kind.textContent = kindLabel(name);
  }

  /** The status line's own text for the document state, and the Save button's label. */
  refreshStatus(state: { dirty: boolean; fileBacked: boolean }): void {
    this.m_actionText = false;
    this.m_status.textContent = statusText(state);
    this.saveButton.setAttribute("aria-label", saveLabel(state.dirty));
  }

  /** A status text set by an action, kept until the next refresh. */
  setStatusText(text: string): void {
    this.m_actionText = true;
    this.m_status.textContent = text;
  }

  /** True while the status shows an action's own text. */
  get showsActionText(): boolean {
    return this.m_actionText;
  }

  setCaret(line: number, column: number): void {
    this.m_caret.textContent = caretText(line, column);
  }

  clearCount(): void {
    this.m_count.textContent = "";
  }

  setCount(text: string): void {
    this.m_count.textContent = text;
  }

  setPreviewStatus(text: string): void {
    this.m_previewStatus.textContent = text;
  }

  showError(failure: unknown): void {
    this.m_error.textContent = cleanMessage(failure);
    this.m_error.hidden = false;
  }

  hideError(): void {
    this.m_error.hidden = true;
    this.m_error.textContent = "";
  }

  setExternalVisible(visible: boolean): void {
    this.m_external.hidden = !visible;
  }

  /** The importer's note about what an import kept and what it could not. */
  showImportNotice(text: string): void {
    this.m_importNoticeText.textContent = text;
    this.m_importNotice.hidden = false;
  }

  hideImportNotice(): void {
    this.m_importNotice.hidden = true;
  }

  showRecovery(details: string): void {
    this.m_recoveryDetails.textContent = details;
    this.m_recovery.hidden = false;
  }

  hideRecovery(): void {
    this.m_recovery.hidden = true;
  }

  /** Disables (or enables again) every button of the header, the document bar and the side bar's document actions. */
  setActionsDisabled(disabled: boolean): void {
    const buttons = [
      ...this.m_header.querySelectorAll("button"),
      ...this.m_documentBar.querySelectorAll("button"),
      this.newButton,
      this.openButton,
      this.importButton,
    ];
    for (const button of buttons) {
      button.disabled = disabled;
    }
  }
}
