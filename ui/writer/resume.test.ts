import { describe, expect, it } from "vitest";
import { findPosition, kMaxResumeItems, parseResumeList, rememberPosition, serializeResumeList, type ResumeItem } from "./resume";

const id = (digit: string) => digit.repeat(64);
const item = (documentId: string, line = 3): ResumeItem => ({ documentId, line, column: 2, updatedAt: 1000 });

describe("parseResumeList", () => {
  it.each([
    { name: "nothing stored", raw: null, expected: [] },
    { name: "not JSON", raw: "{nope", expected: [] },
    { name: "an array", raw: "[]", expected: [] },
    { name: "null", raw: "null", expected: [] },
    { name: "another version", raw: JSON.stringify({ version: 2, items: [item(id("a"))] }), expected: [] },
    { name: "items not a list", raw: JSON.stringify({ version: 1, items: {} }), expected: [] },
    { name: "a good item", raw: JSON.stringify({ version: 1, items: [item(id("a"))] }), expected: [item(id("a"))] },
  ])("$name", ({ raw, expected }) => {
    expect(parseResumeList(raw)).toEqual(expected);
  });

  it.each([
    { name: "short id", bad: { ...item(id("a")), documentId: "abc" } },
    { name: "non-hex id", bad: { ...item(id("a")), documentId: id("g") } },
    { name: "line 0", bad: { ...item(id("a")), line: 0 } },
    { name: "fractional column", bad: { ...item(id("a")), column: 1.5 } },
    { name: "line as text", bad: { ...item(id("a")), line: "3" } },
    { name: "infinite time", bad: { ...item(id("a")), updatedAt: null } },
    { name: "not an object", bad: 42 },
  ])("drops an item with $name and keeps the others", ({ bad }) => {
    const raw = JSON.stringify({ version: 1, items: [bad, item(id("b"))] });
    expect(parseResumeList(raw)).toEqual([item(id("b"))]);
  });
});

describe("rememberPosition", () => {
  it("puts the new item first and drops the older entry of the same file", () => {
    const list = [item(id("a"), 1), item(id("b"), 2)];
    expect(rememberPosition(list, item(id("b"), 9))).toEqual([item(id("b"), 9), item(id("a"), 1)]);
  });

  it("keeps at most fifty items, newest first", () => {
    const list = Array.from({ length: kMaxResumeItems }, (_, index) =>
      item(index.toString(16).padStart(64, "0")),
    );
    const updated = rememberPosition(list, item(id("f")));
    expect(updated).toHaveLength(kMaxResumeItems);
    expect(updated[0]?.documentId).toBe(id("f"));
    expect(updated.at(-1)?.documentId).toBe(list[kMaxResumeItems - 2]?.documentId);
  });

  it("round-trips through the stored form", () => {
    const list = [item(id("c"))];
    expect(parseResumeList(serializeResumeList(list))).toEqual(list);
    expect(findPosition(list, id("c"))?.line).toBe(3);
    expect(findPosition(list, id("d"))).toBeUndefined();
  });
});
