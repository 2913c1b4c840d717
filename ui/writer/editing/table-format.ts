// The one Markdown pipe-table writer: paste, the table editor and the HTML conversion agree on it.

export const kTableNeedsHeader = "A table needs a header and at least one column.";

const kAlignment = /^:?-{3,}:?$/;

/** A cell as table text: line breaks become "<br>" and "|" is escaped so it stays in its cell. */
export function tableCell(text: string): string {
  return text.replace(/\r\n|\r|\n/g, "<br>").replace(/\|/g, "\\|");
}

/** The separator entry for one column: its alignment when well-formed, else "---". */
export function separatorEntry(alignment: string | undefined): string {
  return alignment !== undefined && kAlignment.test(alignment) ? alignment : "---";
}

/**
 * Writes a pipe table: the header row, the separator row, then the body rows, joined with LF
 * and without a final line break. Rows shorter than the header get empty cells; cells past the
 * header's width are dropped (the header fixes the column count). Throws kTableNeedsHeader when
 * the header has no cell.
 */
export function formatMarkdownTable(header: readonly string[], rows: readonly (readonly string[])[],
                                    align: readonly string[]): string {
  if (header.length === 0) {
    throw new Error(kTableNeedsHeader);
  }
  const columns = header.length;
  const row = (cells: readonly string[]): string => {
    const written: string[] = [];
    for (let column = 0; column < columns; column += 1) {
      written.push(tableCell(cells[column] ?? ""));
    }
    return `| ${written.join(" | ")} |`;
  };
  const separator: string[] = [];
  for (let column = 0; column < columns; column += 1) {
    separator.push(separatorEntry(align[column]));
  }
  return [row(header), `| ${separator.join(" | ")} |`, ...rows.map(row)].join("\n");
}
