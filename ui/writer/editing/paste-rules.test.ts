import { describe, expect, it } from "vitest";
import { linkOverSelection, spreadsheetTable } from "./paste-rules";

describe("linkOverSelection", () => {
  it.each([
    { selection: "docs", clip: "https://example.com/a", expected: "[docs](https://example.com/a)" },
    { selection: "docs", clip: "  http://example.com \n", expected: "[docs](http://example.com)" },
    { selection: "mail me", clip: "mailto:a@example.com", expected: "[mail me](mailto:a@example.com)" },
    { selection: "a]b\\c", clip: "https://x.org", expected: "[a\\]b\\\\c](https://x.org)" },
    { selection: "wiki", clip: "https://w.org/Foo_(bar)", expected: "[wiki](https://w.org/Foo_%28bar%29)" },
    { selection: "", clip: "https://example.com", expected: null },
    { selection: "   ", clip: "https://example.com", expected: null },
    { selection: "docs", clip: "https://example.com and more", expected: null },
    { selection: "docs", clip: "ftp://example.com", expected: null },
    { selection: "docs", clip: "javascript:alert(1)", expected: null },
    { selection: "docs", clip: "https://", expected: null },
    { selection: "docs", clip: "see https://example.com", expected: null },
  ])("$selection + $clip", ({ selection, clip, expected }) => {
    expect(linkOverSelection(selection, clip)).toBe(expected);
  });
});

describe("spreadsheetTable", () => {
  it.each([
    {
      name: "two columns, three rows with the first as header",
      text: "Item\tQty\r\nApples\t3\r\nPears\t5\r\n",
      expected: "| Item | Qty |\n| --- | --- |\n| Apples | 3 |\n| Pears | 5 |",
    },
    { name: "lone CR line ends", text: "a\tb\rc\td", expected: "| a | b |\n| --- | --- |\n| c | d |" },
    { name: "an empty last cell stays a cell", text: "a\tb\nc\t\n", expected: "| a | b |\n| --- | --- |\n| c |  |" },
    { name: "pipes in cells are escaped", text: "a|b\tc\n1\t2", expected: "| a\\|b | c |\n| --- | --- |\n| 1 | 2 |" },
    { name: "a single row is text", text: "a\tb\tc\n", expected: null },
    { name: "ragged rows are text", text: "a\tb\nc\td\te", expected: null },
    { name: "one column is text", text: "a\nb\t", expected: null },
    { name: "no tab is text", text: "a b\nc d", expected: null },
  ])("$name", ({ text, expected }) => {
    expect(spreadsheetTable(text)).toBe(expected);
  });

  it.each([
    { name: "50 columns", columns: 50, rows: 2, table: true },
    { name: "51 columns", columns: 51, rows: 2, table: false },
    { name: "1,000 rows", columns: 2, rows: 1000, table: true },
    { name: "1,001 rows", columns: 2, rows: 1001, table: false },
  ])("limits: $name", ({ columns, rows, table }) => {
    const line = Array.from({ length: columns }, (_, index) => `c${index}`).join("\t");
    const text = Array<string>(rows).fill(line).join("\n");
    expect(spreadsheetTable(text) !== null).toBe(table);
  });

  it("leaves text over 500,000 characters alone", () => {
    const cell = "x".repeat(250_000);
    expect(spreadsheetTable(`${cell}\ty\nz\t${"w".repeat(249_996)}`)).toBeNull();
    expect(spreadsheetTable(`${cell}\ty\nz\t${"w".repeat(249_995)}`)).not.toBeNull();
  });
});
