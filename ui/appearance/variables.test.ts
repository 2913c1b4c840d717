import { describe, expect, it } from "vitest";
import { applyToRoot } from "./apply";
import { Appearance, type DarkPreference } from "./index";
import { defaultSettings, kAppearanceStorageKey, type AppearanceSettings } from "./settings";
import { appearanceVariables, gaugeText, statusLabel, statusText, usesDark } from "./variables";

const settings = (changes: Partial<AppearanceSettings> = {}): AppearanceSettings => ({ ...defaultSettings(), ...changes });

describe("appearanceVariables", () => {
  it("sets every variable for the first start's choices", () => {
    expect(appearanceVariables(settings())).toEqual({
      "--writer-font-size": "15px",
      "--reader-font-size": "18px",
      "--writer-font": "var(--font-mono)",
      "--reader-font": "var(--font-serif)",
      "--reader-width": "680px",
      "--writer-line-height": "1.8",
      "--appearance-preview-writing-size": "15px",
      "--appearance-preview-writing-font": "var(--font-mono)",
      "--appearance-preview-reading-size": "18px",
      "--appearance-preview-reading-font": "var(--font-serif)",
      "--appearance-preview-line-height": "1.8",
      "--appearance-preview-width": "66%",
    });
  });

  it.each([
    { size: "15", reader: "18px" },
    { size: "17", reader: "20px" },
    { size: "19", reader: "22px" },
    { size: "21", reader: "24px" },
    { size: "24", reader: "27px" },
    { size: "28", reader: "31px" },
  ] as const)("sets reading text three pixels above writing size $size", ({ size, reader }) => {
    const variables = appearanceVariables(settings({ size }));
    expect(variables["--writer-font-size"]).toBe(`${size}px`);
    expect(variables["--reader-font-size"]).toBe(reader);
    expect(variables["--appearance-preview-reading-size"]).toBe(reader);
  });

  it.each([
    { width: "680", sample: "66%", gauge: "Reading width · Narrow" },
    { width: "800", sample: "82%", gauge: "Reading width · Standard" },
    { width: "1040", sample: "100%", gauge: "Reading width · Wide" },
  ] as const)("maps reading width $width to the sample and gauge", ({ width, sample, gauge }) => {
    const chosen = settings({ width });
    expect(appearanceVariables(chosen)["--reader-width"]).toBe(`${width}px`);
    expect(appearanceVariables(chosen)["--appearance-preview-width"]).toBe(sample);
    expect(gaugeText(chosen)).toBe(gauge);
  });

  it("uses each chosen font family and spacing", () => {
    const variables = appearanceVariables(settings({ writerFont: "serif", readerFont: "sans", spacing: "2" }));
    expect(variables["--writer-font"]).toBe("var(--font-serif)");
    expect(variables["--reader-font"]).toBe("var(--font-sans)");
    expect(variables["--writer-line-height"]).toBe("2");
    expect(variables["--appearance-preview-line-height"]).toBe("2");
  });

  it("falls back to mono writing and serif reading for a font it does not know", () => {
    const unknown = { ...settings(), writerFont: "cursive", readerFont: "fantasy" } as unknown as AppearanceSettings;
    expect(appearanceVariables(unknown)["--writer-font"]).toBe("var(--font-mono)");
    expect(appearanceVariables(unknown)["--reader-font"]).toBe("var(--font-serif)");
  });
});

describe("texts", () => {
  it.each([
    { mode: "light", skin: "paper", text: "Preview: Paper · Light", label: "Paper Light" },
    { mode: "dark", skin: "ember", text: "Preview: Ember · Dark", label: "Ember Dark" },
    { mode: "system", skin: "harbor", text: "Preview: Harbor · System", label: "Harbor System" },
  ] as const)("describes $skin in $mode", ({ mode, skin, text, label }) => {
    expect(statusText(settings({ mode, skin }))).toBe(text);
    expect(statusLabel(settings({ mode, skin }))).toBe(
      `${label} appearance applied. Your document and exports are unchanged.`,
    );
  });
});

