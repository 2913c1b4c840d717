// The export dialog's PDF preview: one page at a time from the PDF kept on the host, then the
// automatic review of that PDF in two expandable sections. Each show or clear starts a new
// generation; work of an older one stops at its next step and changes nothing on screen.

import { byId } from "../lib/dom";
import { invoke, type PdfPreviewOpened, type PdfReview } from "../lib/host";
import type { ConversionJob } from "./conversion-job";
import {
  contentParagraph,
  contentSummary,
  differenceText,
  issueLabel,
  kReportNote,
  kSaveReportLabel,
  previewScale,
  reviewParagraph,
  reviewSummary,
  shownDifferencesText,
} from "./pdf-review-texts";

/** Saves the review as a report (desktop only). */
export type ReviewReportSaver = (review: PdfReview) => Promise<void>;

export interface PdfPreviewShown {
  pages: number;
  review: PdfReview;
}

export interface ShowOptions {
  /** The job the review runs under: its Stop cancels the review. */
  job: ConversionJob;
  progress(text: string): void;
}

/** The PDF on the host that is shown now. */
interface ShownPdf {
  preview: string;
  pages: PdfPreviewOpened["pages"];
  page: number;
}

function paragraph(text: string): HTMLParagraphElement {
  const element = document.createElement("p");
  // Excerpts of the user's text are set as text, never as markup.
  element.textContent = text;
  return element;
}

export class PdfPreview {
  private readonly m_section = byId("pdf-preview", HTMLElement);
  private readonly m_previous = byId("pdf-preview-previous", HTMLButtonElement);
  private readonly m_status = byId("pdf-preview-page", HTMLElement);
  private readonly m_next = byId("pdf-preview-next", HTMLButtonElement);
  private readonly m_canvas = byId("pdf-preview-canvas", HTMLCanvasElement);
  private readonly m_review = byId("pdf-review", HTMLDetailsElement);
  private readonly m_content = byId("pdf-content-review", HTMLDetailsElement);
  private m_generation = 0;
  private m_shown: ShownPdf | null = null;
  private m_busy = false;

  constructor(
    private readonly m_reportError: (failure: unknown) => void,
    private readonly m_saveReport: ReviewReportSaver | null,
  ) {
    this.m_previous.addEventListener("click", () => this.turn(-1));
    this.m_next.addEventListener("click", () => this.turn(1));
    this.hideAll();
  }

  /** Shows the prepared PDF export `result` and reviews it against `source`; null when a newer
   * show or a clear came first. Failures clear the preview and are thrown. */
  async show(result: string, source: string, options: ShowOptions): Promise<PdfPreviewShown | null> {
    this.clear();
    const generation = this.m_generation;
    try {
      const opened = await invoke("pdf_preview_open", { result });
      if (generation !== this.m_generation) {
        void invoke("pdf_preview_close", { preview: opened.preview }).catch(() => undefined);
        return null;
      }
      this.m_shown = { preview: opened.preview, pages: opened.pages, page: 1 };
      this.m_section.hidden = false;
      this.setBusy(true);
      await this.showPage(1, generation);
      const preview = opened.preview;
      const text = new TextEncoder().encode(source);
      const review = await options.job.run(
        (job) => invoke("pdf_review", { job, preview, text }),
        (progress) => {
          if (generation === this.m_generation) {
            options.progress(progress);
          }
        },
      );
      if (generation !== this.m_generation) {
        return null;
      }
      this.fillReview(review);
      if (review.content !== undefined) {
        this.fillContent(review);
      }
      this.setBusy(false);
      return { pages: opened.pages.length, review };
    } catch (failure) {
      if (generation === this.m_generation) {
        this.clear();
      }
      throw failure;
    }
  }

  /** Removes the preview and the review and releases the PDF on the host. */
  clear(): void {
    this.m_generation += 1;
    const shown = this.m_shown;
    this.m_shown = null;
    if (shown !== null) {
      void invoke("pdf_preview_close", { preview: shown.preview }).catch(() => undefined);
    }
    this.m_busy = false;
    this.hideAll();
  }

