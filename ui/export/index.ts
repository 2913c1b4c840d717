// Installs the Writer's export: the Export and Export history buttons, their dialogs, and the
// history that the Converter adds its outputs to.

import { byId } from "../lib/dom";
import type { SentText } from "../lib/host";
import { ExportDialog } from "./export-dialog";
import { ExportHistory, pageStorage, type ExportHistoryEntry } from "./history";
import { ExportHistoryDialog } from "./history-dialog";

/** What the export needs from the Writer. */
export interface ExportContext {
  text(): string;
  sentText(): SentText;
  fileName(): string;
  runExclusive(action: () => Promise<void>): void;
  showError(failure: unknown): void;
}

export interface WriterExport {
  dialog: ExportDialog;
  history: ExportHistory;
  /** Records a saved output in the export history (the Converter's outputs come this way). */
  addToHistory(entry: ExportHistoryEntry): void;
}

export function installExport(context: ExportContext): WriterExport {
  const history = new ExportHistory(pageStorage());
  const historyDialog = new ExportHistoryDialog(history, (failure) => context.showError(failure));
  const dialog = new ExportDialog(
    {
      text: () => context.text(),
      sentText: () => context.sentText(),
      fileName: () => context.fileName(),
      runExclusive: (action) => context.runExclusive(action),
      openHistory: () => historyDialog.open(),
      showError: (failure) => context.showError(failure),
    },
    history,
  );
  byId("export", HTMLButtonElement).addEventListener("click", () => void dialog.open());
  byId("export-history", HTMLButtonElement).addEventListener("click", () => historyDialog.open());
  return { dialog, history, addToHistory: (entry) => history.add(entry) };
}
