// Starts the "Application updates" section of the side bar.

import { isDesktop } from "../lib/host";
import { UpdateController, type InstallGuard } from "./controller";
import { UpdatePanel } from "./panel";

export type { GuardOutcome, InstallGuard } from "./controller";

/** Builds the section after the workspace buttons and starts its checks (desktop only). */
export function startUpdates(installGuard: InstallGuard): UpdateController {
  const panel = new UpdatePanel();
  panel.mount();
  const controller = new UpdateController(panel, { desktop: isDesktop(), storage: window.localStorage, installGuard });
  controller.start();
  return controller;
}
