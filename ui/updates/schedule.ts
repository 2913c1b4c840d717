// When the update checks run and how long each exchange may take.

export const kFirstCheckDelayMs = 8_000;
export const kCheckIntervalMs = 6 * 60 * 60 * 1000;
export const kCheckTimeoutMs = 15_000;
export const kDownloadTimeoutMs = 600_000;

/** True when an automatic check is due: never checked, 6 hours or more ago, or in the future. */
export function checkIsDue(checkedAt: number | undefined, now: number): boolean {
  return checkedAt === undefined || checkedAt > now || now - checkedAt >= kCheckIntervalMs;
}
