import { describe, expect, it } from "vitest";
import { caretText, importedName, kindLabel, recoveredName, resumedText, saveLabel, statusText } from "./status";

describe("statusText", () => {
  it.each([
    { dirty: true, fileBacked: true, expected: "Unsaved changes" },
    { dirty: true, fileBacked: false, expected: "Unsaved changes" },
    { dirty: false, fileBacked: true, expected: "Saved on your device" },
    { dirty: false, fileBacked: false, expected: "Unsaved draft" },
  ])("dirty $dirty, file-backed $fileBacked → $expected", ({ dirty, fileBacked, expected }) => {
    expect(statusText({ dirty, fileBacked })).toBe(expected);
  });
});

describe("saveLabel", () => {
  it.each([
    { dirty: true, expected: "Save unsaved changes" },
    { dirty: false, expected: "Save document" },
  ])("dirty $dirty → $expected", ({ dirty, expected }) => {
    expect(saveLabel(dirty)).toBe(expected);
  });
});

describe("kindLabel", () => {
  it.each([
    { name: "notes.txt", expected: "Plain text" },
    { name: "NOTES.TXT", expected: "Plain text" },
    { name: "notes.md", expected: "Markdown" },
    { name: "txt", expected: "Markdown" },
    { name: "Untitled.md", expected: "Markdown" },
  ])("$name → $expected", ({ name, expected }) => {
    expect(kindLabel(name)).toBe(expected);
  });
});

describe("recoveredName", () => {
  it.each([
    { name: "notes.md", expected: "notes-recovered.md" },
    { name: "Untitled.md", expected: "Untitled-recovered.md" },
    { name: "report.final.txt", expected: "report.final-recovered.md" },
    { name: "README", expected: "README-recovered.md" },
    { name: ".profile", expected: ".profile-recovered.md" },
  ])("$name → $expected", ({ name, expected }) => {
    expect(recoveredName(name)).toBe(expected);
  });
});

describe("importedName", () => {
  it.each([
    { name: "report.docx", expected: "report-imported.md" },
    { name: "report.final.pdf", expected: "report.final-imported.md" },
    { name: "notes", expected: "notes-imported.md" },
    { name: "Imported", expected: "Imported-imported.md" },
    { name: "page.HTML", expected: "page-imported.md" },
    { name: "draft.md", expected: "draft-imported.md" },
    { name: ".hidden", expected: ".hidden-imported.md" },
    { name: "scan 2024.08.jpeg", expected: "scan 2024.08-imported.md" },
  ])("$name → $expected", ({ name, expected }) => {
    expect(importedName(name)).toBe(expected);
  });
});

describe("caret and resume texts", () => {
  it("formats the caret and the resume notice", () => {
    expect(caretText(12, 4)).toBe("Ln 12, Col 4");
    expect(resumedText(7)).toBe("Resumed at line 7.");
  });
});
