import { describe, expect, it } from "vitest";
import { displayPath, fileNameOf } from "./display-path";

describe("displayPath", () => {
  it.each([
    { path: "/home/ada/notes-export.md", expected: "/home/ada/notes-export.md" },
    { path: "\\\\?\\C:\\Users\\ada\\notes.pdf", expected: "C:\\Users\\ada\\notes.pdf" },
    { path: "\\\\?\\d:\\x.txt", expected: "d:\\x.txt" },
    { path: "\\\\?\\UNC\\server\\share\\notes.docx", expected: "\\\\server\\share\\notes.docx" },
    { path: "\\\\?\\Volume{1}\\a.md", expected: "\\\\?\\Volume{1}\\a.md" },
    { path: "\\\\server\\share\\a.md", expected: "\\\\server\\share\\a.md" },
    { path: "", expected: "" },
  ])("$path → $expected", ({ path, expected }) => {
    expect(displayPath(path)).toBe(expected);
  });
});

describe("fileNameOf", () => {
  it.each([
    { path: "/home/ada/notes-export.md", expected: "notes-export.md" },
    { path: "C:\\Users\\ada\\report.pdf", expected: "report.pdf" },
    { path: "C:\\mixed/dir\\last.html", expected: "last.html" },
    { path: "plain.txt", expected: "plain.txt" },
    { path: "/ends/with/", expected: "" },
  ])("$path → $expected", ({ path, expected }) => {
    expect(fileNameOf(path)).toBe(expected);
  });
});