describe("colour mode", () => {
  it.each([
    { mode: "light", system: true, dark: false },
    { mode: "light", system: false, dark: false },
    { mode: "dark", system: false, dark: true },
    { mode: "system", system: true, dark: true },
    { mode: "system", system: false, dark: false },
  ] as const)("$mode with a system dark preference $system uses dark: $dark", ({ mode, system, dark }) => {
    expect(usesDark(settings({ mode }), system)).toBe(dark);
  });
});

class FakeRoot {
  dataset: Record<string, string> = {};
  variables = new Map<string, string>();
  style = { setProperty: (name: string, value: string) => void this.variables.set(name, value) };
}

class FakeDarkPreference implements DarkPreference {
  matches = false;
  private m_listeners: (() => void)[] = [];
  addEventListener(_type: "change", listener: () => void): void {
    this.m_listeners.push(listener);
  }
  switchTo(dark: boolean): void {
    this.matches = dark;
    this.m_listeners.forEach((listener) => listener());
  }
}

class MemoryStorage {
  values = new Map<string, string>();
  writes = 0;
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.writes += 1;
    this.values.set(key, value);
  }
}

describe("applyToRoot", () => {
  it("sets the root attributes and variables", () => {
    const root = new FakeRoot();
    applyToRoot(root, settings({ mode: "system", skin: "grove", size: "28" }), true);
    expect(root.dataset).toEqual({ appearanceMode: "system", appearanceSkin: "grove", appearanceScheme: "dark" });
    expect(root.variables.get("--reader-font-size")).toBe("31px");
  });
});

describe("Appearance", () => {
  it("applies and stores the stored settings at start, with bad keys reset", () => {
    const storage = new MemoryStorage();
    storage.values.set(kAppearanceStorageKey, JSON.stringify({ mode: "night", size: "16", skin: "ember" }));
    const root = new FakeRoot();
    const appearance = new Appearance({ root, storage, darkPreference: new FakeDarkPreference() });
    expect(appearance.settings).toEqual(settings({ skin: "ember" }));
    expect(root.dataset["appearanceMode"]).toBe("light");
    expect(root.variables.get("--writer-font-size")).toBe("15px");
    expect(JSON.parse(storage.values.get(kAppearanceStorageKey)!)).toEqual(settings({ skin: "ember" }));
  });

  it("stores each valid choice and ignores values a key does not allow", () => {
    const storage = new MemoryStorage();
    const root = new FakeRoot();
    const appearance = new Appearance({ root, storage, darkPreference: null });
    appearance.choose("mode", "dark");
    appearance.choose("width", "900");
    appearance.choose("size", "21");
    expect(appearance.settings).toEqual(settings({ mode: "dark", size: "21" }));
    expect(root.dataset["appearanceScheme"]).toBe("dark");
    expect(JSON.parse(storage.values.get(kAppearanceStorageKey)!)).toEqual(settings({ mode: "dark", size: "21" }));
  });

  it("follows the system preference live in System mode without touching the settings", () => {
    const storage = new MemoryStorage();
    const root = new FakeRoot();
    const preference = new FakeDarkPreference();
    preference.matches = true;
    const appearance = new Appearance({ root, storage, darkPreference: preference });
    appearance.choose("mode", "system");
    expect(root.dataset["appearanceScheme"]).toBe("dark");
    const writes = storage.writes;
    preference.switchTo(false);
    expect(root.dataset["appearanceScheme"]).toBe("light");
    expect(root.dataset["appearanceMode"]).toBe("system");
    expect(storage.writes).toBe(writes);
    expect(appearance.settings.mode).toBe("system");
  });

  it("keeps the light palette in Light mode whatever the system prefers", () => {
    const root = new FakeRoot();
    const preference = new FakeDarkPreference();
    new Appearance({ root, storage: null, darkPreference: preference });
    preference.switchTo(true);
    expect(root.dataset["appearanceScheme"]).toBe("light");
  });
});
