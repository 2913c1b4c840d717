// Entry module of the UI layer: the workspace frame and the Writer.

import { WorkspaceFrame } from "./frame/workspaces";
import { isDesktop } from "./lib/host";
import { startWriter, type Writer } from "./writer/index";

function start(): void {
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
  document.documentElement.dataset["ready"] = "true";
}

start();
