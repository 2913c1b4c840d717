import { describe, expect, it } from "vitest";
import { kIndentedTable, kTableTooLarge, findTable, newTable, normaliseAlignment, splitCells } from "./table-find";
import { TableGrid, kHeaderRequired } from "./table-editor";

describe("splitCells", () => {
  it.each([
    { line: "| a | b |", cells: ["a", "b"] },
    { line: "a | b", cells: ["a", "b"] },
    { line: "| a \\| b | c |", cells: ["a | b", "c"] },
    { line: "| `x|y` | z |", cells: ["`x|y`", "z"] },
    { line: "| ``a`|`b`` | z |", cells: ["``a`|`b``", "z"] },
    { line: "| `open | z |", cells: ["`open", "z"] },
    { line: "| a | b \\|", cells: ["a", "b |"] },
    { line: "|  |  |", cells: ["", ""] },
  ])("$line", ({ line, cells }) => {
    expect(splitCells(line)).toEqual(cells);
  });
});

const kDocument = [
  "Intro", // 1
  "", // 2
  "| Name | Count |", // 3
  "|:---|---:|", // 4
  "| pens | 3 |", // 5
  "| short |", // 6
  "", // 7
  "```", // 8
  "| a | b |", // 9
  "| --- | --- |", // 10
  "```", // 11
  "| x | y |", // 12
  "| :-: | --- |", // 13
].join("\n");

describe("findTable", () => {
  it("finds the table around any of its lines with its range, cells and alignments", () => {
    for (const line of [3, 4, 5, 6]) {
      const found = findTable(kDocument, line);
      expect(found).toEqual({
        header: ["Name", "Count"],
        rows: [["pens", "3"], ["short", ""]],
        align: ["---", "---:"],
        from: kDocument.indexOf("| Name"),
        to: kDocument.indexOf("| short |") + "| short |".length,
      });
    }
  });

  it.each([
    { name: "a line before the table", line: 1 },
    { name: "the blank line after it", line: 7 },
    { name: "a table inside fenced code", line: 9 },
    { name: "a delimiter whose cells do not match (:-:)", line: 12 },
  ])("finds nothing on $name", ({ line }) => {
    expect(findTable(kDocument, line)).toBeNull();
  });

  it("keeps cells past the header's width visible", () => {
    expect(findTable("| a |\n| --- |\n| 1 | 2 |", 1)?.header).toEqual(["a", ""]);
  });

  it("skips tildes fences closed only by the same character", () => {
    const text = "~~~~\n```\n| a | b |\n| --- | --- |\n~~~~\n| c | d |\n| --- | --- |";
    expect(findTable(text, 3)).toBeNull();
    expect(findTable(text, 6)?.header).toEqual(["c", "d"]);
  });

  it.each([
    { name: "an indented table", text: "  | a | b |\n  | --- | --- |", message: kIndentedTable },
    { name: "an indented body row", text: "| a | b |\n| --- | --- |\n  | 1 | 2 |", message: kIndentedTable },
    {
      name: "17 columns",
      text: `|${" c |".repeat(17)}\n|${" --- |".repeat(17)}`,
      message: kTableTooLarge,
    },
    {
      name: "101 rows",
      text: `| a |\n| --- |\n${"| x |\n".repeat(100)}`,
      message: kTableTooLarge,
    },
  ])("refuses $name", ({ text, message }) => {
    expect(() => findTable(text, 1)).toThrow(message);
  });

  it("takes 100 rows and 16 columns", () => {
    expect(findTable(`|${" c |".repeat(16)}\n|${" --- |".repeat(16)}\n${`|${" x |".repeat(16)}\n`.repeat(99)}`, 1))
      .not.toBeNull();
  });
});

describe("normaliseAlignment", () => {
  it.each([
    { value: ":---", shown: "---" },
    { value: "---", shown: "---" },
    { value: ":-----:", shown: ":---:" },
    { value: "-----:", shown: "---:" },
  ])("$value → $shown", ({ value, shown }) => {
    expect(normaliseAlignment(value)).toBe(shown);
  });
});

describe("TableGrid", () => {
  it("adds and removes rows and columns after the selected cell", () => {
    const model = newTable();
    const grid = new TableGrid(model.header, model.rows, model.align);
    grid.selected = { row: 1, column: 0 };
    grid.addRow();
    expect(grid.selected).toEqual({ row: 2, column: 0 });
    grid.addColumn();
    grid.align[1] = ":---:";
    expect(grid.markdown()).toBe(
      "| Column 1 |  | Column 2 |\n| --- | :---: | --- |\n|  |  |  |\n|  |  |  |");
    grid.removeColumn();
    grid.removeRow();
    expect(grid.markdown()).toBe("| Column 1 | Column 2 |\n| --- | --- |\n|  |  |");
  });

  it("keeps the header row", () => {
    const grid = new TableGrid(["a"], [["1"]], ["---"]);
    grid.selected = { row: 0, column: 0 };
    expect(() => grid.removeRow()).toThrow(kHeaderRequired);
    expect(grid.rowCount).toBe(2);
  });

  it("stops at 100 rows and 16 columns", () => {
    const grid = new TableGrid(Array<string>(16).fill("h"), Array.from({ length: 99 }, () => Array<string>(16).fill("")),
                               Array<string>(16).fill("---"));
    grid.addRow();
    grid.addColumn();
    expect([grid.rowCount, grid.columnCount]).toEqual([100, 16]);
  });
});
