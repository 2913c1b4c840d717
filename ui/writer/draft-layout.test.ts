import { describe, expect, it } from "vitest";
import { assembleDrafts, kPartLength, partKey, partKeyBounds, planParts, type StoredPart } from "./draft-layout";

function keys(): () => string {
  let serial = 0;
  return () => partKey("w", serial++);
}

const joined = (parts: readonly StoredPart[]) => parts.map((part) => part.text).join("");

/** A text of `length` code units that differs everywhere, so no part matches by accident. */
function textOf(length: number, seed = 0): string {
  let text = "";
  for (let index = 0; text.length < length; index += 1) {
    text += `line ${seed}.${index}\n`;
  }
  return text.slice(0, length);
}

describe("planParts", () => {
  const big = textOf(3 * kPartLength + 1000);
  const first = planParts([], big, keys());

  it("cuts a first text into full-size parts, the last one shorter", () => {
    expect(first.parts.map((part) => part.text.length)).toEqual([kPartLength, kPartLength, kPartLength, 1000]);
    expect(first.written).toEqual(first.parts);
    expect(first.removed).toEqual([]);
    expect(joined(first.parts)).toBe(big);
  });

  it.each([
    { name: "typing at the end", edit: (text: string) => `${text}more`, rewritten: 1 },
    { name: "typing at the start", edit: (text: string) => `# ${text}`, rewritten: 0 },
    { name: "typing in the middle", edit: (text: string) => `${text.slice(0, 400000)}x${text.slice(400000)}`, rewritten: 1 },
    { name: "deleting across a part boundary", edit: (text: string) => text.slice(0, kPartLength - 5) + text.slice(kPartLength + 5), rewritten: 2 },
    { name: "the same text", edit: (text: string) => text, rewritten: 0 },
  ])("rewrites only the touched parts after $name", ({ edit, rewritten }) => {
    const next = edit(big);
    const plan = planParts(first.parts, next, keys());
    expect(joined(plan.parts)).toBe(next);
    expect(plan.removed.length).toBe(rewritten);
    const kept = plan.parts.filter((part) => first.parts.includes(part));
    expect(kept.length + plan.removed.length).toBe(first.parts.length);
  });

  it.each([
    { name: "at the end", at: (text: string) => text.length },
    { name: "in the middle", at: (text: string) => text.length >> 1 },
    { name: "at the start", at: () => 0 },
  ])("writes at most two parts' worth per checkpoint while typing $name", ({ at }) => {
    const newKey = keys();
    // The last part is nearly full, so typing at the end soon starts a new one.
    let text = textOf(4 * kPartLength - 5000);
    let parts = planParts([], text, newKey).parts;
    for (let round = 0; round < 30; round += 1) {
      const position = at(text);
      text = `${text.slice(0, position)}${"word ".repeat(40)}${text.slice(position)}`;
      const plan = planParts(parts, text, newKey);
      const written = plan.written.reduce((sum, part) => sum + part.text.length, 0);
      expect(written).toBeLessThanOrEqual(2 * kPartLength + 200);
      parts = plan.parts;
    }
    expect(joined(parts)).toBe(text);
    expect(parts.length).toBeLessThanOrEqual(2 * Math.ceil(text.length / kPartLength) + 4);
  }, 60000);

  it("rewrites everything for a wholly different text", () => {
    const other = textOf(2 * kPartLength, 7);
    const plan = planParts(first.parts, other, keys());
    expect(joined(plan.parts)).toBe(other);
    expect(plan.removed).toEqual(first.parts.map((part) => part.key));
  });

  it("never separates the halves of a surrogate pair", () => {
    const text = "a".repeat(kPartLength - 1) + "😀" + "b".repeat(10);
    const plan = planParts([], text, keys());
    expect(plan.parts[0]!.text.endsWith("😀")).toBe(true);
    expect(joined(plan.parts)).toBe(text);
  });

  it("compacts once edits leave too many small parts", () => {
    let parts = first.parts;
    let text = big;
    const newKey = keys();
    for (let round = 0; round < 40; round += 1) {
      // Deleting most of a part's text leaves a small part behind each time.
      const at = (round * 7919) % (text.length - 100);
      text = text.slice(0, at) + text.slice(at + 30);
      parts = planParts(parts, text, newKey).parts;
      expect(joined(parts)).toBe(text);
      expect(parts.length).toBeLessThanOrEqual(2 * Math.ceil(text.length / kPartLength) + 4);
    }
  }, 60000);
});

describe("assembleDrafts", () => {
  const parted = { id: "w", name: "big.md", parts: ["w#1", "w#0"], length: 6, updatedAt: 5 };
  const partRecords = [
    { id: "w#0", part: "def" },
    { id: "w#1", part: "abc" },
  ];

  it("puts a parted draft's text together in the listed order and hides the parts", () => {
    expect(assembleDrafts([...partRecords, parted])).toEqual([{ id: "w", name: "big.md", text: "abcdef", updatedAt: 5 }]);
  });

  it("passes inline records and unknown shapes unchanged", () => {
    const inline = { id: "a", name: "a.md", text: "hello", updatedAt: 1 };
    expect(assembleDrafts([inline, "junk", null])).toEqual([inline, "junk", null]);
  });

  it.each([
    { name: "a part is missing", records: [partRecords[0], parted] },
    { name: "the length does not match", records: [...partRecords, { ...parted, length: 7 }] },
    { name: "a part key is not a string", records: [...partRecords, { ...parted, parts: ["w#1", 0] }] },
  ])("leaves the text out when $name", ({ records }) => {
    const drafts = assembleDrafts(records);
    expect(drafts.some((draft) => typeof (draft as { text?: unknown })?.text === "string")).toBe(false);
  });

  it("keys every part inside its draft's bounds and outside other drafts'", () => {
    const [low, high] = partKeyBounds("w");
    expect(partKey("w", 0) > low && partKey("w", 123456) < high).toBe(true);
    expect(partKey("w", 0) > "w").toBe(true);
    const [otherLow, otherHigh] = partKeyBounds("w2");
    expect(partKey("w", 5) >= otherLow && partKey("w", 5) <= otherHigh).toBe(false);
  });
});
