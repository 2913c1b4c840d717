// The export history kept on this device: newest first, at most 50 entries, in local storage.

import { parseStoredList } from "../lib/stored-list";

export const kHistoryKey = "quorvello.export-history.v1";
export const kHistoryLimit = 50;

/** One saved export (or Converter output). */
export interface ExportHistoryEntry {
  path: string;
  format: string;
  /** ISO 8601 time of the save. */
  createdAt: string;
  /** File size in bytes, when known. */
  bytes?: number;
  /** Paginated formats only. */
  pageCount?: number;
  warnings: string[];
}

/** The part of the Web Storage interface the history uses. */
export type HistoryStorage = Pick<Storage, "getItem" | "setItem">;

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function countOf(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : undefined;
}

/** One stored entry, or null when it lacks a string path, format or creation time. Fields of
 * the wrong type are left out rather than trusted. */
function entryOf(value: unknown): ExportHistoryEntry | null {
  if (!isRecord(value)) {
    return null;
  }
  const { path, format, createdAt } = value;
  if (typeof path !== "string" || typeof format !== "string" || typeof createdAt !== "string") {
    return null;
  }
  const entry: ExportHistoryEntry = { path, format, createdAt, warnings: [] };
  const bytes = countOf(value["bytes"]);
  if (bytes !== undefined) {
    entry.bytes = bytes;
  }
  const pageCount = countOf(value["pageCount"]);
  if (pageCount !== undefined) {
    entry.pageCount = pageCount;
  }
  const warnings = value["warnings"];
  if (Array.isArray(warnings)) {
    entry.warnings = warnings.filter((item): item is string => typeof item === "string");
  }
  return entry;
}

/** The entries of a stored value: anything but a list is empty; bad entries are dropped; the first 50 stay. */
export function parseHistory(stored: string | null): ExportHistoryEntry[] {
  return parseStoredList(stored, entryOf, kHistoryLimit);
}

/** The history, loaded once at start-up and saved after each addition. */
export class ExportHistory {
  private m_entries: ExportHistoryEntry[];
  private readonly m_listeners = new Set<() => void>();

  constructor(private readonly m_storage: HistoryStorage | null) {
    this.m_entries = ExportHistory.load(m_storage);
  }

  private static load(storage: HistoryStorage | null): ExportHistoryEntry[] {
    try {
      return parseHistory(storage === null ? null : storage.getItem(kHistoryKey));
    } catch {
      // Storage that cannot be read (disabled, or a quota fault) is an empty history.
      return [];
    }
  }

  /** Newest first. */
  get entries(): readonly ExportHistoryEntry[] {
    return this.m_entries;
  }

  /** Puts an entry first, drops the oldest beyond 50 and saves; a failed save is silent. */
  add(entry: ExportHistoryEntry): void {
    this.m_entries = [entry, ...this.m_entries].slice(0, kHistoryLimit);
    try {
      this.m_storage?.setItem(kHistoryKey, JSON.stringify(this.m_entries));
    } catch {
      // The export itself stands; only the record of it is lost.
    }
    for (const listener of this.m_listeners) {
      listener();
    }
  }

  /** Called after every addition (the open history dialog redraws itself). */
  onChange(listener: () => void): () => void {
    this.m_listeners.add(listener);
    return () => this.m_listeners.delete(listener);
  }
}

/** The page's local storage, or null where it cannot even be reached. */
export function pageStorage(): HistoryStorage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}
