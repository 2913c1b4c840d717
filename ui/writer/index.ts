// Starts the Writer: the session, its buttons, shortcuts, recovery and the host's events.

import type { WorkspaceFrame } from "../frame/workspaces";
import { ExternalChangeWatcher } from "./external";
import { FocusMode } from "./focus-mode";
import { WriterImport } from "./import-flow";
import { installCloseHandling } from "./close";
import { installEditing } from "./editing/index";
import { installShortcuts, labelShortcuts, platformIsMac } from "./keyboard";
import { startOpenRequests } from "./open-requests";
import { PreviewController } from "./preview/controller";
import { DraftRecovery } from "./recovery";
import { WriterSession } from "./session";
import { byId } from "../lib/dom";
import { installExport, type WriterExport } from "../export/index";
import type { ShortcutAction } from "../lib/shortcuts";

export interface Writer {
  session: WriterSession;
  focusMode: FocusMode;
  preview: PreviewController;
  exports: WriterExport;
}

/** Creates the Writer; the frame is asked for workspace switches and running batches. */
export function startWriter(frame: () => WorkspaceFrame): Writer {
  const session = new WriterSession();
  const page = session.page;
  const focusMode = new FocusMode(page.focusButton);
  installEditing({
    editor: session.editor,
    documentBar: byId("document-bar", HTMLElement),
    showError: (failure) => page.showError(failure),
    mac: platformIsMac(),
  });
  const preview = new PreviewController(session);
  const runner = session.runner;
  const watcher = new ExternalChangeWatcher(session);
  session.afterOperation = () => void watcher.check();

  const actions: Record<ShortcutAction, () => void> = {
    save: () => void runner.run(async () => void (await session.save(false))),
    "save-as": () => void runner.run(async () => void (await session.save(true))),
    open: () => void runner.run(() => session.open()),
    new: () => void runner.run(() => session.newDocument()),
    find: () => {
      preview.leaveRead();
      session.editor.find();
    },
  };
  page.saveButton.addEventListener("click", actions.save);
  page.saveAsButton.addEventListener("click", actions["save-as"]);
  page.recoverSaveButton.addEventListener("click", actions["save-as"]);
  page.openButton.addEventListener("click", actions.open);
  page.newButton.addEventListener("click", actions.new);
  page.findButton.addEventListener("click", actions.find);
  page.reloadButton.addEventListener("click", () => void runner.run(() => session.reload()));

  new WriterImport(session);

  const filename = byId("filename", HTMLElement);
  const exports = installExport({
    text: () => session.editor.text(),
    sentText: () => preview.sentText(),
    fileName: () => filename.textContent ?? "",
    runExclusive: (action) => void runner.run(action),
    showError: (failure) => page.showError(failure),
  });

  labelShortcuts(document);
  installShortcuts({
    inWriter: () => frame().current === "writer",
    composing: () => session.editor.composing,
    leaveFocusMode: () => focusMode.set(false),
    run: (action) => actions[action](),
  });
  installCloseHandling(session, () => frame().cancelRunning());
  watchPageLifecycle(session);
  watcher.start();
  void new DraftRecovery(session).offer();
  startOpenRequests(session, () => void frame().open("writer"));
  return { session, focusMode, preview, exports };
}

/** Checkpoints and positions are written when the page is hidden or unloaded. */
function watchPageLifecycle(session: WriterSession): void {
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") {
      session.flushCheckpoint();
    }
  });
  window.addEventListener("pagehide", (event) => {
    session.flushCheckpoint();
    if (!event.persisted) {
      session.flushResume();
    }
  });
}
