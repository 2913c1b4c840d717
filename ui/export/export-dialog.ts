// The export dialog: format and paper, the notes before export, the PDF preview, and one export
// at a time with its progress, Stop and outcome.

import { byId, fillOptions } from "../lib/dom";
import { asksResend, invoke, isDesktop, type PdfReview, type PreparedExport, type SentText } from "../lib/host";
import { cleanMessage } from "../lib/messages";
import { ConversionJob } from "./conversion-job";
import { displayPath } from "./display-path";
import { firstWritable, kExportFormats, kPaperSizes, usesPaper } from "./formats";
import type { ExportHistory } from "./history";
import { PdfPreview } from "./pdf-preview";
import { distinctWarnings, kReportNotSaved, previewText, reviewReportText, reviewWarnings } from "./pdf-review-texts";
import { exportedText, kNeedsDesktop, kPreparing, kSaveCancelled, preflightText } from "./texts";

/** What the dialog needs from the Writer. */
export interface ExportDialogHost {
  /** The whole editor text. */
  text(): string;
  /** The editor text as a call sends it: an edit of the text the host keeps from the preview
   * (the text is then read only when it changed), or whole. */
  sentText(): SentText;
  /** The Writer's file name, as its heading shows it. */
  fileName(): string;
  /** Runs the export as the Writer's exclusive operation (ignored while another one runs). */
  runExclusive(action: () => Promise<void>): void;
  openHistory(): void;
  showError(failure: unknown): void;
}

/** The last PDF previewed, kept on the host: an export of the same text and paper saves it as is. */
interface PreviewCache {
  source: string;
  paper: string;
  result: PreparedExport;
}

export class ExportDialog {
  private readonly m_dialog = byId("export-dialog", HTMLDialogElement);
  private readonly m_format = byId("export-format", HTMLSelectElement);
  private readonly m_pdfOptions = byId("pdf-options", HTMLDivElement);
  private readonly m_paper = byId("pdf-paper", HTMLSelectElement);
  private readonly m_preview = byId("export-preview", HTMLButtonElement);
  private readonly m_preflight = byId("export-preflight", HTMLParagraphElement);
  private readonly m_message = byId("export-message", HTMLParagraphElement);
  private readonly m_actions = byId("export-actions", HTMLDivElement);
  private readonly m_openFile = byId("open-export-file", HTMLButtonElement);
  private readonly m_openFolder = byId("open-export-folder", HTMLButtonElement);
  private readonly m_viewHistory = byId("view-export-history", HTMLButtonElement);
  private readonly m_stop = byId("export-stop", HTMLButtonElement);
  private readonly m_close = byId("export-cancel", HTMLButtonElement);
  private readonly m_start = byId("export-start", HTMLButtonElement);
  /** The formats the host can write; null outside the desktop app, where nothing is known. */
  private m_writable: ReadonlySet<string> | null = null;
  private m_formatsAsked = false;
  private m_running = false;
  private m_job: ConversionJob | null = null;
  private m_lastPath: string | null = null;
  private m_preflightSerial = 0;
  /** Made on the first preview and kept for the rest of the run. */
  private m_pdfPreview: PdfPreview | null = null;
  private m_previewCache: PreviewCache | null = null;
  /** Whether the message shown is a preview's (closing the dialog clears it). */
  private m_previewMessage = false;

  constructor(private readonly m_host: ExportDialogHost, private readonly m_history: ExportHistory) {
    fillOptions(this.m_format, kExportFormats);
    fillOptions(this.m_paper, kPaperSizes);
    this.applyWritable();
    // The open buttons reach files through the host; a plain browser has none.
    this.m_openFile.hidden = !isDesktop();
    this.m_openFolder.hidden = !isDesktop();
    this.m_format.addEventListener("change", () => this.formatChanged());
    this.m_paper.addEventListener("change", () => this.clearPreview());
    this.m_preview.addEventListener("click", () => this.startPreview());
    this.m_dialog.addEventListener("close", () => {
      this.clearPreview();
      if (this.m_previewMessage) {
        this.m_message.textContent = "";
        this.m_previewMessage = false;
      }
    });
    this.m_start.addEventListener("click", () => this.start());
    this.m_stop.addEventListener("click", () => this.stop());
    this.m_close.addEventListener("click", () => this.m_dialog.close());
    this.m_viewHistory.addEventListener("click", () => this.m_host.openHistory());
    this.m_openFile.addEventListener("click", () => this.openLast("open_export_file"));
    this.m_openFolder.addEventListener("click", () => this.openLast("open_export_folder"));
    // While an export runs, Escape stops it and the dialog stays open.
    this.m_dialog.addEventListener("cancel", (event) => {
      if (this.m_running) {
        event.preventDefault();
        this.stop();
      }
    });
    this.m_dialog.addEventListener("keydown", (event) => {
      if (event.key === "Escape" && this.m_running) {
        event.preventDefault();
        this.stop();
      }
    });
  }

