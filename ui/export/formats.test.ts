import { describe, expect, it } from "vitest";
import { firstWritable, kExportFormats, usesPaper } from "./formats";

describe("the format list", () => {
  it("lists the eight formats in the dialog's order", () => {
    expect(kExportFormats.map((choice) => choice.value)).toEqual(["pdf", "docx", "txt", "html", "md", "xlsx", "pptx", "images"]);
  });

  it.each([
    { writable: null, expected: "pdf" },
    { writable: new Set(["docx", "txt", "html", "md", "xlsx", "pptx"]), expected: "docx" },
    { writable: new Set(["md", "txt"]), expected: "txt" },
    { writable: new Set<string>(), expected: null },
  ])("first writable of $writable is $expected", ({ writable, expected }) => {
    expect(firstWritable(writable)).toBe(expected);
  });

  it.each([
    { format: "pdf", expected: true },
    { format: "images", expected: true },
    { format: "docx", expected: false },
    { format: "md", expected: false },
  ])("$format uses paper: $expected", ({ format, expected }) => {
    expect(usesPaper(format)).toBe(expected);
  });
});
