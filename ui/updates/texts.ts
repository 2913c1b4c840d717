// Every sentence of the "Application updates" section, and the download progress text.

export const kTexts = {
  section: "Application updates",
  check: "Check for updates",
  checking: "Checking…",
  statistics: "Share update statistics",
  statisticsNote: "Optional: versions, platform and a random installation ID. No documents or account details.",
  whatIsNew: "What is new",
  later: "Later",
  latest: "You are using the latest available version.",
  checkFailed: "Could not check for updates. Your work is unaffected. Try again later.",
  download: "Download update",
  verifying: "Download complete. Verifying update signature…",
  install: "Install update",
  ready: "Download verified. Install when you are ready. Quorvello will close or ask you to restart.",
  retryDownload: "Retry download",
  downloadFailed: "Download or signature verification failed. Nothing was installed. Try again.",
  installProgress: "Update installation progress",
  installing: "Installing update… Approve the system prompt if requested.",
  restartNow: "Restart now",
  installed: "Update installed. Restart when you are ready to use the new version.",
  downloadAgain: "Download again",
  installFailed: "Installation did not complete. Your work is preserved. Retry after checking system permissions.",
  restartFailed: "Could not restart. Close and reopen Quorvello after saving your work.",
  busy: "Finish or cancel the current operation before installing an update.",
} as const;

/** Release notes beyond this many characters are cut. */
export const kMaxNotes = 12_000;

const kMiB = 1_048_576;

/** "Version X is available. …" */
export function availableText(version: string): string {
  return `Version ${version} is available. Download it here, then choose when to install.`;
}

/** The progress sentence for `done` bytes of `total` (null when the length is unknown). */
export function downloadingText(done: number, total: number | null): string {
  const mebibytes = (bytes: number) => (bytes / kMiB).toFixed(1);
  if (total === null || total <= 0) {
    return `Downloading update: ${mebibytes(done)} MiB`;
  }
  const percent = Math.min(100, Math.floor((done / total) * 100));
  return `Downloading update: ${percent}% (${mebibytes(done)} / ${mebibytes(total)} MiB)`;
}
