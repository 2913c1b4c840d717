import { describe, expect, it } from "vitest";
import { sentAgainst, textEdit, utf8Length } from "./text-edit";

const encoder = new TextEncoder();

/** What the host does with an edit: the kept text's unchanged ends around the middle's bytes. */
function applied(before: string, after: string): Uint8Array {
  const edit = textEdit(before, after);
  const kept = encoder.encode(before);
  expect(edit.unchangedStart + edit.unchangedEnd).toBeLessThanOrEqual(kept.length);
  const middle = encoder.encode(edit.middle);
  const text = new Uint8Array(edit.unchangedStart + middle.length + edit.unchangedEnd);
  text.set(kept.subarray(0, edit.unchangedStart), 0);
  text.set(middle, edit.unchangedStart);
  text.set(kept.subarray(kept.length - edit.unchangedEnd), edit.unchangedStart + middle.length);
  return text;
}

describe("sentAgainst", () => {
  it("sends the whole text without a kept text, and otherwise an edit naming it", () => {
    expect(sentAgainst(null, "new")).toEqual({ text: "new" });
    const kept = { list: 4, text: "é text", bytes: 7 };
    expect(sentAgainst(kept, "é text")).toEqual({ text: "", base: 4, unchanged_start: 7, unchanged_end: 0 });
    expect(sentAgainst(kept, "é next")).toEqual({ text: "n", base: 4, unchanged_start: 3, unchanged_end: 3 });
  });
});

describe("textEdit", () => {
  it.each([
    ["a character typed in the middle", "abc def", "abc Xdef", { unchangedStart: 4, unchangedEnd: 3, middle: "X" }],
    ["a character removed", "abcdef", "abdef", { unchangedStart: 2, unchangedEnd: 3, middle: "" }],
    ["nothing changed", "same", "same", { unchangedStart: 4, unchangedEnd: 0, middle: "" }],
    ["everything changed", "abc", "xyz", { unchangedStart: 0, unchangedEnd: 0, middle: "xyz" }],
    ["from nothing", "", "new", { unchangedStart: 0, unchangedEnd: 0, middle: "new" }],
    ["a repeated letter doubled", "aaa", "aaaa", { unchangedStart: 3, unchangedEnd: 0, middle: "a" }],
    ["ends counted in UTF-8 bytes", "é中x😀", "é中y😀", { unchangedStart: 5, unchangedEnd: 4, middle: "y" }],
    // Two emoji sharing their high surrogate: the pair is never split between an end and the middle.
    ["a pair whose low half changed", "a😀b", "a😁b", { unchangedStart: 1, unchangedEnd: 1, middle: "😁" }],
    ["a pair inserted before a pair with the same low half", "a😀", "a🙀😀", { unchangedStart: 1, unchangedEnd: 4, middle: "🙀" }],
  ])("%s", (_, before, after, expected) => {
    expect(textEdit(before, after)).toEqual(expected);
    // Knowing the old text's length in bytes changes nothing but the speed.
    expect(textEdit(before, after, encoder.encode(before).length)).toEqual(expected);
    expect(applied(before, after)).toEqual(encoder.encode(after));
  });

  it("always rebuilds the exact bytes of the new text, lone surrogates included", () => {
    const pieces = ["a", " ", "\n", "é", "中", "😀", "😁", "🙀", "\ud83d", "\ude00", "x"];
    let seed = 7;
    const next = (bound: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % bound;
    };
    const text = (length: number) => Array.from({ length }, () => pieces[next(pieces.length)]).join("");
    for (let round = 0; round < 400; round++) {
      const before = text(next(12));
      const cut = next(before.length + 1);
      const removed = next(before.length - cut + 1);
      const after = before.slice(0, cut) + text(next(4)) + before.slice(cut + removed);
      expect(applied(before, after), JSON.stringify([before, after])).toEqual(encoder.encode(after));
    }
  });
});

describe("utf8Length", () => {
  it.each(["", "plain", "é", "中文", "😀", "\ud83d", "\ude00x", "a\ud83d\ude00b\ud83d"])("matches the encoder for %j", (text) => {
    expect(utf8Length(text)).toBe(encoder.encode(text).length);
  });
});
