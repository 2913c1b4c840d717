// The install guard the Writer supplies to application updates: no installation or restart
// while other work runs, and never past unsaved text without the user's word.

import type { GuardOutcome, InstallGuard } from "../updates/index";
import type { WriterSession } from "./session";

/**
 * Blocked while a document operation runs or `otherWork()` says a Converter batch or a
 * Publisher run is in progress. Otherwise, through the Writer's operation runner (so no
 * document work starts meanwhile): the unsaved-changes guard, a draft checkpoint, the action.
 */
export function createInstallGuard(session: WriterSession, otherWork: () => boolean): InstallGuard {
  return async (action) => {
    if (session.runner.busy || otherWork()) {
      return "blocked";
    }
    let outcome: GuardOutcome = "cancelled";
    await session.runner.run(async () => {
      if (!(await session.guard())) {
        return;
      }
      await session.checkpoint();
      outcome = "done";
      await action();
    });
    return outcome;
  };
}
