import { describe, expect, it } from "vitest";
import type { ActivityItem } from "./activity";
import { reportText } from "./report";
import { folderText, guidanceText, itemLine, itemTitle, progressOf, sourceCountText, startText, summaryText } from "./texts";

const kTime = "2026-12-15T08:00:00.000Z";

function item(fields: Partial<ActivityItem>): ActivityItem {
  return { name: "a.docx", sourceIndex: 0, format: "md", status: "Queued", time: kTime, message: "", ...fields };
}

const kTimeText = new Intl.DateTimeFormat("en-US", { dateStyle: "medium", timeStyle: "short" }).format(new Date(kTime));

describe("the Converter's texts", () => {
  it.each([
    { count: 0, expected: "No source files selected." },
    { count: 1, expected: "1 source file selected." },
    { count: 8, expected: "8 source files selected." },
  ])("$count sources", ({ count, expected }) => {
    expect(sourceCountText(count)).toBe(expected);
  });

  it.each([
    { sources: 0, folder: false, expected: "Next: choose source files. Output: Markdown (.md)." },
    { sources: 0, folder: true, expected: "Next: choose source files. Output: Markdown (.md)." },
    { sources: 2, folder: false, expected: "Next: choose an output folder." },
    { sources: 2, folder: true, expected: "Ready to convert. Existing files are never overwritten." },
  ])("guidance with $sources sources, folder $folder", ({ sources, folder, expected }) => {
    expect(guidanceText(sources, folder, "Markdown (.md)")).toBe(expected);
  });

  it.each([
    { running: true, sources: 2, folder: true, expected: "Converting…" },
    { running: false, sources: 0, folder: true, expected: "Choose files first" },
    { running: false, sources: 1, folder: false, expected: "Choose folder first" },
    { running: false, sources: 1, folder: true, expected: "Convert to folder" },
  ])("start button: $expected", ({ running, sources, folder, expected }) => {
    expect(startText(running, sources, folder)).toBe(expected);
  });

  it.each([
    { folder: null, expected: "No output folder selected." },
    { folder: "/home/ada/out", expected: "/home/ada/out" },
    { folder: "\\\\?\\UNC\\srv\\share\\out", expected: "\\\\srv\\share\\out" },
    { folder: "\\\\?\\C:\\out", expected: "C:\\out" },
  ])("folder $folder", ({ folder, expected }) => {
    expect(folderText(folder)).toBe(expected);
  });

  it("counts the summary over the whole list", () => {
    const items = ["Completed", "Cancelled", "Cancelled", "Cancelled", "Failed", "Interrupted"].map((status) => item({ status: status as ActivityItem["status"] }));
    expect(summaryText(items)).toBe("1 completed · 1 failed · 3 cancelled");
  });

  it.each([
    { name: "queued", fields: {}, title: "a.docx", line: `Queued · MD · ${kTimeText}` },
    { name: "failed with its sentence", fields: { status: "Failed", format: "docx", message: "Choose a UTF-8 text file." }, title: "a.docx", line: `Failed · DOCX · ${kTimeText} · Choose a UTF-8 text file.` },
    {
      name: "completed with pages and size",
      fields: { status: "Completed", format: "pdf", path: "/out/a-converted.pdf", bytes: 1536, pageCount: 3, message: "Converted with simplified formatting." },
      title: "a-converted.pdf",
      line: `Converted to PDF file · 3 pages · 1.5 KiB · PDF · ${kTimeText} · Converted with simplified formatting.`,
    },
    { name: "one page", fields: { status: "Completed", format: "images", path: "C:\\o\\a-converted.zip", bytes: 2048, pageCount: 1 }, title: "a-converted.zip", line: `Converted to IMAGES file · 1 page · 2.0 KiB · IMAGES · ${kTimeText}` },
    { name: "no format", fields: { status: "Interrupted", format: "" }, title: "a.docx", line: `Interrupted · Output · ${kTimeText}` },
  ])("item line: $name", ({ fields, title, line }) => {
    const entry = item(fields as Partial<ActivityItem>);
    expect(itemTitle(entry)).toBe(title);
    expect(itemLine(entry, "en-US")).toBe(line);
  });

  it.each([
    { statuses: [], expected: null },
    { statuses: ["Queued", "Queued"], expected: { value: 0, label: "0 of 2 outputs finished" } },
    { statuses: ["Completed", "Reading", "Queued", "Queued"], expected: { value: 1.15 / 4, label: "1 of 4 outputs finished · a.docx → MD · Reading" } },
    { statuses: ["Failed", "Converting"], expected: { value: 1.5 / 2, label: "1 of 2 outputs finished · a.docx → MD · Converting" } },
    { statuses: ["Cancelled", "Interrupted", "Saving"], expected: { value: 2.9 / 3, label: "2 of 3 outputs finished · a.docx → MD · Saving" } },
    { statuses: ["Completed", "Completed"], expected: { value: 1, label: "2 of 2 outputs finished" } },
  ])("progress of $statuses", ({ statuses, expected }) => {
    expect(progressOf(statuses.map((status) => item({ status: status as ActivityItem["status"] })))).toEqual(expected);
  });
});

describe("the report", () => {
  it("holds the version, the time, the mapping and every item, absent fields left out", () => {
    const items = [item({ status: "Completed", path: "/o/a-converted.md", bytes: 10, message: "Done." }), item({ status: "Failed", format: "pdf", message: "No." })];
    const text = reportText(items, kTime);
    expect(text).toContain('\n  "version": 1,\n');
    expect(JSON.parse(text)).toEqual({
      version: 1,
      createdAt: kTime,
      mapping: "Text/table conversion with simplified layout; review OCR results.",
      items,
    });
    expect(text).not.toContain("pageCount");
  });
});
