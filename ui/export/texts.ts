// The export dialog's own sentences and the sizes it writes into them.

import { displayPath } from "./display-path";

export const kPreparing = "Preparing your copy…";
export const kSaveCancelled = "Export cancelled. Your draft is unchanged.";
export const kNeedsDesktop = "Export files from the desktop app.";

/** A size in KiB with one decimal, for example "1.5". */
export function kibText(bytes: number): string {
  return (bytes / 1024).toFixed(1);
}

/** A size in MiB with one decimal, for example "2.0". */
export function mibText(bytes: number): string {
  return (bytes / 1_048_576).toFixed(1);
}

/** "Before export: " and the notes, or null when there are none (the element is hidden then). */
export function preflightText(notes: readonly string[]): string | null {
  return notes.length === 0 ? null : `Before export: ${notes.join(" ")}`;
}

/** What a saved export reports. */
export interface SavedExport {
  path: string;
  format: string;
  bytes: number;
  pageCount: number | null;
  warnings: readonly string[];
}

/** The message after a successful export: where it went, its size, then its warnings on a line of their own. */
export function exportedText(saved: SavedExport): string {
  const size =
    saved.format === "pdf" && saved.pageCount !== null
      ? ` PDF · ${saved.pageCount} pages · ${mibText(saved.bytes)} MiB.`
      : ` ${kibText(saved.bytes)} KiB.`;
  const warnings = saved.warnings.length === 0 ? "" : `\n${saved.warnings.join(" ")}`;
  return `Exported to ${displayPath(saved.path)}.${size}${warnings}`;
}
