// The text converters of the paste pipeline that need no host: a link over the selection and
// spreadsheet cells as a table.

import { formatMarkdownTable } from "./table-format";

/** Clipboard text and HTML longer than this are pasted as they are, never converted. */
export const kLargestConverted = 500_000;
export const kSpreadsheetColumns = { least: 2, most: 50 } as const;
export const kSpreadsheetRows = 1_000;

const kSingleAddress = /^(?:https?:\/\/|mailto:)\S+$/;

/** "[selection](address)" when the selection has text and the clipboard holds one web or mail address. */
export function linkOverSelection(selection: string, clipboard: string): string | null {
  const address = clipboard.trim();
  if (selection.trim() === "" || !kSingleAddress.test(address)) {
    return null;
  }
  const label = selection.replace(/\\/g, "\\\\").replace(/\]/g, "\\]");
  const target = address.replace(/ /g, "%20").replace(/\(/g, "%28").replace(/\)/g, "%29");
  return `[${label}](${target})`;
}

/**
 * Cells copied from a spreadsheet (tab-separated lines, all of the same width) as a Markdown
 * table whose first line is the header; null when the text is not such a block.
 */
export function spreadsheetTable(text: string): string | null {
  if (!text.includes("\t") || text.length > kLargestConverted) {
    return null;
  }
  // Only line ends and spaces are trimmed at the end: a trailing tab is an empty last cell.
  const lines = text.replace(/\r\n?/g, "\n").replace(/[\n ]+$/, "").split("\n");
  if (lines.length < 2 || lines.length > kSpreadsheetRows) {
    return null;
  }
  const rows = lines.map((line) => line.split("\t"));
  const width = rows[0]?.length ?? 0;
  if (width < kSpreadsheetColumns.least || width > kSpreadsheetColumns.most ||
      rows.some((row) => row.length !== width)) {
    return null;
  }
  const [header = [], ...body] = rows;
  return formatMarkdownTable(header, body, []);
}
