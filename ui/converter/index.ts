// The Converter workspace: loaded when the user first opens it, wired once.

import type { WorkspaceContext, WorkspaceModule } from "../frame/workspaces";
import { invoke, isDesktop } from "../lib/host";
import type { OutputRecord } from "./batch-run";
import { BatchWorkspace } from "./workspace";

/** The formats this build writes, as the host says; null when no host answers. */
async function writableFormats(desktop: boolean): Promise<ReadonlySet<string> | null> {
  if (!desktop) {
    return null;
  }
  try {
    return new Set(await invoke("export_formats"));
  } catch {
    // Every format stays on offer; a format the host cannot write fails on its own item.
    return null;
  }
}

/** Wires the page once; `cancel` stops a running batch and does nothing otherwise. */
export async function setupBatch(
  desktop: boolean,
  onOutput: (record: OutputRecord) => void,
  showWriter: () => void,
): Promise<{ cancel(): void; shown(): void; isRunning(): boolean }> {
  const workspace = new BatchWorkspace(desktop, await writableFormats(desktop), onOutput, showWriter);
  return { cancel: () => workspace.cancel(), shown: () => workspace.shown(), isRunning: () => workspace.isRunning() };
}

export async function mount(context: WorkspaceContext): Promise<WorkspaceModule> {
  const batch = await setupBatch(
    isDesktop(),
    // Newest first in the history, like the Writer's own exports.
    (record) => context.addToExportHistory(record),
    () => context.showWriter(),
  );
  return { cancelRunning: () => batch.cancel(), shown: () => batch.shown(), isRunning: () => batch.isRunning() };
}
