import { describe, expect, it } from "vitest";
import { ExportHistory, kHistoryKey, kHistoryLimit, parseHistory, type ExportHistoryEntry, type HistoryStorage } from "./history";

/** Web Storage reduced to a map, as the page's local storage behaves. */
class MemoryStorage implements HistoryStorage {
  readonly values = new Map<string, string>();
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.values.set(key, value);
  }
}

/** Storage that refuses everything, as a disabled or full storage does. */
class BrokenStorage implements HistoryStorage {
  getItem(): string | null {
    throw new Error("SecurityError");
  }
  setItem(): void {
    throw new Error("QuotaExceededError");
  }
}

const entry = (index: number): ExportHistoryEntry => ({
  path: `/out/file-${index}.md`,
  format: "md",
  createdAt: `2024-01-01T00:00:${String(index % 60).padStart(2, "0")}.000Z`,
  bytes: index,
  warnings: [],
});

describe("parseHistory", () => {
  it.each([
    { name: "nothing stored", stored: null, expected: [] },
    { name: "not JSON", stored: "[{", expected: [] },
    { name: "an object", stored: JSON.stringify({ path: "/a", format: "md", createdAt: "t" }), expected: [] },
    { name: "a string", stored: JSON.stringify("history"), expected: [] },
    { name: "null", stored: "null", expected: [] },
    {
      name: "entries lacking a string path, format or time are dropped",
      stored: JSON.stringify([
        { path: "/a.md", format: "md", createdAt: "t1" },
        { path: 3, format: "md", createdAt: "t2" },
        { path: "/b.md", createdAt: "t3" },
        { path: "/c.md", format: "md", createdAt: null },
        "text",
        null,
        { path: "/d.txt", format: "txt", createdAt: "t4", bytes: 12, warnings: ["W."] },
      ]),
      expected: [
        { path: "/a.md", format: "md", createdAt: "t1", warnings: [] },
        { path: "/d.txt", format: "txt", createdAt: "t4", bytes: 12, warnings: ["W."] },
      ],
    },
    {
      name: "fields of the wrong type are left out",
      stored: JSON.stringify([{ path: "/a.pdf", format: "pdf", createdAt: "t", bytes: "12", pageCount: -1, warnings: ["A.", 4] }]),
      expected: [{ path: "/a.pdf", format: "pdf", createdAt: "t", warnings: ["A."] }],
    },
  ])("$name", ({ stored, expected }) => {
    expect(parseHistory(stored)).toEqual(expected);
  });

  it("keeps only the first 50 entries", () => {
    const stored = JSON.stringify(Array.from({ length: 60 }, (_, index) => entry(index)));
    const loaded = parseHistory(stored);
    expect(loaded).toHaveLength(kHistoryLimit);
    expect(loaded[0]).toEqual(entry(0));
    expect(loaded[49]).toEqual(entry(49));
  });
});

describe("ExportHistory", () => {
  it("puts a new entry first and saves the list", () => {
    const storage = new MemoryStorage();
    const history = new ExportHistory(storage);
    history.add(entry(1));
    history.add(entry(2));
    expect(history.entries).toEqual([entry(2), entry(1)]);
    expect(JSON.parse(storage.getItem(kHistoryKey) ?? "null")).toEqual([entry(2), entry(1)]);
  });

  it("loads what an earlier run saved", () => {
    const storage = new MemoryStorage();
    new ExportHistory(storage).add(entry(7));
    expect(new ExportHistory(storage).entries).toEqual([entry(7)]);
  });

  it("the 51st entry pushes out the oldest", () => {
    const storage = new MemoryStorage();
    const history = new ExportHistory(storage);
    for (let index = 1; index <= 51; index += 1) {
      history.add(entry(index));
    }
    expect(history.entries).toHaveLength(50);
    expect(history.entries[0]).toEqual(entry(51));
    expect(history.entries.at(-1)).toEqual(entry(2));
    expect(JSON.parse(storage.getItem(kHistoryKey) ?? "[]")).toHaveLength(50);
  });

  it("a stored value that is not a list loads as empty", () => {
    const storage = new MemoryStorage();
    storage.setItem(kHistoryKey, JSON.stringify({ entries: [entry(1)] }));
    expect(new ExportHistory(storage).entries).toEqual([]);
  });

  it("storage faults are silent on load and on save; the entry stays for this run", () => {
    const history = new ExportHistory(new BrokenStorage());
    expect(history.entries).toEqual([]);
    expect(() => history.add(entry(1))).not.toThrow();
    expect(history.entries).toEqual([entry(1)]);
  });

  it("tells listeners after each addition", () => {
    const history = new ExportHistory(null);
    let calls = 0;
    const stop = history.onChange(() => (calls += 1));
    history.add(entry(1));
    stop();
    history.add(entry(2));
    expect(calls).toBe(1);
  });
});
