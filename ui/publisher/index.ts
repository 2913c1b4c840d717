// The Publisher workspace's entry: built on the first click on the Publisher button.

import type { WorkspaceContext, WorkspaceModule } from "../frame/workspaces";
import { byId } from "../lib/dom";
import { isDesktop } from "../lib/host";
import { PublisherWorkspace } from "./workspace";

/** Builds the workspace once; every later click on the Publisher button refreshes it. */
export function setupPublisher(desktop: boolean, snapshot: () => { title: string; markdown: string }): PublisherWorkspace {
  const workspace = new PublisherWorkspace(desktop, snapshot);
  workspace.activate();
  byId("workspace-publisher", HTMLButtonElement).addEventListener("click", () => workspace.activate());
  return workspace;
}

export function mount(context: WorkspaceContext): WorkspaceModule {
  const workspace = setupPublisher(isDesktop(), () => context.snapshot());
  return { isRunning: () => workspace.running };
}
