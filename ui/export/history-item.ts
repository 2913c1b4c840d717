// The text of one history item: when, which file, which format, how many pages, how large.

import { fileNameOf } from "./display-path";
import type { ExportHistoryEntry } from "./history";
import { kibText } from "./texts";

/** Medium date and short time in the user's own format; a time that does not parse is shown as stored. */
export function savedAtText(createdAt: string, locale?: string): string {
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) {
    return createdAt;
  }
  return new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short" }).format(date);
}

/** " · 1 page" or " · N pages". */
export function pagesText(count: number): string {
  return ` · ${count} ${count === 1 ? "page" : "pages"}`;
}

/** The whole line of an item. */
export function historyItemText(entry: ExportHistoryEntry, locale?: string): string {
  let text = `${savedAtText(entry.createdAt, locale)}  ·  ${fileNameOf(entry.path)}  ·  ${entry.format.toUpperCase()}`;
  if (entry.format === "pdf" && entry.pageCount !== undefined) {
    text += pagesText(entry.pageCount);
  }
  if (entry.bytes !== undefined) {
    text += ` · ${kibText(entry.bytes)} KiB`;
  }
  return text;
}