  get running(): boolean {
    return this.m_running;
  }

  async open(): Promise<void> {
    if (this.m_dialog.open) {
      return;
    }
    await this.askWritable();
    this.m_dialog.showModal();
    this.showPdfOptions();
    void this.refreshPreflight();
  }

  /** Learns once which formats this build writes; options it cannot write are disabled. */
  private async askWritable(): Promise<void> {
    if (this.m_formatsAsked || !isDesktop()) {
      return;
    }
    try {
      this.m_writable = new Set(await invoke("export_formats"));
      this.m_formatsAsked = true;
    } catch (failure) {
      this.m_host.showError(failure);
      return;
    }
    this.applyWritable();
  }

  private applyWritable(): void {
    for (const option of this.m_format.options) {
      option.disabled = this.m_writable !== null && !this.m_writable.has(option.value);
    }
    const first = firstWritable(this.m_writable);
    if (first !== null && this.m_format.selectedOptions[0]?.disabled !== false) {
      this.m_format.value = first;
    }
    this.m_start.disabled = first === null;
    this.updatePreviewButton();
  }

  /** The PDF preview needs the host's PDF writer. */
  private updatePreviewButton(): void {
    this.m_preview.disabled = this.m_running || this.m_writable === null || !this.m_writable.has("pdf");
  }

  private showPdfOptions(): void {
    this.m_pdfOptions.hidden = this.m_format.value !== "pdf";
  }

  private formatChanged(): void {
    this.clearPreview();
    this.showPdfOptions();
    void this.refreshPreflight();
  }

  /** Shows the notes of the selected format for the editor text; a late answer for an older
   * format or text is dropped. */
  private async refreshPreflight(): Promise<void> {
    this.m_preflightSerial += 1;
    const serial = this.m_preflightSerial;
    this.setPreflight(null);
    if (!isDesktop()) {
      return;
    }
    let notes: string[];
    try {
      const format = this.m_format.value;
      const answer = await invoke("export_preflight", { ...this.m_host.sentText(), format });
      notes = asksResend(answer) ? ((await invoke("export_preflight", { text: this.m_host.text(), format })) as string[]) : answer;
    } catch {
      // The notes are advice; the export itself reports any real fault.
      return;
    }
    if (serial === this.m_preflightSerial) {
      this.setPreflight(preflightText(notes));
    }
  }

  private setPreflight(text: string | null): void {
    this.m_preflight.textContent = text ?? "";
    this.m_preflight.hidden = text === null;
  }

  private start(): void {
    if (this.m_running) {
      return;
    }
    this.m_host.runExclusive(() => this.exportCopy());
  }

  private startPreview(): void {
    if (this.m_running) {
      return;
    }
    this.m_host.runExclusive(() => this.previewPdf());
  }

  /** Forgets the previewed PDF: the page preview, its review and the copy kept on the host. */
  private clearPreview(): void {
    this.m_pdfPreview?.clear();
    const cached = this.m_previewCache;
    this.m_previewCache = null;
    if (cached !== null) {
      invoke("release_prepared_export", { result: cached.result.result }).catch(() => undefined);
    }
  }

  /** The PDF export of `text` on `paper`, kept on the host: the preview's when it showed the same
   * text and paper, otherwise a new one written under `job`. */
  private async preparedPdf(job: ConversionJob, text: string, paper: string): Promise<{ prepared: PreparedExport; reused: boolean }> {
    const cached = this.m_previewCache;
    if (cached !== null && cached.source === text && cached.paper === paper) {
      return { prepared: cached.result, reused: true };
    }
    return { prepared: await this.prepare(job, "pdf", paper, text), reused: false };
  }

  /** The export of the editor text kept on the host, written under `job` with its progress
   * shown. The text goes as an edit of the preview's when the host still keeps that, so an
   * open document does not cross the channel again; `text`, when the caller read it already. */
  private async prepare(job: ConversionJob, format: string, paper: string | undefined, text?: string): Promise<PreparedExport> {
    const options = paper === undefined ? { format } : { format, paper };
    const progress = (line: string): void => {
      if (!job.cancelled) {
        this.m_message.textContent = line;
      }
    };
    const answer = await job.run((id) => invoke("export_prepare", { job: id, ...options, ...this.m_host.sentText() }), progress);
    if (!asksResend(answer)) {
      return answer;
    }
    const whole = text ?? this.m_host.text();
    return (await job.run((id) => invoke("export_prepare", { job: id, ...options, text: whole }), progress)) as PreparedExport;
  }

