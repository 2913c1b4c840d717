// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import type { BlockAnswer } from "./answer";
import { kBlockMarker, kBoundaryMissing, PreviewPatcher } from "./patcher";

function paragraph(text: string, line: number): BlockAnswer {
  return { line, html: `<p data-source-line="1">${text}</p>\n` };
}

/** Blocks "Block 0" … "Block n-1", two lines apart (a blank line between them). */
function paragraphs(count: number, firstLine = 0): BlockAnswer[] {
  return Array.from({ length: count }, (_, index) => paragraph(`Block ${index}`, firstLine + index * 2));
}

function chunkSizesOf(root: HTMLElement): number[] {
  return Array.from(root.children, (chunk) => {
    expect(chunk.className).toBe("preview-chunk");
    return Array.from(chunk.childNodes).filter((node) => node.nodeType === Node.COMMENT_NODE).length;
  });
}

function texts(root: HTMLElement): string[] {
  return Array.from(root.querySelectorAll("p"), (node) => node.textContent ?? "");
}

function lines(root: HTMLElement): string[] {
  return Array.from(root.querySelectorAll("[data-source-line]"), (node) => node.getAttribute("data-source-line") ?? "");
}

describe("PreviewPatcher", () => {
  let root: HTMLElement;
  let patcher: PreviewPatcher;

  beforeEach(() => {
    document.body.innerHTML = '<div id="preview"></div>';
    root = document.getElementById("preview") as HTMLElement;
    patcher = new PreviewPatcher(root);
  });

  it("renders a first list into one chunk, each block after its marker, with absolute lines", () => {
    const report = patcher.patch([
      { line: 0, html: '<h1 id="title" data-source-line="1">Title</h1>\n' },
      { line: 2, html: '<ul data-source-line="1">\n<li>a</li>\n<li>b</li>\n</ul>\n' },
      { line: 5, html: '<blockquote data-source-line="1">\n<p data-source-line="1">q</p>\n<p data-source-line="3">r</p>\n</blockquote>\n' },
    ]);
    expect(report).toEqual({ inserted: 3, removed: 0, renumbered: 0 });
    expect(chunkSizesOf(root)).toEqual([3]);
    const chunk = root.firstElementChild as HTMLElement;
    expect(chunk.firstChild?.nodeType).toBe(Node.COMMENT_NODE);
    expect((chunk.firstChild as Comment).data).toBe(kBlockMarker);
    expect(lines(root)).toEqual(["1", "3", "6", "6", "8"]);
  });

  it("inserting a paragraph at the top renders one block and renumbers the others in place", () => {
    patcher.patch(paragraphs(5));
    const kept = Array.from(root.querySelectorAll("p"));
    const report = patcher.patch([paragraph("New", 0), ...paragraphs(5, 2)]);
    expect(report).toEqual({ inserted: 1, removed: 0, renumbered: 5 });
    const now = Array.from(root.querySelectorAll("p"));
    expect(now.slice(1)).toEqual(kept);
    expect(now.slice(1).every((node, index) => node === kept[index])).toBe(true);
    expect(texts(root)).toEqual(["New", "Block 0", "Block 1", "Block 2", "Block 3", "Block 4"]);
    expect(lines(root)).toEqual(["1", "3", "5", "7", "9", "11"]);
  });

  it("changing one middle block replaces only that block and renumbers nothing", () => {
    patcher.patch(paragraphs(5));
    const before = Array.from(root.querySelectorAll("p"));
    const changed = paragraphs(5);
    changed[2] = paragraph("Block two", 4);
    expect(patcher.patch(changed)).toEqual({ inserted: 1, removed: 1, renumbered: 0 });
    const after = Array.from(root.querySelectorAll("p"));
    expect(after.filter((node, index) => node !== before[index]).map((node) => node.textContent)).toEqual([
      "Block two",
    ]);
  });

  it("an identical list changes nothing", () => {
    patcher.patch(paragraphs(3));
    const before = root.innerHTML;
    expect(patcher.patch(paragraphs(3))).toEqual({ inserted: 0, removed: 0, renumbered: 0 });
    expect(root.innerHTML).toBe(before);
  });

  it.each([
    { blocks: 64, expected: [64] },
    { blocks: 65, expected: [32, 32, 1] },
    { blocks: 100, expected: [32, 32, 32, 4] },
  ])("$blocks blocks end in chunks $expected", ({ blocks, expected }) => {
    patcher.patch(paragraphs(blocks));
    expect(chunkSizesOf(root)).toEqual(expected);
    expect(texts(root)).toEqual(paragraphs(blocks).map((_, index) => `Block ${index}`));
  });

  it("replacing blocks across two chunks removes them per chunk and keeps the order", () => {
    patcher.patch(paragraphs(100));
    const next = paragraphs(100);
    for (let index = 30; index < 40; index += 1) {
      next[index] = paragraph(`Changed ${index}`, index * 2);
    }
    expect(patcher.patch(next)).toEqual({ inserted: 10, removed: 10, renumbered: 0 });
    expect(texts(root)).toEqual(next.map((block) => /<p[^>]*>(.*)<\/p>/.exec(block.html)?.[1]));
    // The new blocks go before the first kept block (block 40, in the second chunk).
    expect(chunkSizesOf(root)).toEqual([30, 34, 32, 4]);
  });

  it("growing a chunk past 64 blocks splits only that chunk", () => {
    patcher.patch(paragraphs(100));
    const inserted = Array.from({ length: 40 }, (_, index) => paragraph(`Inserted ${index}`, 1000 + index));
    const next = [...paragraphs(100).slice(0, 40), ...inserted, ...paragraphs(100).slice(40)];
    patcher.patch(next);
    // The insertion lands in the second chunk (before block 40): 32 + 40 = 72 blocks, split 32, 32, 8.
    expect(chunkSizesOf(root)).toEqual([32, 32, 32, 8, 32, 4]);
    expect(texts(root)).toHaveLength(140);
    expect(texts(root)[40]).toBe("Inserted 0");
  });

  it("appending after the last block goes into the last chunk", () => {
    patcher.patch(paragraphs(3));
    patcher.patch([...paragraphs(3), paragraph("Tail", 6)]);
    expect(chunkSizesOf(root)).toEqual([4]);
    expect(texts(root).at(-1)).toBe("Tail");
  });

  it("removing every block removes the emptied chunks", () => {
    patcher.patch(paragraphs(100));
    expect(patcher.patch([])).toEqual({ inserted: 0, removed: 100, renumbered: 0 });
    expect(root.childNodes).toHaveLength(0);
    expect(patcher.elementForLine(5)).toBeNull();
  });

  it("replacing everything builds a new chunk and drops the old ones", () => {
    patcher.patch(paragraphs(70));
    patcher.patch([paragraph("Only", 0)]);
    expect(chunkSizesOf(root)).toEqual([1]);
    expect(texts(root)).toEqual(["Only"]);
  });

  it("a paused text is replaced by the first blocks", () => {
    patcher.showText("Preview is paused.");
    expect(patcher.blockCount).toBe(0);
    patcher.patch(paragraphs(2));
    expect(root.textContent).toBe("Block 0\nBlock 1\n");
  });

  it.each([
    { line: 1, expected: "Block 0" },
    { line: 2, expected: "Block 0" },
    { line: 3, expected: "Block 1" },
    { line: 200, expected: "Block 99" },
  ])("line $line is shown by $expected", ({ line, expected }) => {
    patcher.patch(paragraphs(100));
    expect(patcher.elementForLine(line)?.textContent).toBe(expected);
  });

  it("finds no element before the first source line", () => {
    patcher.patch(paragraphs(3, 4));
    expect(patcher.elementForLine(4)).toBeNull();
    expect(patcher.elementForLine(5)?.textContent).toBe("Block 0");
  });

  it("a block whose html swallows the next marker is refused and the preview is left alone", () => {
    patcher.patch(paragraphs(2));
    const before = root.innerHTML;
    expect(() =>
      patcher.patch([paragraph("Block 0", 0), { line: 2, html: "<div>open" }, paragraph("After", 4)]),
    ).toThrow(kBoundaryMissing);
    expect(root.innerHTML).toBe(before);
    expect(patcher.blockCount).toBe(2);
  });

  it.each([
    ["one middle block changed", { prefix: 2, suffix: 2 }, [0, 1, "X", 3, 4], 1, 1],
    ["a block inserted at the top", { prefix: 0, suffix: 5 }, ["X", 0, 1, 2, 3, 4], 1, 0],
    ["the last block removed", { prefix: 4, suffix: 0 }, [0, 1, 2, 3], 0, 1],
    ["more kept than either list has (clamped)", { prefix: 9, suffix: 9 }, [0, 1, 2, 3, 4], 0, 0],
  ] as const)(
    "keeps the blocks the host named without comparing them: %s",
    (_, kept, order, inserted, removed) => {
      patcher.patch(paragraphs(5));
      const before = Array.from(root.querySelectorAll("p"));
      // Kept blocks arrive with html that differs from what is shown: named as kept, they are
      // not compared, so their nodes stay and only the middle is built.
      const answer = order.map((entry, index) =>
        entry === "X" ? paragraph("New", index * 2) : paragraph(`Block ${entry} (as sent)`, index * 2),
      );
      const report = patcher.patch(answer, kept);
      expect(report.inserted).toBe(inserted);
      expect(report.removed).toBe(removed);
      const now = Array.from(root.querySelectorAll("p"));
      order.forEach((entry, index) => {
        if (entry === "X") {
          expect(now[index]?.textContent).toBe("New");
        } else {
          expect(now[index]).toBe(before[entry]);
        }
      });
      expect(lines(root)).toEqual(order.map((_, index) => String(index * 2 + 1)));
    },
  );
});
