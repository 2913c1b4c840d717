import { describe, expect, it } from "vitest";
import { hasUnfinished, parseStoredActivity, planActivity, storedActivity, type ActivityItem } from "./activity";

const kNow = "2026-12-15T08:00:00.000Z";

function item(fields: Partial<ActivityItem>): ActivityItem {
  return { name: "a.docx", sourceIndex: 0, format: "md", status: "Queued", time: kNow, message: "", ...fields };
}

describe("planActivity", () => {
  it("gives one item per source and format, source by source", () => {
    const sources = [
      { name: "one.docx", error: null },
      { name: "two.xlsx", error: "Could not read this file. Check its size, format and permissions." },
      { name: "three.txt", error: null },
    ];
    const plan = planActivity(sources, ["md", "pdf"], kNow);
    expect(plan.map((entry) => `${entry.sourceIndex}:${entry.name}:${entry.format}`)).toEqual([
      "0:one.docx:md",
      "0:one.docx:pdf",
      "1:two.xlsx:md",
      "1:two.xlsx:pdf",
      "2:three.txt:md",
      "2:three.txt:pdf",
    ]);
    expect(plan.every((entry) => entry.status === "Queued" && entry.time === kNow)).toBe(true);
    expect(plan[2]?.message).toBe("Could not read this file. Check its size, format and permissions.");
    expect(plan[0]?.message).toBe("");
  });
});

describe("parseStoredActivity", () => {
  it.each([
    { name: "nothing stored", stored: null, expected: [] },
    { name: "not JSON", stored: "{", expected: [] },
    { name: "not a list", stored: '{"name":"a"}', expected: [] },
    {
      name: "unfinished statuses become Interrupted",
      stored: JSON.stringify(["Queued", "Reading", "Converting", "Saving", "Completed", "Failed", "Cancelled", "Interrupted"].map((status) => item({ status: status as ActivityItem["status"] }))),
      expected: ["Interrupted", "Interrupted", "Interrupted", "Interrupted", "Completed", "Failed", "Cancelled", "Interrupted"],
    },
    {
      name: "entries without a text name or status are dropped",
      stored: JSON.stringify([{ name: 1, status: "Failed" }, { name: "x", status: null }, 7, null, item({ status: "Failed" })]),
      expected: ["Failed"],
    },
  ])("$name", ({ stored, expected }) => {
    expect(parseStoredActivity(stored).map((entry) => entry.status)).toEqual(expected);
  });

  it("keeps the first 100 usable entries and their result fields", () => {
    const many = Array.from({ length: 130 }, (_, index) => item({ name: `f${index}.md`, status: "Completed", path: `/out/f${index}.md`, bytes: index, pageCount: 2 }));
    const parsed = parseStoredActivity(JSON.stringify([{ bad: true }, ...many]));
    expect(parsed).toHaveLength(100);
    expect(parsed[0]).toEqual(many[0]);
    expect(parsed[99]?.name).toBe("f99.md");
  });

  it("round-trips a stored list capped at 100 items", () => {
    const list = Array.from({ length: 101 }, (_, index) => item({ name: `f${index}`, status: "Failed", message: "No." }));
    const parsed = parseStoredActivity(storedActivity(list));
    expect(parsed).toEqual(list.slice(0, 100));
  });
});

describe("hasUnfinished", () => {
  it.each([
    { statuses: [], expected: false },
    { statuses: ["Completed"], expected: false },
    { statuses: ["Completed", "Failed"], expected: true },
    { statuses: ["Cancelled"], expected: true },
    { statuses: ["Interrupted"], expected: true },
    { statuses: ["Queued"], expected: false },
  ])("$statuses → $expected", ({ statuses, expected }) => {
    expect(hasUnfinished(statuses.map((status) => item({ status: status as ActivityItem["status"] })))).toBe(expected);
  });
});
