// The sentences of the PDF preview's review sections and the export warnings the review adds.

import type { PdfContentComparison, PdfReview } from "../lib/host";
import { kibText } from "./texts";

export const kReportScope = "Generated PDF text geometry and source-fragment presence; visual review still required.";
export const kSaveReportLabel = "Save review report";
export const kReportNote = "The JSON report includes unmatched document excerpts and source line numbers.";
export const kReportNotSaved = "Report not saved. Your PDF preview is unchanged.";

/** The scale a page is shown at: at most 1.5, and within 1200 × 1600 pixels. */
export function previewScale(width: number, height: number): number {
  return Math.min(1.5, 1200 / width, 1600 / height);
}

export function reviewSummary(review: PdfReview): string {
  return `Layout review · ${review.checkedPages} of ${review.totalPages} pages checked · ${review.issues.length} possible issues`;
}

export function reviewParagraph(review: PdfReview): string {
  const links = review.linkReviewLimited
    ? "Link check is partial."
    : `${review.externalLinks} clickable links found on ${review.pagesWithExternalLinks} pages; source has ${review.expectedExternalLinks} external links.`;
  let text =
    `Geometry checks are advisory. Image and drawing bounds checked on ${review.graphicsCheckedPages} of ${review.totalPages} pages. ` +
    links +
    " Inspect image quality, equations, links and table structure visually.";
  if (!review.headingChecks) {
    text += " Heading separation was not checked because this document includes images or math.";
  }
  if (review.limited) {
    text += " The automatic review reached its limit; inspect the remaining pages.";
  }
  if (review.graphicsLimited) {
    text += " Image and drawing checks are incomplete.";
  }
  return text;
}

export function issueLabel(issue: { page: number; message: string }): string {
  return `Page ${issue.page}: ${issue.message}`;
}

export function contentSummary(content: PdfContentComparison): string {
  return `Content comparison · ${content.found} of ${content.examined} text fragments located · ${content.notLocated} not located`;
}

export function contentParagraph(content: PdfContentComparison): string {
  const flow = content.flow;
  let text =
    "Text fragment checks are advisory. Table structure, images and equations need visual review." +
    ` Flow check: ${flow.uniqueFragments} unambiguous prose fragments, ${flow.repeatedGroups} repeated groups; ${flow.possibleOrderChanges} possible order changes and ${flow.possibleMissingOccurrences} possible missing repeated occurrences.`;
  if (!flow.complete) {
    text += " Flow check coverage is partial.";
  }
  if (content.status === "not-comparable") {
    text += " Comparison is not available for this content; some pages or content could not be compared.";
  } else if (content.status !== "complete") {
    text += " Comparison is partial; some pages or content could not be compared.";
  }
  return text;
}

export function differenceText(difference: { line: number; kind: string; text: string }): string {
  return `Source block at line ${difference.line} (${difference.kind}): “${difference.text}” — not located. It may be missing, changed or reordered in extracted PDF text.`;
}

/** "Showing the first N unmatched fragments." when more were not located than are listed. */
export function shownDifferencesText(content: PdfContentComparison): string | null {
  return content.notLocated > content.differences.length
    ? `Showing the first ${content.differences.length} unmatched fragments.`
    : null;
}

/** The warnings a review adds to a PDF export, in their order. */
export function reviewWarnings(review: PdfReview): string[] {
  const warnings = review.issues.map(issueLabel);
  if (review.linkReviewLimited) {
    warnings.push("PDF hyperlink review is partial. Check links on the remaining pages.");
  } else if (review.externalLinks !== review.expectedExternalLinks) {
    warnings.push("PDF link count differs from Markdown source. Verify links before sharing.");
  }
  if (review.limited) {
    warnings.push(`PDF layout review covered ${review.checkedPages} of ${review.totalPages} pages.`);
  }
  if (review.graphicsLimited) {
    warnings.push(`PDF image and drawing checks covered ${review.graphicsCheckedPages} of ${review.totalPages} pages.`);
  }
  const content = review.content;
  if (content !== undefined) {
    if (content.notLocated > 0) {
      warnings.push(
        `Content comparison could not locate ${content.notLocated} source text fragments. Review the PDF before sharing.`,
      );
    }
    if (content.flow.possibleOrderChanges > 0 || content.flow.possibleMissingOccurrences > 0) {
      warnings.push("Text flow or repeated occurrences need review. Inspect the content comparison before sharing.");
    }
    if (content.status !== "complete") {
      warnings.push("Content comparison was partial or unavailable. Visual review is still required.");
    }
  }
  return warnings;
}

/** `first` followed by the texts of `more` it does not hold yet, each once, in first-seen order. */
export function distinctWarnings(first: readonly string[], more: readonly string[]): string[] {
  return [...new Set([...first, ...more])];
}

/** The message after a preview: its size, then its warnings on a line of their own. */
export function previewText(pages: number, bytes: number, warnings: readonly string[]): string {
  const head = `PDF preview · ${pages} pages · ${kibText(bytes)} KiB. Nothing saved.`;
  return warnings.length === 0 ? head : `${head}\n${warnings.join(" ")}`;
}

/** The saved review report: pretty-printed JSON with two-space indentation. */
export function reviewReportText(review: PdfReview, createdAt: Date): string {
  return JSON.stringify({ version: 1, createdAt: createdAt.toISOString(), scope: kReportScope, review }, null, 2);
}
