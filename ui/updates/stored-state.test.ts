import { describe, expect, it } from "vitest";
import { checkIsDue, kCheckIntervalMs } from "./schedule";
import { appendEvent, parseUpdateState, platformOf, utcDay, type UpdateEvent } from "./stored-state";
import { downloadingText } from "./texts";

const kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const event = (overrides: Partial<UpdateEvent> = {}): UpdateEvent => ({
  kind: "available",
  from: "0.5.0",
  to: "0.6.0",
  platform: "linux",
  day: "2026-12-15",
  ...overrides,
});

describe("parseUpdateState", () => {
  it("keeps each key only when it follows its rule", () => {
    const state = parseUpdateState(
      JSON.stringify({
        statistics: true,
        installation: kId,
        pending: [event(), { ...event(), kind: "stolen" }, { ...event(), extra: "dropped" }, event({ day: "15-12-2026" })],
        lastVersion: "0.4.0",
        checkedAt: 1700000000000,
        manifest: { version: "0.6.0", url: "x" },
        dismissed: "0.6.0",
      }),
    );
    expect(state).toEqual({
      statistics: true,
      installation: kId,
      pending: [event(), event()],
      lastVersion: "0.4.0",
      checkedAt: 1700000000000,
      manifest: { version: "0.6.0" },
      dismissed: "0.6.0",
    });
  });

  it.each([
    ["not JSON", "{"],
    ["an array", "[]"],
    ["nothing", null],
  ])("reads %s as the empty state", (_name, text) => {
    expect(parseUpdateState(text)).toEqual({ statistics: false, pending: [] });
  });

  it.each([
    ["statistics off", { statistics: false, installation: kId }],
    ["statistics not exactly true", { statistics: "true", installation: kId }],
    ["no installation", { statistics: true }],
    ["a short installation", { statistics: true, installation: "abc" }],
  ])("drops pending events with %s", (_name, base) => {
    const state = parseUpdateState(JSON.stringify({ ...base, pending: [event()] }));
    expect(state.pending).toEqual([]);
  });

  it("keeps the last twenty pending events and drops invalid values", () => {
    const pending = Array.from({ length: 25 }, (_, index) => event({ day: `2026-12-${String(index + 1).padStart(2, "0")}` }));
    const state = parseUpdateState(
      JSON.stringify({ statistics: true, installation: kId, pending, lastVersion: "1.2", checkedAt: "now", dismissed: "01.0.0" }),
    );
    expect(state.pending).toHaveLength(20);
    expect(state.pending[0]?.day).toBe("2026-12-06");
    expect(state.lastVersion).toBeUndefined();
    expect(state.checkedAt).toBeUndefined();
    expect(state.dismissed).toBeUndefined();
  });
});

describe("appendEvent", () => {
  it("skips an identical pending event and keeps the last twenty", () => {
    expect(appendEvent([event()], event())).toEqual([event()]);
    expect(appendEvent([event()], event({ kind: "download_started" }))).toHaveLength(2);
    const full = Array.from({ length: 20 }, (_, index) => event({ to: `0.6.${index}` }));
    const next = appendEvent(full, event({ to: "0.7.0" }));
    expect(next).toHaveLength(20);
    expect(next[19]?.to).toBe("0.7.0");
    expect(next[0]?.to).toBe("0.6.1");
  });
});

describe("platformOf", () => {
  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "macos"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "linux"],
    ["MOZILLA (WINDOWS; LINUX)", "windows"],
    ["Something else", "unknown"],
  ])("%s → %s", (agent, platform) => {
    expect(platformOf(agent)).toBe(platform);
  });
});

describe("utcDay", () => {
  it("writes the UTC date", () => {
    expect(utcDay(new Date(Date.UTC(2026, 0, 5, 23, 59)))).toBe("2026-01-05");
  });
});

describe("checkIsDue", () => {
  const now = 1_800_000_000_000;
  it.each([
    ["never checked", undefined, true],
    ["just now", now - 1000, false],
    ["almost six hours ago", now - kCheckIntervalMs + 1, false],
    ["six hours ago", now - kCheckIntervalMs, true],
    ["in the future", now + 60_000, true],
  ])("%s", (_name, checkedAt, due) => {
    expect(checkIsDue(checkedAt, now)).toBe(due);
  });
});

describe("downloadingText", () => {
  const MiB = 1_048_576;
  it.each([
    [0, 10 * MiB, "Downloading update: 0% (0.0 / 10.0 MiB)"],
    [MiB * 2.55, 10 * MiB, "Downloading update: 25% (2.5 / 10.0 MiB)"],
    [10 * MiB - 1, 10 * MiB, "Downloading update: 99% (10.0 / 10.0 MiB)"],
    [11 * MiB, 10 * MiB, "Downloading update: 100% (11.0 / 10.0 MiB)"],
    [3 * MiB, null, "Downloading update: 3.0 MiB"],
  ])("%d of %s", (done, total, text) => {
    expect(downloadingText(done, total)).toBe(text);
  });
});