  private hideAll(): void {
    this.m_section.hidden = true;
    this.m_review.hidden = true;
    this.m_content.hidden = true;
    this.m_review.replaceChildren();
    this.m_content.replaceChildren();
    this.m_status.textContent = "";
    const context = this.m_canvas.getContext("2d");
    context?.clearRect(0, 0, this.m_canvas.width, this.m_canvas.height);
    this.updateButtons();
  }

  private setBusy(busy: boolean): void {
    this.m_busy = busy;
    this.updateButtons();
  }

  private updateButtons(): void {
    const shown = this.m_shown;
    this.m_previous.disabled = shown === null || this.m_busy || shown.page <= 1;
    this.m_next.disabled = shown === null || this.m_busy || shown.page >= shown.pages.length;
  }

  private turn(step: number): void {
    const shown = this.m_shown;
    if (shown === null || this.m_busy) {
      return;
    }
    const page = shown.page + step;
    if (page >= 1 && page <= shown.pages.length) {
      void this.showPage(page, this.m_generation).catch((failure: unknown) => this.m_reportError(failure));
    }
  }

  /** Draws page `page` of the shown PDF; a render for an older PDF does nothing. */
  private async showPage(page: number, generation: number): Promise<void> {
    const shown = this.m_shown;
    if (shown === null) {
      return;
    }
    const size = shown.pages[page - 1];
    if (size === undefined) {
      return;
    }
    const scale = previewScale(size.width, size.height);
    const answer = await invoke("pdf_preview_page", { preview: shown.preview, page });
    if (generation !== this.m_generation || this.m_shown !== shown) {
      return;
    }
    const bitmap = await createImageBitmap(new Blob([answer.png as Uint8Array<ArrayBuffer>], { type: "image/png" }));
    if (generation !== this.m_generation || this.m_shown !== shown) {
      bitmap.close();
      return;
    }
    this.m_canvas.width = Math.ceil(size.width * scale);
    this.m_canvas.height = Math.ceil(size.height * scale);
    this.m_canvas.setAttribute("aria-label", `PDF page ${page} of ${shown.pages.length}`);
    this.m_canvas.getContext("2d")?.drawImage(bitmap, 0, 0, this.m_canvas.width, this.m_canvas.height);
    bitmap.close();
    shown.page = page;
    this.m_status.textContent = `Page ${page} of ${shown.pages.length}`;
    this.m_section.scrollTop = 0;
    this.updateButtons();
  }

  private fillReview(review: PdfReview): void {
    const summary = document.createElement("summary");
    summary.textContent = reviewSummary(review);
    const issues = review.issues.map((issue) => {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "pdf-review-issue";
      button.textContent = issueLabel(issue);
      button.addEventListener("click", () => {
        if (this.m_shown === null || this.m_busy) {
          return;
        }
        void this.showPage(issue.page, this.m_generation)
          .then(() => this.m_section.scrollIntoView({ block: "nearest" }))
          .catch((failure: unknown) => this.m_reportError(failure));
      });
      return button;
    });
    this.m_review.replaceChildren(summary, paragraph(reviewParagraph(review)), ...issues);
    this.m_review.hidden = false;
  }

  private fillContent(review: PdfReview): void {
    const content = review.content;
    if (content === undefined) {
      return;
    }
    const summary = document.createElement("summary");
    summary.textContent = contentSummary(content);
    const parts: HTMLElement[] = [summary, paragraph(contentParagraph(content))];
    for (const difference of content.differences) {
      parts.push(paragraph(differenceText(difference)));
    }
    const shown = shownDifferencesText(content);
    if (shown !== null) {
      parts.push(paragraph(shown));
    }
    const saveReport = this.m_saveReport;
    if (saveReport !== null) {
      parts.push(paragraph(kReportNote));
      const button = document.createElement("button");
      button.type = "button";
      button.id = "pdf-review-save";
      button.textContent = kSaveReportLabel;
      button.addEventListener("click", () => {
        button.disabled = true;
        saveReport(review)
          .catch((failure: unknown) => this.m_reportError(failure))
          .finally(() => {
            button.disabled = false;
          });
      });
      parts.push(button);
    }
    this.m_content.replaceChildren(...parts);
    this.m_content.hidden = false;
  }
}
