import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { formatMarkdownTable } from "./table-format";

interface TableCase {
  name: string;
  header: string[];
  rows: string[][];
  align: string[];
  expected: string | null;
  error: string | null;
}

// The engine's table writer is tested against the same file, which keeps the two in step.
const casesPath = fileURLToPath(new URL("../../../engine/import/tests/markdown_table_cases.json", import.meta.url));
const cases = JSON.parse(readFileSync(casesPath, "utf8")) as TableCase[];

describe("formatMarkdownTable (shared cases)", () => {
  it("has cases", () => {
    expect(cases.length).toBeGreaterThan(10);
  });

  it.each(cases)("$name", ({ header, rows, align, expected, error }) => {
    if (error !== null) {
      expect(() => formatMarkdownTable(header, rows, align)).toThrow(error);
    } else {
      expect(formatMarkdownTable(header, rows, align)).toBe(expected);
    }
  });
});
