import { describe, expect, it } from "vitest";
import { kBatchFormats, kBatchLanguages, offeredFormats, planFormats } from "./formats";

describe("the Converter's formats", () => {
  it("lists the eight formats in order, Markdown first", () => {
    expect(kBatchFormats.map((choice) => choice.value)).toEqual(["md", "txt", "html", "docx", "pdf", "xlsx", "pptx", "images"]);
    expect(kBatchLanguages.map((choice) => choice.value)).toEqual(["eng+chi_sim", "eng"]);
  });

  it.each([
    { writable: null, expected: ["md", "txt", "html", "docx", "pdf", "xlsx", "pptx", "images"] },
    { writable: new Set(["pdf", "docx", "txt", "html", "md", "xlsx", "pptx"]), expected: ["md", "txt", "html", "docx", "pdf", "xlsx", "pptx"] },
    { writable: new Set(["docx", "md", "zip"]), expected: ["md", "docx"] },
  ])("offers what the host writes: $expected", ({ writable, expected }) => {
    expect(offeredFormats(writable).map((choice) => choice.value)).toEqual(expected);
  });

  it.each([
    { main: "md", checked: ["pdf"], expected: ["md", "pdf"] },
    { main: "pdf", checked: ["pdf", "md"], expected: ["pdf", "md"] },
    { main: "docx", checked: ["pptx", "txt", "docx", "md"], expected: ["docx", "md", "txt", "pptx"] },
    { main: "txt", checked: [], expected: ["txt"] },
  ])("main $main with $checked plans $expected", ({ main, checked, expected }) => {
    expect(planFormats(main, new Set(checked), kBatchFormats)).toEqual(expected);
  });
});