  private async previewPdf(): Promise<void> {
    if (this.m_running) {
      return;
    }
    this.m_actions.hidden = true;
    this.m_message.textContent = kPreparing;
    this.setRunning(true);
    let kept: string | null = null;
    try {
      const text = this.m_host.text();
      const paper = this.m_paper.value;
      const job = new ConversionJob();
      this.m_job = job;
      const { prepared, reused } = await this.preparedPdf(job, text, paper);
      if (!reused) {
        // A new PDF replaces the one kept for the last preview.
        this.clearPreview();
        kept = prepared.result;
      }
      this.m_pdfPreview ??= new PdfPreview(
        (failure) => this.m_host.showError(failure),
        isDesktop() ? (review) => this.saveReviewReport(review) : null,
      );
      const shown = await this.m_pdfPreview.show(prepared.result, text, {
        job,
        progress: (progress) => {
          if (!job.cancelled) {
            this.m_message.textContent = progress;
          }
        },
      });
      if (shown === null) {
        return;
      }
      const warnings = distinctWarnings(prepared.warnings, reviewWarnings(shown.review));
      this.m_previewCache = { source: text, paper, result: { ...prepared, warnings } };
      kept = null;
      this.m_message.textContent = previewText(shown.pages, prepared.size, warnings);
      this.m_previewMessage = true;
    } catch (failure) {
      this.m_message.textContent = cleanMessage(failure);
    } finally {
      if (kept !== null) {
        invoke("release_prepared_export", { result: kept }).catch(() => undefined);
      }
      this.m_job = null;
      this.setRunning(false);
    }
  }

  /** Saves the review report through the host's save dialog, as the Writer's exclusive operation. */
  private saveReviewReport(review: PdfReview): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      let started = false;
      this.m_host.runExclusive(async () => {
        started = true;
        try {
          const bytes = new TextEncoder().encode(reviewReportText(review, new Date()));
          const path = await invoke("export_document", { format: "json", name: "pdf-review", bytes });
          this.m_message.textContent = path === null ? kReportNotSaved : `Review report saved to ${displayPath(path)}`;
          resolve();
        } catch (failure) {
          reject(failure);
        }
      });
      // Another Writer operation is running: the request is dropped and the button comes back.
      if (!started) {
        resolve();
      }
    });
  }

  private stop(): void {
    this.m_job?.cancel();
  }

  private setRunning(running: boolean): void {
    this.m_running = running;
    if (running) {
      this.m_previewMessage = false;
    }
    this.m_start.disabled = running || firstWritable(this.m_writable) === null;
    this.m_close.disabled = running;
    this.m_format.disabled = running;
    this.m_paper.disabled = running;
    this.m_stop.disabled = !running;
    this.updatePreviewButton();
  }

  private async exportCopy(): Promise<void> {
    if (this.m_running) {
      return;
    }
    this.m_actions.hidden = true;
    this.m_message.textContent = kPreparing;
    this.setRunning(true);
    try {
      this.m_message.textContent = await this.convertAndSave();
    } catch (failure) {
      this.m_message.textContent = cleanMessage(failure);
    } finally {
      this.m_job = null;
      this.setRunning(false);
    }
  }

  /** Converts the editor text on the host, then saves it through the host's save dialog;
   * answers the message to show. Failures are thrown. */
  private async convertAndSave(): Promise<string> {
    const format = this.m_format.value;
    const name = this.m_host.fileName();
    const paper = usesPaper(format) ? this.m_paper.value : undefined;
    if (!isDesktop()) {
      throw new Error(kNeedsDesktop);
    }
    const job = new ConversionJob();
    this.m_job = job;
    // The export stays on the host until it is saved: its bytes never cross to the page. A PDF
    // previewed with the same text and paper is saved as it was shown, not written again.
    let reused = false;
    let result: PreparedExport;
    if (format === "pdf" && paper !== undefined) {
      ({ prepared: result, reused } = await this.preparedPdf(job, this.m_host.text(), paper));
    } else {
      result = await this.prepare(job, format, paper);
    }
    // The conversion is over; the save dialog and the write that follow cannot be stopped halfway.
    this.m_job = null;
    this.m_stop.disabled = true;
    let path: string | null;
    try {
      path = await invoke("save_prepared_export", { result: result.result, name });
    } finally {
      // The preview's copy stays kept until the preview is cleared.
      if (!reused) {
        invoke("release_prepared_export", { result: result.result }).catch(() => undefined);
      }
    }
    if (path === null) {
      return kSaveCancelled;
    }
    const saved = { path, format, bytes: result.size, pageCount: result.pageCount, warnings: result.warnings };
    this.m_history.add({
      path,
      format,
      createdAt: new Date().toISOString(),
      bytes: saved.bytes,
      ...(saved.pageCount === null ? {} : { pageCount: saved.pageCount }),
      warnings: [...saved.warnings],
    });
    this.m_lastPath = path;
    this.m_actions.hidden = false;
    return exportedText(saved);
  }

  private openLast(command: "open_export_file" | "open_export_folder"): void {
    const path = this.m_lastPath;
    if (path !== null) {
      invoke(command, { path }).catch((failure: unknown) => this.m_host.showError(failure));
    }
  }
}
