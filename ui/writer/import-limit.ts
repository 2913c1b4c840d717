// The Writer import's time limit: once it passes, the conversion is cancelled as if by the user.

import { kImportTimeLimitMs } from "./import-texts";

/** Cancels `job` once `limitMs` have passed; the returned function stops the clock. */
export function cancelAfter(job: { cancel(): void }, limitMs: number = kImportTimeLimitMs): () => void {
  const timer = setTimeout(() => job.cancel(), limitMs);
  return () => clearTimeout(timer);
}
