// Entry module of the UI layer: the workspace frame and the Writer.

import { startAppearance } from "./appearance/index";
import type { ExportHistoryEntry } from "./export/history";
import { WorkspaceFrame } from "./frame/workspaces";
import { isDesktop } from "./lib/host";
import { startUpdates } from "./updates/index";
import { createInstallGuard } from "./writer/install-guard";
import { startWriter, type Writer } from "./writer/index";

/** Where the Appearance panel goes: the Writer's "Insert and edit" bar, else its header actions. */
function appearanceContainer(): HTMLElement | null {
  return (
    document.querySelector<HTMLElement>("#writer .writer-tools") ??
    document.querySelector<HTMLElement>("#writer-header .header-actions")
  );
}

function start(): void {
  // Colours and text settings apply before anything of the Writer is shown.
  const appearance = startAppearance();
  document.documentElement.dataset["desktop"] = String(isDesktop());
  let frame: WorkspaceFrame | null = null;
  const writer: Writer = startWriter(() => {
    if (frame === null) {
      throw new Error("The workspace frame is not ready.");
    }
    return frame;
  });
  const context = {
    showWriter: () => void frame?.open("writer"),
    snapshot: () => ({
      title: writer.session.page.fileName || "Untitled",
      markdown: writer.session.editor.text(),
    }),
    addToExportHistory: (entry: ExportHistoryEntry) => writer.exports.addToHistory(entry),
  };
  frame = new WorkspaceFrame({
    loaders: {
      converter: async (given) => (await import("./converter/index")).mount(given),
      publisher: async (given) => (await import("./publisher/index")).mount(given),
    },
    context,
    showError: (failure) => writer.session.page.showError(failure),
    leaveFocusMode: () => writer.focusMode.set(false),
  });
  startUpdates(createInstallGuard(writer.session, () => frame?.anyRunning() ?? false));
  const container = appearanceContainer();
  if (container !== null) {
    appearance.mount(container);
  }
  document.documentElement.dataset["ready"] = "true";
}

start();
