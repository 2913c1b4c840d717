import { describe, expect, it } from "vitest";
import { exportedText, kibText, mibText, preflightText } from "./texts";

describe("sizes", () => {
  it.each([
    { bytes: 0, kib: "0.0", mib: "0.0" },
    { bytes: 1024, kib: "1.0", mib: "0.0" },
    { bytes: 1536, kib: "1.5", mib: "0.0" },
    { bytes: 1_048_576, kib: "1024.0", mib: "1.0" },
    { bytes: 2_621_440, kib: "2560.0", mib: "2.5" },
    { bytes: 100, kib: "0.1", mib: "0.0" },
  ])("$bytes bytes", ({ bytes, kib, mib }) => {
    expect(kibText(bytes)).toBe(kib);
    expect(mibText(bytes)).toBe(mib);
  });
});

describe("preflightText", () => {
  it.each([
    { notes: [], expected: null },
    { notes: ["One."], expected: "Before export: One." },
    { notes: ["One.", "Two."], expected: "Before export: One. Two." },
  ])("$notes", ({ notes, expected }) => {
    expect(preflightText(notes)).toBe(expected);
  });
});

describe("exportedText", () => {
  it.each([
    {
      name: "a text format",
      saved: { path: "/tmp/notes-export.md", format: "md", bytes: 2048, pageCount: null, warnings: [] },
      expected: "Exported to /tmp/notes-export.md. 2.0 KiB.",
    },
    {
      name: "warnings on their own line, joined by spaces",
      saved: { path: "/tmp/a.txt", format: "txt", bytes: 512, pageCount: null, warnings: ["First.", "Second."] },
      expected: "Exported to /tmp/a.txt. 0.5 KiB.\nFirst. Second.",
    },
    {
      name: "a PDF with its pages in MiB",
      saved: { path: "/tmp/a.pdf", format: "pdf", bytes: 3_145_728, pageCount: 12, warnings: [] },
      expected: "Exported to /tmp/a.pdf. PDF · 12 pages · 3.0 MiB.",
    },
    {
      name: "a PDF without a page count in KiB",
      saved: { path: "/tmp/a.pdf", format: "pdf", bytes: 1024, pageCount: null, warnings: [] },
      expected: "Exported to /tmp/a.pdf. 1.0 KiB.",
    },
    {
      name: "an extended-length path shown without its prefix",
      saved: { path: "\\\\?\\C:\\out\\a.docx", format: "docx", bytes: 10240, pageCount: null, warnings: [] },
      expected: "Exported to C:\\out\\a.docx. 10.0 KiB.",
    },
  ])("$name", ({ saved, expected }) => {
    expect(exportedText(saved)).toBe(expected);
  });
});
