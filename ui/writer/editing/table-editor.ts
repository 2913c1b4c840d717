// The visual table editor: a modal grid of fields for the table around the caret (or a new
// one), written back as a pipe table only when the document is still as it was.

import { isolateHistory } from "@codemirror/commands";
import { EditorSelection, type Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { formatMarkdownTable } from "./table-format";
import { findTable, kTableColumnLimit, kTableRowLimit, newTable, type FoundTable } from "./table-find";

export const kDraftChangedForTable = "The draft changed. Reopen the table editor.";
export const kHeaderRequired = "The header row is required. Select a body row.";
const kHelp =
  "Tab moves between fields. Select a cell before adding or removing a row or column. The first row is the header.";
const kAlignments = [
  { label: "Left", value: "---" },
  { label: "Center", value: ":---:" },
  { label: "Right", value: "---:" },
] as const;

/** What the editor dialog needs from the Writer. */
export interface TableEditorHost {
  readonly view: EditorView;
  showError(failure: unknown): void;
}

/** The grid being edited: row 0 is the header; every row has one cell per alignment. */
export class TableGrid {
  cells: string[][];
  align: string[];
  selected = { row: 0, column: 0 };

  constructor(header: readonly string[], rows: readonly (readonly string[])[], align: readonly string[]) {
    this.cells = [[...header], ...rows.map((row) => [...row])];
    this.align = [...align];
  }

  get rowCount(): number {
    return this.cells.length;
  }

  get columnCount(): number {
    return this.align.length;
  }

  addRow(): void {
    if (this.rowCount >= kTableRowLimit) {
      return;
    }
    const at = this.selected.row + 1;
    this.cells.splice(at, 0, Array<string>(this.columnCount).fill(""));
    this.selected = { row: at, column: this.selected.column };
  }

  /** Removes the selected body row; the header cannot be removed. */
  removeRow(): void {
    if (this.selected.row === 0) {
      throw new Error(kHeaderRequired);
    }
    if (this.rowCount <= 1) {
      return;
    }
    this.cells.splice(this.selected.row, 1);
    this.selected = { row: Math.min(this.selected.row, this.rowCount - 1), column: this.selected.column };
  }

  addColumn(): void {
    if (this.columnCount >= kTableColumnLimit) {
      return;
    }
    const at = this.selected.column + 1;
    for (const row of this.cells) {
      row.splice(at, 0, "");
    }
    this.align.splice(at, 0, "---");
    this.selected = { row: this.selected.row, column: at };
  }

  removeColumn(): void {
    if (this.columnCount <= 1) {
      return;
    }
    for (const row of this.cells) {
      row.splice(this.selected.column, 1);
    }
    this.align.splice(this.selected.column, 1);
    this.selected = { row: this.selected.row, column: Math.min(this.selected.column, this.columnCount - 1) };
  }

  markdown(): string {
    const [header = [], ...rows] = this.cells;
    return formatMarkdownTable(header, rows, this.align);
  }
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, properties: Partial<HTMLElementTagNameMap[K]> = {},
                                                         ...children: (Node | string)[]): HTMLElementTagNameMap[K] {
  const created = document.createElement(tag);
  Object.assign(created, properties);
  created.append(...children);
  return created;
}

/** One open dialog: the grid, its buttons and the document it was opened on. */
class TableDialog {
  private readonly m_dialog = element("dialog", { className: "dialog table-editor" });
  private readonly m_table = element("table", { className: "table-editor-grid" });
  private readonly m_message = element("p", { className: "table-editor-message", hidden: true });
  private readonly m_addRow = element("button", { type: "button", textContent: "Add row" });
  private readonly m_removeRow = element("button", { type: "button", textContent: "Remove row" });
  private readonly m_addColumn = element("button", { type: "button", textContent: "Add column" });
  private readonly m_removeColumn = element("button", { type: "button", textContent: "Remove column" });

  constructor(private readonly m_host: TableEditorHost, private readonly m_grid: TableGrid,
              private readonly m_found: FoundTable | null, private readonly m_doc: Text,
              private readonly m_selection: { from: number; to: number }) {
    const title = element("h2", {
      id: "table-editor-title",
      textContent: m_found === null ? "Insert Markdown table" : "Edit Markdown table",
    });
    this.m_dialog.setAttribute("aria-labelledby", title.id);
    this.m_message.setAttribute("role", "alert");
    const cancel = element("button", { type: "button", textContent: "Cancel" });
    const apply = element("button", { type: "button", className: "primary", textContent: "Apply table" });
    this.m_dialog.append(
      title,
      element("p", { className: "table-editor-help", textContent: kHelp }),
      element("div", { className: "table-editor-scroller" }, this.m_table),
      this.m_message,
      element("div", { className: "table-editor-actions" }, this.m_addRow, this.m_removeRow, this.m_addColumn,
              this.m_removeColumn),
      element("div", { className: "dialog-actions" }, cancel, apply),
    );
    this.m_addRow.addEventListener("click", () => this.change(() => this.m_grid.addRow()));
    this.m_removeRow.addEventListener("click", () => this.change(() => this.m_grid.removeRow()));
    this.m_addColumn.addEventListener("click", () => this.change(() => this.m_grid.addColumn()));
    this.m_removeColumn.addEventListener("click", () => this.change(() => this.m_grid.removeColumn()));
    cancel.addEventListener("click", () => this.m_dialog.close());
    apply.addEventListener("click", () => this.apply());
    this.m_dialog.addEventListener("close", () => this.m_dialog.remove());
  }

  show(): void {
    document.body.append(this.m_dialog);
    this.render();
    this.m_dialog.showModal();
    this.focusSelected();
  }

  private change(action: () => void): void {
    this.m_message.hidden = true;
    try {
      action();
    } catch (failure) {
      this.m_message.textContent = failure instanceof Error ? failure.message : String(failure);
      this.m_message.hidden = false;
      return;
    }
    this.render();
    this.focusSelected();
  }

  private render(): void {
    const grid = this.m_grid;
    const alignments = element("tr", { className: "table-editor-alignments" });
    grid.align.forEach((value, column) => {
      const select = element("select", { className: "table-editor-align" });
      select.setAttribute("aria-label", `Column ${column + 1} alignment`);
      for (const option of kAlignments) {
        select.append(element("option", { value: option.value, textContent: option.label }));
      }
      select.value = value;
      select.addEventListener("change", () => {
        grid.align[column] = select.value;
      });
      alignments.append(element("th", {}, select));
    });
    const rows = grid.cells.map((cells, row) => {
      const line = element("tr", row === 0 ? { className: "table-editor-header" } : {});
      cells.forEach((value, column) => {
        const input = element("input", { type: "text", value });
        input.dataset["row"] = String(row);
        input.dataset["column"] = String(column);
        input.setAttribute("aria-label", `Row ${row + 1}, column ${column + 1}`);
        input.addEventListener("input", () => {
          const target = grid.cells[row];
          if (target !== undefined) {
            target[column] = input.value;
          }
        });
        input.addEventListener("focus", () => {
          grid.selected = { row, column };
        });
        line.append(element("td", {}, input));
      });
      return line;
    });
    this.m_table.replaceChildren(element("thead", {}, alignments), element("tbody", {}, ...rows));
    this.m_addRow.disabled = grid.rowCount >= kTableRowLimit;
    this.m_removeRow.disabled = grid.rowCount <= 1;
    this.m_addColumn.disabled = grid.columnCount >= kTableColumnLimit;
    this.m_removeColumn.disabled = grid.columnCount <= 1;
  }

  private focusSelected(): void {
    const { row, column } = this.m_grid.selected;
    this.m_table.querySelector<HTMLInputElement>(`input[data-row="${row}"][data-column="${column}"]`)?.focus();
  }

  private apply(): void {
    const view = this.m_host.view;
    const state = view.state;
    if (state.doc !== this.m_doc || state.readOnly) {
      this.m_dialog.close();
      this.m_host.showError(kDraftChangedForTable);
      return;
    }
    const table = this.m_grid.markdown();
    const target = this.m_found ?? this.m_selection;
    const insert = this.m_found === null ? `\n\n${table}\n\n` : table;
    const caret = target.from + (this.m_found === null ? 2 : 0) + table.length;
    view.dispatch({
      changes: { from: target.from, to: target.to, insert },
      selection: EditorSelection.cursor(caret),
      scrollIntoView: true,
      userEvent: "input",
      annotations: isolateHistory.of("full"),
    });
    this.m_dialog.close();
    view.focus();
  }
}

/** Opens the table editor for the table around the caret, or for a new table. */
export function openTableEditor(host: TableEditorHost): void {
  const state = host.view.state;
  if (state.readOnly) {
    return;
  }
  const main = state.selection.main;
  let found: FoundTable | null;
  try {
    found = findTable(state.doc.toString(), state.doc.lineAt(main.head).number);
  } catch (failure) {
    host.showError(failure);
    return;
  }
  const model = found ?? newTable();
  const grid = new TableGrid(model.header, model.rows, model.align);
  new TableDialog(host, grid, found, state.doc, { from: main.from, to: main.to }).show();
}
