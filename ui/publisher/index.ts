// The Publisher workspace. Its forms and queue build on this module.

import type { WorkspaceContext, WorkspaceModule } from "../frame/workspaces";

export function mount(_context: WorkspaceContext): WorkspaceModule {
  return {};
}
