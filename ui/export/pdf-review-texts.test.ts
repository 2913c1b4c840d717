import { describe, expect, it } from "vitest";
import type { PdfContentComparison, PdfReview } from "../lib/host";
import {
  contentParagraph,
  contentSummary,
  differenceText,
  distinctWarnings,
  previewScale,
  previewText,
  reviewParagraph,
  reviewReportText,
  reviewSummary,
  reviewWarnings,
  shownDifferencesText,
} from "./pdf-review-texts";

function content(overrides: Partial<PdfContentComparison> = {}): PdfContentComparison {
  return {
    status: "complete",
    examined: 10,
    found: 10,
    notLocated: 0,
    skipped: 0,
    differences: [],
    flow: { complete: true, repeatedGroups: 1, possibleMissingOccurrences: 0, uniqueFragments: 7, possibleOrderChanges: 0 },
    ...overrides,
  };
}

function review(overrides: Partial<PdfReview> = {}): PdfReview {
  return {
    checkedPages: 3,
    totalPages: 3,
    issues: [],
    limited: false,
    headingChecks: true,
    graphicsCheckedPages: 3,
    graphicsLimited: false,
    linkReviewLimited: false,
    expectedExternalLinks: 2,
    externalLinks: 2,
    pagesWithExternalLinks: 1,
    content: content(),
    ...overrides,
  };
}

describe("review sections", () => {
  it("summarises the layout review", () => {
    expect(reviewSummary(review({ checkedPages: 60, totalPages: 70, issues: [{ page: 2, kind: "margin", message: "m" }] }))).toBe(
      "Layout review · 60 of 70 pages checked · 1 possible issues",
    );
  });

  it.each([
    [
      review(),
      "Geometry checks are advisory. Image and drawing bounds checked on 3 of 3 pages. 2 clickable links found on 1 pages; source has 2 external links. Inspect image quality, equations, links and table structure visually.",
    ],
    [
      review({ linkReviewLimited: true, headingChecks: false, limited: true, graphicsLimited: true, graphicsCheckedPages: 60, totalPages: 70 }),
      "Geometry checks are advisory. Image and drawing bounds checked on 60 of 70 pages. Link check is partial. Inspect image quality, equations, links and table structure visually. Heading separation was not checked because this document includes images or math. The automatic review reached its limit; inspect the remaining pages. Image and drawing checks are incomplete.",
    ],
  ])("writes the review paragraph", (given, expected) => {
    expect(reviewParagraph(given)).toBe(expected);
  });

  it("writes the content comparison", () => {
    const partial = content({ status: "partial", notLocated: 31, found: 9, examined: 40, flow: { ...content().flow, complete: false } });
    expect(contentSummary(partial)).toBe("Content comparison · 9 of 40 text fragments located · 31 not located");
    expect(contentParagraph(partial)).toBe(
      "Text fragment checks are advisory. Table structure, images and equations need visual review. Flow check: 7 unambiguous prose fragments, 1 repeated groups; 0 possible order changes and 0 possible missing repeated occurrences. Flow check coverage is partial. Comparison is partial; some pages or content could not be compared.",
    );
    expect(contentParagraph(content({ status: "not-comparable" }))).toContain(
      " Comparison is not available for this content; some pages or content could not be compared.",
    );
    expect(differenceText({ line: 12, kind: "table", text: "<b>cell</b>" })).toBe(
      "Source block at line 12 (table): “<b>cell</b>” — not located. It may be missing, changed or reordered in extracted PDF text.",
    );
    expect(shownDifferencesText(content({ notLocated: 31, differences: Array(30).fill({ line: 1, kind: "text", text: "x" }) }))).toBe(
      "Showing the first 30 unmatched fragments.",
    );
    expect(shownDifferencesText(content())).toBeNull();
  });
});

describe("review warnings", () => {
  it("lists them in their order", () => {
    const everything = review({
      issues: [
        { page: 1, kind: "page-edge", message: "Text may extend beyond the page. Review clipping before saving." },
        { page: 4, kind: "heading", message: "A heading may be separated from its text. Review this page and the next." },
      ],
      limited: true,
      linkReviewLimited: true,
      graphicsLimited: true,
      checkedPages: 60,
      totalPages: 70,
      graphicsCheckedPages: 58,
      content: content({ notLocated: 3, status: "partial", flow: { ...content().flow, possibleOrderChanges: 1 } }),
    });
    expect(reviewWarnings(everything)).toEqual([
      "Page 1: Text may extend beyond the page. Review clipping before saving.",
      "Page 4: A heading may be separated from its text. Review this page and the next.",
      "PDF hyperlink review is partial. Check links on the remaining pages.",
      "PDF layout review covered 60 of 70 pages.",
      "PDF image and drawing checks covered 58 of 70 pages.",
      "Content comparison could not locate 3 source text fragments. Review the PDF before sharing.",
      "Text flow or repeated occurrences need review. Inspect the content comparison before sharing.",
      "Content comparison was partial or unavailable. Visual review is still required.",
    ]);
    expect(reviewWarnings(review())).toEqual([]);
    expect(reviewWarnings(review({ externalLinks: 1 }))).toEqual([
      "PDF link count differs from Markdown source. Verify links before sharing.",
    ]);
  });

  it("merges them distinct after the export's own", () => {
    expect(distinctWarnings(["a", "b"], ["b", "c", "c"])).toEqual(["a", "b", "c"]);
  });

  it("reports the preview's size", () => {
    expect(previewText(3, 2048, [])).toBe("PDF preview · 3 pages · 2.0 KiB. Nothing saved.");
    expect(previewText(1, 1536, ["x.", "y."])).toBe("PDF preview · 1 pages · 1.5 KiB. Nothing saved.\nx. y.");
  });
});

describe("preview scale and report", () => {
  it.each([
    [595.28, 841.89, 1.5],
    [2000, 1000, 0.6],
    [600, 3200, 0.5],
  ])("scales a %s × %s page to %s", (width, height, scale) => {
    expect(previewScale(width, height)).toBeCloseTo(scale, 5);
  });

  it("writes the report as indented JSON with its keys", () => {
    const text = reviewReportText(review(), new Date("2026-01-02T03:04:05.000Z"));
    const parsed = JSON.parse(text) as Record<string, unknown>;
    expect(Object.keys(parsed)).toEqual(["version", "createdAt", "scope", "review"]);
    expect(parsed.version).toBe(1);
    expect(parsed.createdAt).toBe("2026-01-02T03:04:05.000Z");
    expect(parsed.scope).toBe("Generated PDF text geometry and source-fragment presence; visual review still required.");
    expect(text.split("\n")[1]).toBe('  "version": 1,');
  });
});
