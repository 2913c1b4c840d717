// The frame that switches between the Writer, the Converter and the Publisher.

import type { ExportHistoryEntry } from "../export/history";
import { byId } from "../lib/dom";

export type WorkspaceName = "writer" | "converter" | "publisher";

/** What a workspace module gives the frame once loaded. */
export interface WorkspaceModule {
  /** Stops a running batch (the Converter); called before the app closes. */
  cancelRunning?(): void;
  /** Called each time the workspace is shown. */
  shown?(): void;
  /** True while the workspace's own work (a Converter batch, a Publisher run) is in progress. */
  isRunning?(): boolean;
}

/** What the frame gives the workspace modules. */
export interface WorkspaceContext {
  showWriter(): void;
  /** The open document for the Publisher: the side-bar file name and the editor text. */
  snapshot(): { title: string; markdown: string };
  /** Records a saved output in the Writer's export history (the Converter's outputs). */
  addToExportHistory(entry: ExportHistoryEntry): void;
}

type Loader = (context: WorkspaceContext) => Promise<WorkspaceModule>;

const kButtons: Record<WorkspaceName, string> = {
  writer: "workspace-writer",
  converter: "batch",
  publisher: "workspace-publisher",
};

const kTitles: Record<WorkspaceName, string | null> = {
  writer: null,
  converter: "batch-title",
  publisher: "publisher-title",
};

export interface FrameOptions {
  loaders: Record<Exclude<WorkspaceName, "writer">, Loader>;
  context: WorkspaceContext;
  showError(failure: unknown): void;
  leaveFocusMode(): void;
}

export class WorkspaceFrame {
  private m_current: WorkspaceName = "writer";
  private m_clicks = 0;
  private readonly m_loaded = new Map<WorkspaceName, Promise<WorkspaceModule>>();
  private readonly m_modules = new Map<WorkspaceName, WorkspaceModule>();

  constructor(private readonly m_options: FrameOptions) {
    for (const name of Object.keys(kButtons) as WorkspaceName[]) {
      byId(kButtons[name], HTMLButtonElement).addEventListener("click", () => void this.open(name));
    }
  }

  get current(): WorkspaceName {
    return this.m_current;
  }

  /** Loads the workspace on first use and shows it; only the latest request wins. */
  async open(name: WorkspaceName): Promise<void> {
    this.m_clicks += 1;
    const click = this.m_clicks;
    if (name !== "writer") {
      try {
        await this.load(name);
      } catch (failure) {
        this.m_options.showError(failure);
        return;
      }
      if (click !== this.m_clicks) {
        return;
      }
    }
    this.show(name);
  }

  /** Asks every loaded workspace to stop its running work. */
  cancelRunning(): void {
    for (const loaded of this.m_loaded.values()) {
      void loaded.then((module) => module.cancelRunning?.(), () => undefined);
    }
  }

  /** True while a loaded workspace reports its own work in progress. */
  anyRunning(): boolean {
    for (const module of this.m_modules.values()) {
      if (module.isRunning?.() === true) {
        return true;
      }
    }
    return false;
  }

  private load(name: Exclude<WorkspaceName, "writer">): Promise<WorkspaceModule> {
    let loaded = this.m_loaded.get(name);
    if (loaded === undefined) {
      loaded = this.m_options.loaders[name](this.m_options.context);
      this.m_loaded.set(name, loaded);
      loaded.then((module) => this.m_modules.set(name, module), () => undefined);
      // A failed load is tried again on the next click.
      loaded.catch(() => this.m_loaded.delete(name));
    }
    return loaded;
  }

  private show(name: WorkspaceName): void {
    if (name !== "writer" && this.m_current === "writer") {
      this.m_options.leaveFocusMode();
    }
    this.m_current = name;
    for (const panel of document.querySelectorAll<HTMLElement>("[data-workspace-panel]")) {
      panel.hidden = panel.dataset["workspacePanel"] !== name;
    }
    for (const [workspace, id] of Object.entries(kButtons)) {
      byId(id, HTMLButtonElement).setAttribute("aria-pressed", String(workspace === name));
    }
    for (const tools of document.querySelectorAll<HTMLElement>(".writer-tools")) {
      tools.hidden = name !== "writer";
    }
    document.body.dataset["workspace"] = name;
    const title = kTitles[name];
    if (title !== null) {
      byId(title, HTMLElement).focus();
    }
    if (name !== "writer") {
      void this.m_loaded.get(name)?.then((module) => module.shown?.(), () => undefined);
    }
  }
}
