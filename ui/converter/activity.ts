// The activity list: one item per (source, format), its statuses, and how it is kept in local
// storage across restarts.

import { parseStoredList } from "../lib/stored-list";

export type ItemStatus =
  | "Queued"
  | "Reading"
  | "Converting"
  | "Saving"
  | "Completed"
  | "Failed"
  | "Cancelled"
  | "Interrupted";

/** One planned output. */
export interface ActivityItem {
  /** The source's file name. */
  name: string;
  /** Position of the source in the chosen list. */
  sourceIndex: number;
  /** Output format value. */
  format: string;
  status: ItemStatus;
  /** ISO 8601 time of planning, or of the start of its processing. */
  time: string;
  /** Progress, result note or failure message. */
  message: string;
  /** Completed only: the saved file. */
  path?: string;
  /** Completed only: the saved file's size. */
  bytes?: number;
  /** Completed only, when the export counted pages. */
  pageCount?: number;
}

/** The source fields a plan needs. */
export interface PlannedSource {
  name: string;
  /** Why the host could not read it, or null. */
  error: string | null;
}

export const kActivityKey = "quorvello.conversion-report.v1";
export const kActivityLimit = 100;

const kStatuses: readonly string[] = [
  "Queued",
  "Reading",
  "Converting",
  "Saving",
  "Completed",
  "Failed",
  "Cancelled",
  "Interrupted",
];
/** Statuses of an item whose processing had not ended when the list was stored. */
const kUnfinished: readonly string[] = ["Queued", "Reading", "Converting", "Saving"];
/** Statuses Retry takes up again. */
const kRetryable: readonly string[] = ["Failed", "Cancelled", "Interrupted"];

/** One item per source and format, source by source, each Queued now with the source's read
 * error (or nothing) as its message. */
export function planActivity(sources: readonly PlannedSource[], formats: readonly string[], now: string): ActivityItem[] {
  const items: ActivityItem[] = [];
  sources.forEach((source, sourceIndex) => {
    for (const format of formats) {
      items.push({ name: source.name, sourceIndex, format, status: "Queued", time: now, message: source.error ?? "" });
    }
  });
  return items;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function countOf(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : undefined;
}

/** One stored entry, or null without a text name and a text status. Unfinished statuses (and
 * any status this list does not know) become Interrupted; fields of the wrong type are dropped. */
function storedItem(value: unknown): ActivityItem | null {
  if (!isRecord(value)) {
    return null;
  }
  const { name, status } = value;
  if (typeof name !== "string" || typeof status !== "string") {
    return null;
  }
  const known = kStatuses.includes(status) && !kUnfinished.includes(status);
  const item: ActivityItem = {
    name,
    sourceIndex: countOf(value["sourceIndex"]) ?? 0,
    format: typeof value["format"] === "string" ? value["format"] : "",
    status: known ? (status as ItemStatus) : "Interrupted",
    time: typeof value["time"] === "string" ? value["time"] : "",
    message: typeof value["message"] === "string" ? value["message"] : "",
  };
  const path = value["path"];
  if (typeof path === "string") {
    item.path = path;
  }
  const bytes = countOf(value["bytes"]);
  if (bytes !== undefined) {
    item.bytes = bytes;
  }
  const pageCount = countOf(value["pageCount"]);
  if (pageCount !== undefined) {
    item.pageCount = pageCount;
  }
  return item;
}

/** The list found at start-up: anything but a parsable array is empty; the first 100 usable
 * entries stay, with unfinished ones marked Interrupted. */
export function parseStoredActivity(stored: string | null): ActivityItem[] {
  return parseStoredList(stored, storedItem, kActivityLimit);
}

/** The stored form of the list: its first 100 items. */
export function storedActivity(items: readonly ActivityItem[]): string {
  return JSON.stringify(items.slice(0, kActivityLimit));
}

/** Whether Retry has something to take up. */
export function hasUnfinished(items: readonly ActivityItem[]): boolean {
  return items.some((item) => kRetryable.includes(item.status));
}

/** Whether the item's processing has ended, for the progress count. */
export function isFinished(item: ActivityItem): boolean {
  return item.status === "Completed" || kRetryable.includes(item.status);
}
