// The appearance settings: their keys, allowed values, labels, and how they are read and stored.

export const kAppearanceStorageKey = "quorvello-appearance-v1";

/** One choice of a setting: the stored value and the label the panel shows for it. */
export interface Choice<Value extends string> {
  value: Value;
  label: string;
}

export const kModes = [
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
  { value: "system", label: "System" },
] as const satisfies readonly Choice<string>[];

export const kSkinIds = ["paper", "grove", "harbor", "ember"] as const;

export const kSizes = [
  { value: "15", label: "Standard" },
  { value: "17", label: "Comfortable" },
  { value: "19", label: "Large" },
  { value: "21", label: "Extra large" },
  { value: "24", label: "Very large" },
  { value: "28", label: "Maximum" },
] as const satisfies readonly Choice<string>[];

export const kWriterFonts = [
  { value: "mono", label: "Mono" },
  { value: "sans", label: "Sans" },
  { value: "serif", label: "Serif" },
] as const satisfies readonly Choice<string>[];

export const kReaderFonts = [
  { value: "serif", label: "Serif" },
  { value: "sans", label: "Sans" },
  { value: "mono", label: "Mono" },
] as const satisfies readonly Choice<string>[];

export const kWidths = [
  { value: "680", label: "Narrow · 680 px" },
  { value: "800", label: "Standard · 800 px" },
  { value: "1040", label: "Wide · 1,040 px" },
] as const satisfies readonly Choice<string>[];

export const kSpacings = [
  { value: "1.8", label: "Standard" },
  { value: "1.6", label: "Compact" },
  { value: "2", label: "Relaxed" },
] as const satisfies readonly Choice<string>[];

export type Mode = (typeof kModes)[number]["value"];
export type SkinId = (typeof kSkinIds)[number];
export type Size = (typeof kSizes)[number]["value"];
export type FontChoice = (typeof kWriterFonts)[number]["value"];
export type Width = (typeof kWidths)[number]["value"];
export type Spacing = (typeof kSpacings)[number]["value"];

export interface AppearanceSettings {
  mode: Mode;
  skin: SkinId;
  size: Size;
  writerFont: FontChoice;
  readerFont: FontChoice;
  width: Width;
  spacing: Spacing;
}

/** Every key with its allowed values; the first value is the default. */
const kAllowed: { readonly [Key in keyof AppearanceSettings]: readonly AppearanceSettings[Key][] } = {
  mode: kModes.map((choice) => choice.value),
  skin: kSkinIds,
  size: kSizes.map((choice) => choice.value),
  writerFont: kWriterFonts.map((choice) => choice.value),
  readerFont: kReaderFonts.map((choice) => choice.value),
  width: kWidths.map((choice) => choice.value),
  spacing: kSpacings.map((choice) => choice.value),
};

export const kSettingKeys = Object.keys(kAllowed) as (keyof AppearanceSettings)[];

/** A fresh copy of the settings of a first start. */
export function defaultSettings(): AppearanceSettings {
  return {
    mode: kAllowed.mode[0]!,
    skin: kAllowed.skin[0]!,
    size: kAllowed.size[0]!,
    writerFont: kAllowed.writerFont[0]!,
    readerFont: kAllowed.readerFont[0]!,
    width: kAllowed.width[0]!,
    spacing: kAllowed.spacing[0]!,
  };
}

/** True when the value is one of the key's allowed values. */
export function isAllowed<Key extends keyof AppearanceSettings>(
  key: Key,
  value: unknown,
): value is AppearanceSettings[Key] {
  return (kAllowed[key] as readonly unknown[]).includes(value);
}

function pick<Key extends keyof AppearanceSettings>(
  stored: Record<string, unknown>,
  key: Key,
  fallback: AppearanceSettings[Key],
): AppearanceSettings[Key] {
  const value = Object.hasOwn(stored, key) ? stored[key] : undefined;
  return isAllowed(key, value) ? value : fallback;
}

/**
 * The settings held by a stored JSON text. Each key is checked on its own: a value that is not
 * exactly one of the key's strings gives that key's default; text that is not a JSON object
 * (or no text at all) gives every default.
 */
export function parseSettings(text: string | null): AppearanceSettings {
  const settings = defaultSettings();
  if (text === null) {
    return settings;
  }
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return settings;
  }
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) {
    return settings;
  }
  const record = stored as Record<string, unknown>;
  return {
    mode: pick(record, "mode", settings.mode),
    skin: pick(record, "skin", settings.skin),
    size: pick(record, "size", settings.size),
    writerFont: pick(record, "writerFont", settings.writerFont),
    readerFont: pick(record, "readerFont", settings.readerFont),
    width: pick(record, "width", settings.width),
    spacing: pick(record, "spacing", settings.spacing),
  };
}

/** The part of local storage the settings use; the page passes `localStorage`. */
export interface SettingsStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** Reads the stored settings; an unreadable storage counts as empty. */
export function loadSettings(storage: SettingsStorage | null): AppearanceSettings {
  try {
    return parseSettings(storage?.getItem(kAppearanceStorageKey) ?? null);
  } catch {
    return defaultSettings();
  }
}

/** Stores the settings; a storage failure (full, disabled) is ignored, the page keeps them. */
export function storeSettings(storage: SettingsStorage | null, settings: AppearanceSettings): void {
  try {
    storage?.setItem(kAppearanceStorageKey, JSON.stringify(settings));
  } catch {
    // The choice still applies for this run.
  }
}

/** The label of a stored value among its choices. */
export function labelOf<Value extends string>(choices: readonly Choice<Value>[], value: Value): string {
  return choices.find((choice) => choice.value === value)?.label ?? value;
}
