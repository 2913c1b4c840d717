import { describe, expect, it } from "vitest";
import { defaultSettings, kAppearanceStorageKey, loadSettings, parseSettings, storeSettings } from "./settings";

const kDefaults = {
  mode: "light",
  skin: "paper",
  size: "15",
  writerFont: "mono",
  readerFont: "serif",
  width: "680",
  spacing: "1.8",
};

describe("parseSettings", () => {
  it("gives the first start's choices when nothing is stored", () => {
    expect(parseSettings(null)).toEqual(kDefaults);
    expect(defaultSettings()).toEqual(kDefaults);
  });

  it.each([
    { name: "not JSON", text: "{mode: dark" },
    { name: "a JSON string", text: '"dark"' },
    { name: "a JSON number", text: "17" },
    { name: "JSON null", text: "null" },
    { name: "a JSON array", text: '["dark", "ember"]' },
    { name: "an empty text", text: "" },
  ])("reads $name as empty", ({ text }) => {
    expect(parseSettings(text)).toEqual(kDefaults);
  });

  it("keeps every valid stored value", () => {
    const stored = {
      mode: "system",
      skin: "harbor",
      size: "28",
      writerFont: "serif",
      readerFont: "mono",
      width: "1040",
      spacing: "2",
    };
    expect(parseSettings(JSON.stringify(stored))).toEqual(stored);
  });

  it.each([
    { key: "size", bad: "16" },
    { key: "size", bad: 17 },
    { key: "mode", bad: "sepia" },
    { key: "mode", bad: "Dark" },
    { key: "skin", bad: "midnight" },
    { key: "writerFont", bad: "cursive" },
    { key: "readerFont", bad: null },
    { key: "width", bad: "680px" },
    { key: "spacing", bad: 1.8 },
    { key: "spacing", bad: "2.0" },
  ])("falls back to the default for $key = $bad and keeps the other keys", ({ key, bad }) => {
    const stored: Record<string, unknown> = { mode: "dark", skin: "ember", size: "21", spacing: "1.6" };
    stored[key] = bad;
    const expected: Record<string, unknown> = { ...kDefaults, mode: "dark", skin: "ember", size: "21", spacing: "1.6" };
    expected[key] = kDefaults[key as keyof typeof kDefaults];
    expect(parseSettings(JSON.stringify(stored))).toEqual(expected);
  });

  it("ignores unknown keys and inherited names", () => {
    expect(parseSettings('{"theme":"dark","__proto__":{"mode":"dark"},"size":"19"}')).toEqual({ ...kDefaults, size: "19" });
  });
});

describe("stored settings", () => {
  class MemoryStorage {
    values = new Map<string, string>();
    failWrites = false;
    getItem(key: string): string | null {
      return this.values.get(key) ?? null;
    }
    setItem(key: string, value: string): void {
      if (this.failWrites) {
        throw new Error("QuotaExceededError");
      }
      this.values.set(key, value);
    }
  }

  it("round-trips through the storage key as strings", () => {
    const storage = new MemoryStorage();
    storeSettings(storage, { ...defaultSettings(), mode: "dark", size: "24" });
    expect(JSON.parse(storage.values.get(kAppearanceStorageKey)!)).toEqual({ ...kDefaults, mode: "dark", size: "24" });
    expect(loadSettings(storage)).toEqual({ ...kDefaults, mode: "dark", size: "24" });
  });

  it("ignores a storage that refuses writes or reads", () => {
    const storage = new MemoryStorage();
    storage.failWrites = true;
    expect(() => storeSettings(storage, defaultSettings())).not.toThrow();
    const broken = {
      getItem: (): string | null => {
        throw new Error("SecurityError");
      },
      setItem: () => undefined,
    };
    expect(loadSettings(broken)).toEqual(kDefaults);
    expect(loadSettings(null)).toEqual(kDefaults);
  });
});
