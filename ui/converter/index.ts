// The Converter workspace. Its batch workflow builds on this module.

import { byId } from "../lib/dom";
import type { WorkspaceContext, WorkspaceModule } from "../frame/workspaces";

export function mount(context: WorkspaceContext): WorkspaceModule {
  byId("batch-close", HTMLButtonElement).addEventListener("click", () => context.showWriter());
  return {};
}
