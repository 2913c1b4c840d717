import { describe, expect, it } from "vitest";
import { decodeAnswer, withWholeBlocks, type BlockAnswer, type HeldList, type RenderAnswer } from "./answer";
import { kRenderFailed } from "./rules";

function bytes(value: unknown): Uint8Array {
  return new TextEncoder().encode(JSON.stringify(value));
}

/** Both forms the host answers in: the value itself, and a large answer's JSON text as bytes. */
const kForms: [string, (value: unknown) => unknown][] = [
  ["a value", (value) => JSON.parse(JSON.stringify(value)) as unknown],
  ["JSON text as bytes", bytes],
];

function block(name: string, line: number): BlockAnswer {
  return { line, html: `<p data-source-line="1">${name}</p>\n` };
}

const kHeld: HeldList = {
  list: 7,
  blocks: [block("a", 0), block("b", 2), block("c", 4), block("d", 6)],
  text: "a\n\nb\n\nc\n\nd\n",
  bytes: 11,
  doc: null,
};

function reusing(blocks: BlockAnswer[], reuse: RenderAnswer["reuse"]): RenderAnswer {
  return { revision: 4, headings: [], blocks, characters: 9, list: 8, reuse };
}

describe.each(kForms)("decodeAnswer, the answer as %s", (_, bytes) => {
  it("reads the whole form, the reusing form and the form without blocks", () => {
    const heading = { text: "T", line: 1, level: 1 };
    expect(
      decodeAnswer(bytes({ revision: 2, headings: [heading], blocks: [block("a", 0)], characters: 3, list: 5 })),
    ).toEqual({ revision: 2, headings: [heading], blocks: [block("a", 0)], characters: 3, list: 5, reuse: null });
    expect(
      decodeAnswer(
        bytes({
          revision: 3,
          headings: [],
          blocks: [block("x", 2)],
          characters: 4,
          list: 6,
          reuse: { base: 5, prefix: 1, suffix: 2, shift: -1 },
        }),
      )?.reuse,
    ).toEqual({ base: 5, prefix: 1, suffix: 2, shift: -1 });
    expect(decodeAnswer(bytes({ revision: 1, headings: [], blocks: null, characters: 0 }))).toMatchObject({
      blocks: null,
      list: null,
      reuse: null,
    });
  });

  it("reads the host's request for the whole text as null", () => {
    expect(decodeAnswer(bytes({ revision: 3, resend: true }))).toBeNull();
  });

  it.each([
    ["neither an object nor bytes", "text"],
    ["bytes that are not JSON", new TextEncoder().encode("{")],
    ["bytes that are not UTF-8", new Uint8Array([0xff, 0xfe])],
    ["a missing revision", bytes({ headings: [], blocks: null, characters: 0 })],
    ["blocks that are not a list", bytes({ revision: 1, headings: [], blocks: {}, characters: 0 })],
    ["a block without html", bytes({ revision: 1, headings: [], blocks: [{ line: 0 }], characters: 0 })],
    ["a heading without level", bytes({ revision: 1, headings: [{ text: "a", line: 1 }], blocks: null, characters: 0 })],
  ])("refuses %s", (_, value) => {
    expect(() => decodeAnswer(value)).toThrow(kRenderFailed);
  });

  it("takes a list number without blocks: the host kept the text with the blocks held before", () => {
    expect(decodeAnswer(bytes({ revision: 1, headings: [], characters: 0, blocks: null, list: 3 }))?.list).toBe(3);
  });

  it.each([
    ["a reuse without a list number", { blocks: [], reuse: { base: 1, prefix: 0, suffix: 0, shift: 0 } }],
    ["a negative prefix", { blocks: [], list: 2, reuse: { base: 1, prefix: -1, suffix: 0, shift: 0 } }],
    ["a fractional shift", { blocks: [], list: 2, reuse: { base: 1, prefix: 0, suffix: 0, shift: 0.5 } }],
    ["a reuse that is not an object", { blocks: [], list: 2, reuse: [1, 0, 0, 0] }],
    ["a list number that is text", { blocks: [], list: "2" }],
  ])("refuses %s", (_, fields: Record<string, unknown>) => {
    expect(() => decodeAnswer(bytes({ revision: 1, headings: [], characters: 0, ...fields }))).toThrow(kRenderFailed);
  });
});

describe("withWholeBlocks", () => {
  it("leaves an answer that sends every block as it is", () => {
    const answer = reusing([block("z", 0)], null);
    expect(withWholeBlocks(answer, null)).toBe(answer);
    expect(withWholeBlocks(answer, kHeld)).toBe(answer);
  });

  it.each([
    ["one middle block changed", [block("B", 2)], { prefix: 1, suffix: 2, shift: 0 }, ["a", "B", "c", "d"], [0, 2, 4, 6]],
    [
      "a block inserted at the top",
      [block("new", 0)],
      { prefix: 0, suffix: 4, shift: 2 },
      ["new", "a", "b", "c", "d"],
      [0, 2, 4, 6, 8],
    ],
    ["a middle block removed", [], { prefix: 2, suffix: 1, shift: -2 }, ["a", "b", "d"], [0, 2, 4]],
    ["nothing changed", [], { prefix: 4, suffix: 0, shift: 0 }, ["a", "b", "c", "d"], [0, 2, 4, 6]],
    ["every block new", [block("x", 0)], { prefix: 0, suffix: 0, shift: 0 }, ["x"], [0]],
  ])("rebuilds the whole list: %s", (_, sent, counts, names, lines) => {
    const whole = withWholeBlocks(reusing(sent, { base: 7, ...counts }), kHeld);
    expect(whole?.reuse).toBeNull();
    expect(whole?.list).toBe(8);
    expect(whole?.blocks?.map((entry) => entry.html.match(/>(\w+)</)?.[1])).toEqual(names);
    expect(whole?.blocks?.map((entry) => entry.line)).toEqual(lines);
    // Reused blocks are the held ones, so the patcher compares them at no cost.
    expect(whole?.blocks?.[0]?.html).toBe(counts.prefix > 0 ? kHeld.blocks[0]?.html : whole?.blocks?.[0]?.html);
  });

  it.each([
    ["nothing is held (a load came between)", null, { base: 7, prefix: 1, suffix: 0, shift: 0 }],
    ["it reuses an older list than the one held", kHeld, { base: 6, prefix: 1, suffix: 0, shift: 0 }],
    ["it reuses a newer list than the one held", kHeld, { base: 9, prefix: 1, suffix: 0, shift: 0 }],
    ["it reuses more blocks than the held list has", kHeld, { base: 7, prefix: 3, suffix: 2, shift: 0 }],
    ["a shift would move a block before the first line", kHeld, { base: 7, prefix: 0, suffix: 4, shift: -1 }],
  ])("cannot rebuild when %s", (_, held, reuse) => {
    expect(withWholeBlocks(reusing([], reuse), held)).toBeNull();
  });
});
