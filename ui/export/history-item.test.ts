import { describe, expect, it } from "vitest";
import type { ExportHistoryEntry } from "./history";
import { historyItemText, pagesText, savedAtText } from "./history-item";

const at = "2024-03-05T14:07:00.000Z";
const when = savedAtText(at, "en-GB");

describe("historyItemText", () => {
  it.each<{ name: string; entry: ExportHistoryEntry; expected: string }>([
    {
      name: "a text export with its size",
      entry: { path: "/home/ada/notes-export.md", format: "md", createdAt: at, bytes: 1536, warnings: [] },
      expected: `${when}  ·  notes-export.md  ·  MD · 1.5 KiB`,
    },
    {
      name: "a PDF of one page",
      entry: { path: "C:\\out\\a.pdf", format: "pdf", createdAt: at, bytes: 2048, pageCount: 1, warnings: [] },
      expected: `${when}  ·  a.pdf  ·  PDF · 1 page · 2.0 KiB`,
    },
    {
      name: "a PDF of three pages",
      entry: { path: "/x/b.pdf", format: "pdf", createdAt: at, bytes: 1024, pageCount: 3, warnings: [] },
      expected: `${when}  ·  b.pdf  ·  PDF · 3 pages · 1.0 KiB`,
    },
    {
      name: "a page count only counts for PDF",
      entry: { path: "/x/c.zip", format: "images", createdAt: at, bytes: 1024, pageCount: 3, warnings: [] },
      expected: `${when}  ·  c.zip  ·  IMAGES · 1.0 KiB`,
    },
    {
      name: "no size when it is unknown",
      entry: { path: "/x/d.docx", format: "docx", createdAt: at, warnings: [] },
      expected: `${when}  ·  d.docx  ·  DOCX`,
    },
    {
      name: "a time that does not parse is shown as stored",
      entry: { path: "/x/e.txt", format: "txt", createdAt: "yesterday", bytes: 0, warnings: [] },
      expected: "yesterday  ·  e.txt  ·  TXT · 0.0 KiB",
    },
  ])("$name", ({ entry, expected }) => {
    expect(historyItemText(entry, "en-GB")).toBe(expected);
  });

  it("writes a medium date and a short time", () => {
    expect(when).toMatch(/5 Mar 2024/);
    expect(when).toMatch(/\d\d:\d\d/);
  });

  it.each([
    { count: 0, expected: " · 0 pages" },
    { count: 1, expected: " · 1 page" },
    { count: 2, expected: " · 2 pages" },
  ])("$count pages", ({ count, expected }) => {
    expect(pagesText(count)).toBe(expected);
  });
});
