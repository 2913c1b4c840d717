// The export history dialog: one line per saved export, newest first, with its open buttons.

import { byId } from "../lib/dom";
import { invoke } from "../lib/host";
import { displayPath } from "./display-path";
import type { ExportHistory, ExportHistoryEntry } from "./history";
import { historyItemText } from "./history-item";

function button(label: string, action: () => void): HTMLButtonElement {
  const created = document.createElement("button");
  created.type = "button";
  created.textContent = label;
  created.addEventListener("click", action);
  return created;
}

export class ExportHistoryDialog {
  private readonly m_dialog = byId("export-history-dialog", HTMLDialogElement);
  private readonly m_empty = byId("export-history-empty", HTMLParagraphElement);
  private readonly m_list = byId("export-history-list", HTMLUListElement);

  constructor(private readonly m_history: ExportHistory, private readonly m_showError: (failure: unknown) => void) {
    byId("export-history-close", HTMLButtonElement).addEventListener("click", () => this.m_dialog.close());
    m_history.onChange(() => {
      if (this.m_dialog.open) {
        this.render();
      }
    });
  }

  open(): void {
    this.render();
    if (!this.m_dialog.open) {
      this.m_dialog.showModal();
    }
  }

  private render(): void {
    const entries = this.m_history.entries;
    this.m_empty.hidden = entries.length > 0;
    this.m_list.replaceChildren(...entries.map((entry) => this.item(entry)));
  }

  private item(entry: ExportHistoryEntry): HTMLLIElement {
    const item = document.createElement("li");
    item.className = "export-history-item";
    item.title = displayPath(entry.path);
    const text = document.createElement("span");
    text.className = "export-history-text";
    text.textContent = historyItemText(entry);
    const actions = document.createElement("div");
    actions.className = "export-history-actions";
    actions.append(
      button("Open file", () => this.openEntry("open_export_file", entry.path)),
      button("Open folder", () => this.openEntry("open_export_folder", entry.path)),
    );
    item.append(text, actions);
    return item;
  }

  private openEntry(command: "open_export_file" | "open_export_folder", path: string): void {
    invoke(command, { path }).catch((failure: unknown) => this.m_showError(failure));
  }
}
