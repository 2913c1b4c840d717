// The Writer's import: pick a foreign document, convert it on the host with progress and
// Cancel, and open the Markdown as a new unsaved document.

import { ConversionJob } from "../export/conversion-job";
import { importOnHost } from "../export/host-conversions";
import { byId } from "../lib/dom";
import { invoke, isDesktop, type ImportResult, type ImportSource } from "../lib/host";
import { cancelAfter } from "./import-limit";
import { kConvertingText, kImportNeedsDesktop, kImportingStatus, progressFraction } from "./import-texts";
import type { WriterSession } from "./session";
import { importedName } from "./status";

export class WriterImport {
  private readonly m_progress = byId("conversion-progress", HTMLElement);
  private readonly m_bar = byId("conversion-progress-bar", HTMLProgressElement);
  private readonly m_text = byId("conversion-progress-text", HTMLElement);
  private readonly m_stop = byId("conversion-stop", HTMLButtonElement);
  private m_job: ConversionJob | null = null;

  constructor(private readonly m_session: WriterSession) {
    const page = m_session.page;
    // Reading files needs the host: a plain browser never offers the import.
    page.importButton.hidden = !isDesktop();
    page.importButton.addEventListener("click", () => void m_session.runner.run(() => this.run()));
    page.importDismissButton.addEventListener("click", () => page.hideImportNotice());
    this.m_stop.addEventListener("click", () => this.m_job?.cancel());
  }

  /** The whole import, run as the Writer's exclusive operation; failures are thrown. */
  async run(): Promise<void> {
    if (!isDesktop()) {
      throw new Error(kImportNeedsDesktop);
    }
    const session = this.m_session;
    if (!(await session.guard())) {
      return;
    }
    const source = await invoke("pick_import_source");
    if (source === null) {
      return;
    }
    let imported: ImportResult;
    try {
      imported = await this.convert(source);
      // The current document is replaced only now that the conversion has succeeded.
      await invoke("new_document");
    } catch (failure) {
      // The document stays as it was, and so does its usual status.
      session.page.refreshStatus(session);
      throw failure;
    }
    session.load("", { name: importedName(source.name), fileBacked: false });
    session.editor.replaceAllAsEdit(imported.markdown);
    // An empty import leaves nothing changed: the status then says "Unsaved draft".
    session.recomputeDirty();
    if (imported.notice !== null) {
      session.page.showImportNotice(imported.notice);
    }
  }

  /** Converts the source on the host under the time limit, showing its progress and Cancel. */
  private async convert(source: ImportSource): Promise<ImportResult> {
    this.m_session.page.setStatusText(kImportingStatus);
    const job = new ConversionJob();
    this.m_job = job;
    // The limit's passing counts as a Cancel: the user reads "Conversion cancelled.".
    const stopClock = cancelAfter(job);
    this.showProgress(kConvertingText);
    this.m_progress.hidden = false;
    try {
      return await importOnHost(job, source, (text) => {
        if (!job.cancelled) {
          this.showProgress(text);
        }
      });
    } finally {
      stopClock();
      this.m_job = null;
      this.m_progress.hidden = true;
    }
  }

  private showProgress(text: string): void {
    this.m_text.textContent = text;
    const fraction = progressFraction(text);
    if (fraction === null) {
      // Without a value the bar shows work of unknown length.
      this.m_bar.removeAttribute("value");
    } else {
      this.m_bar.value = fraction;
    }
  }
}
