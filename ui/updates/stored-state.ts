// The update state kept in local storage, read defensively: anything malformed is dropped.

import { isValidVersion } from "./versions";

export const kUpdateStorageKey = "quorvello.updates.v1";
export const kMaxPendingEvents = 20;

export const kEventKinds = [
  "available",
  "download_started",
  "download_completed",
  "install_requested",
  "install_failed",
  "version_started",
] as const;
export type EventKind = (typeof kEventKinds)[number];

export const kPlatforms = ["windows", "macos", "linux", "unknown"] as const;
export type Platform = (typeof kPlatforms)[number];

/** One statistics event, as stored; "installation" is added when it is sent. */
export interface UpdateEvent {
  kind: EventKind;
  from: string;
  to: string;
  platform: Platform;
  day: string;
}

export interface UpdateState {
  statistics: boolean;
  installation?: string;
  pending: UpdateEvent[];
  lastVersion?: string;
  checkedAt?: number;
  manifest?: { version: string };
  dismissed?: string;
}

const kInstallationPattern = /^[0-9a-fA-F-]{36}$/;
const kDayPattern = /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The event's five fields when each is valid, else null. */
export function validEvent(value: unknown): UpdateEvent | null {
  if (!isRecord(value)) {
    return null;
  }
  const { kind, from, to, platform, day } = value;
  if (
    !(kEventKinds as readonly unknown[]).includes(kind) ||
    !isValidVersion(from) ||
    !isValidVersion(to) ||
    !(kPlatforms as readonly unknown[]).includes(platform) ||
    typeof day !== "string" ||
    !kDayPattern.test(day)
  ) {
    return null;
  }
  return { kind: kind as EventKind, from, to, platform: platform as Platform, day };
}

/** The state in its stored JSON text, each key kept only when it follows its rule. */
export function parseUpdateState(text: string | null): UpdateState {
  let raw: unknown = null;
  try {
    raw = text === null ? null : JSON.parse(text);
  } catch {
    raw = null;
  }
  const record = isRecord(raw) ? raw : {};
  const state: UpdateState = { statistics: record["statistics"] === true, pending: [] };
  const installation = record["installation"];
  if (typeof installation === "string" && kInstallationPattern.test(installation)) {
    state.installation = installation;
  }
  const pending = record["pending"];
  if (state.statistics && state.installation !== undefined && Array.isArray(pending)) {
    state.pending = pending
      .map(validEvent)
      .filter((event): event is UpdateEvent => event !== null)
      .slice(-kMaxPendingEvents);
  }
  if (isValidVersion(record["lastVersion"])) {
    state.lastVersion = record["lastVersion"];
  }
  const checkedAt = record["checkedAt"];
  if (typeof checkedAt === "number" && Number.isFinite(checkedAt)) {
    state.checkedAt = checkedAt;
  }
  const manifest = record["manifest"];
  if (isRecord(manifest) && isValidVersion(manifest["version"])) {
    state.manifest = { version: manifest["version"] };
  }
  if (isValidVersion(record["dismissed"])) {
    state.dismissed = record["dismissed"];
  }
  return state;
}

/** Reads the state from `storage`; an unreadable store gives the empty state. */
export function readUpdateState(storage: Storage): UpdateState {
  try {
    return parseUpdateState(storage.getItem(kUpdateStorageKey));
  } catch {
    return parseUpdateState(null);
  }
}

/** Stores the state; a store that refuses it keeps the old one (never shown). */
export function writeUpdateState(storage: Storage, state: UpdateState): void {
  try {
    storage.setItem(kUpdateStorageKey, JSON.stringify(state));
  } catch {
    // Update state is a convenience: a full or disabled store must not break the panel.
  }
}

/** "windows", "macos", "linux" or "unknown" from the user-agent text, tested in that order. */
export function platformOf(userAgent: string): Platform {
  const text = userAgent.toLowerCase();
  if (text.includes("windows")) {
    return "windows";
  }
  if (text.includes("mac")) {
    return "macos";
  }
  return text.includes("linux") ? "linux" : "unknown";
}

/** Today's UTC date as "YYYY-MM-DD". */
export function utcDay(now: Date): string {
  return now.toISOString().slice(0, 10);
}

/** Appends `event` unless an identical one is pending, keeping the last twenty. */
export function appendEvent(pending: readonly UpdateEvent[], event: UpdateEvent): UpdateEvent[] {
  const same = pending.some(
    (other) =>
      other.kind === event.kind &&
      other.from === event.from &&
      other.to === event.to &&
      other.platform === event.platform &&
      other.day === event.day,
  );
  return (same ? [...pending] : [...pending, event]).slice(-kMaxPendingEvents);
}
