// Finds the pipe table around a line of the text, for the visual table editor.

export const kTableRowLimit = 100;
export const kTableColumnLimit = 16;
export const kIndentedTable = "Use Source to edit indented or nested tables. The draft is unchanged.";
export const kTableTooLarge = "Visual editing supports up to 100 rows and 16 columns. Edit larger tables in Source.";

/** A table as the editor shows it: the header and body cells (all rows equally wide) and the alignments. */
export interface TableModel {
  header: string[];
  rows: string[][];
  align: string[];
}

/** A table found in the text: its model and the character range of its lines. */
export interface FoundTable extends TableModel {
  from: number;
  to: number;
}

const kAlignmentCell = /^:?-{3,}:?$/;
const kFenceOpen = /^ {0,3}(`{3,}|~{3,})/;

/** Splits a table row into trimmed cells: pipes inside code spans and escaped pipes stay in their cell. */
export function splitCells(line: string): string[] {
  let body = line.trim();
  if (body.startsWith("|")) {
    body = body.slice(1);
  }
  if (body.endsWith("|") && !body.endsWith("\\|")) {
    body = body.slice(0, -1);
  }
  const cells: string[] = [];
  let cell = "";
  let at = 0;
  while (at < body.length) {
    const char = body[at] ?? "";
    if (char === "\\" && body[at + 1] === "|") {
      cell += "\\|";
      at += 2;
    } else if (char === "`") {
      const run = /^`+/.exec(body.slice(at))?.[0] ?? "`";
      const close = findClosingRun(body, at + run.length, run.length);
      const end = close === -1 ? at + run.length : close + run.length;
      cell += body.slice(at, end);
      at = end;
    } else if (char === "|") {
      cells.push(cell);
      cell = "";
      at += 1;
    } else {
      cell += char;
      at += 1;
    }
  }
  cells.push(cell);
  return cells.map((text) => text.replace(/\\\|/g, "|").trim());
}

/** Position of the next backtick run of exactly this length, or -1. */
function findClosingRun(text: string, from: number, length: number): number {
  const runs = /`+/g;
  runs.lastIndex = from;
  for (let match = runs.exec(text); match !== null; match = runs.exec(text)) {
    if (match[0].length === length) {
      return match.index;
    }
  }
  return -1;
}

function isAlignmentRow(line: string, columns: number): boolean {
  const cells = splitCells(line);
  return cells.length === columns && cells.every((cell) => kAlignmentCell.test(cell));
}

interface Line {
  text: string;
  from: number;
  to: number;
}

function linesOf(text: string): Line[] {
  const lines: Line[] = [];
  let from = 0;
  for (;;) {
    const end = text.indexOf("\n", from);
    const to = end === -1 ? text.length : end;
    lines.push({ text: text.slice(from, to), from, to });
    if (end === -1) {
      return lines;
    }
    from = end + 1;
  }
}

/** The table whose lines include this 1-based line (tables inside fenced code are skipped), or null. */
function locateTable(lines: readonly Line[], caretLine: number): { first: number; last: number } | null {
  let fence: { char: string; length: number } | null = null;
  for (let index = 0; index < lines.length && index < caretLine; index += 1) {
    const text = lines[index]?.text ?? "";
    const opener = kFenceOpen.exec(text);
    if (fence !== null) {
      if (opener !== null && opener[1]?.[0] === fence.char && (opener[1]?.length ?? 0) >= fence.length &&
          text.trim() === opener[1]) {
        fence = null;
      }
      continue;
    }
    if (opener !== null) {
      fence = { char: opener[1]?.[0] ?? "`", length: opener[1]?.length ?? 3 };
      continue;
    }
    const next = lines[index + 1];
    if (!text.includes("|") || next === undefined || !isAlignmentRow(next.text, splitCells(text).length)) {
      continue;
    }
    let last = index + 1;
    while (last + 1 < lines.length && (lines[last + 1]?.text.trim() ?? "") !== "" &&
           (lines[last + 1]?.text.includes("|") ?? false)) {
      last += 1;
    }
    if (caretLine - 1 <= last) {
      return { first: index, last };
    }
    index = last;
  }
  return null;
}

/**
 * The table around a 1-based line of the text, null when the line is in no table; throws the
 * sentence for tables the visual editor does not take (indented ones and oversized ones).
 */
export function findTable(text: string, caretLine: number): FoundTable | null {
  const lines = linesOf(text);
  const found = locateTable(lines, caretLine);
  if (found === null) {
    return null;
  }
  const tableLines = lines.slice(found.first, found.last + 1);
  if (tableLines.some((line) => /^\s/.test(line.text))) {
    throw new Error(kIndentedTable);
  }
  const [headerLine, alignmentLine, ...bodyLines] = tableLines;
  const header = splitCells(headerLine?.text ?? "");
  const rows = bodyLines.map((line) => splitCells(line.text));
  // Cells past the header's width stay visible in the editor rather than being lost on Apply.
  const columns = Math.max(header.length, ...rows.map((row) => row.length));
  if (rows.length + 1 > kTableRowLimit || columns > kTableColumnLimit) {
    throw new Error(kTableTooLarge);
  }
  const pad = (cells: string[]): string[] => [...cells, ...Array<string>(columns - cells.length).fill("")];
  const alignments = splitCells(alignmentLine?.text ?? "");
  return {
    header: pad(header),
    rows: rows.map(pad),
    align: pad(alignments).map(normaliseAlignment),
    from: headerLine?.from ?? 0,
    to: tableLines[tableLines.length - 1]?.to ?? 0,
  };
}

/** Left, center or right as the editor's select offers them: "---", ":---:" or "---:". */
export function normaliseAlignment(alignment: string): string {
  const right = alignment.endsWith(":");
  if (alignment.startsWith(":") && right) {
    return ":---:";
  }
  return right ? "---:" : "---";
}

/** The table a new insertion starts from. */
export function newTable(): TableModel {
  return { header: ["Column 1", "Column 2"], rows: [["", ""]], align: ["---", "---"] };
}
