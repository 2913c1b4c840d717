import { describe, expect, it } from "vitest";
import { kConvertingText, kImportNeedsDesktop, kImportTimeLimitMs, kImportingStatus, progressFraction } from "./import-texts";

describe("progressFraction", () => {
  it.each([
    { text: "Recognizing text · 42%", expected: 0.42 },
    { text: "Recognizing text · 0%", expected: 0 },
    { text: "Recognizing text · 100%", expected: 1 },
    { text: "Reading page 3 of 9 · 7 %", expected: 0.07 },
    { text: "Recognizing text · 101%", expected: null },
    { text: "Importing report.docx…", expected: null },
    { text: "50% of the way, still working", expected: null },
    { text: kConvertingText, expected: null },
    { text: "", expected: null },
  ])("$text → $expected", ({ text, expected }) => {
    expect(progressFraction(text)).toBe(expected);
  });
});

describe("import texts", () => {
  it("keeps the Writer's own words and its three-minute limit", () => {
    expect(kImportNeedsDesktop).toBe("Import documents from the desktop app.");
    expect(kImportingStatus).toBe("Importing document…");
    expect(kConvertingText).toBe("Converting document…");
    expect(kImportTimeLimitMs).toBe(180_000);
  });
});
