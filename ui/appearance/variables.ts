// What the settings mean for the page: the root attributes, the style variables and the texts
// the panel shows about the current choice.

import { skinById } from "./skins";
import { kModes, labelOf, type AppearanceSettings, type Width } from "./settings";

/** The page's three font families, defined once in the style sheet. */
const kFontFamilies: Readonly<Record<string, string>> = {
  mono: "var(--font-mono)",
  sans: "var(--font-sans)",
  serif: "var(--font-serif)",
};

/** How much of the sample's width each reading width fills. */
const kSampleWidths: Readonly<Record<Width, string>> = { "680": "66%", "800": "82%", "1040": "100%" };

const kWidthNames: Readonly<Record<Width, string>> = { "680": "Narrow", "800": "Standard", "1040": "Wide" };

function fontFamily(choice: string, fallback: "mono" | "serif"): string {
  return kFontFamilies[choice] ?? kFontFamilies[fallback]!;
}

/** The style variables the style sheet, the editor and the preview read. */
export function appearanceVariables(settings: AppearanceSettings): Record<string, string> {
  const size = Number(settings.size);
  const writerFont = fontFamily(settings.writerFont, "mono");
  const readerFont = fontFamily(settings.readerFont, "serif");
  const writerSize = `${size}px`;
  // Rendered text reads better a little larger than the source it comes from.
  const readerSize = `${size + 3}px`;
  return {
    "--writer-font-size": writerSize,
    "--reader-font-size": readerSize,
    "--writer-font": writerFont,
    "--reader-font": readerFont,
    "--reader-width": `${settings.width}px`,
    "--writer-line-height": settings.spacing,
    "--appearance-preview-writing-size": writerSize,
    "--appearance-preview-writing-font": writerFont,
    "--appearance-preview-reading-size": readerSize,
    "--appearance-preview-reading-font": readerFont,
    "--appearance-preview-line-height": settings.spacing,
    "--appearance-preview-width": kSampleWidths[settings.width],
  };
}

/** Whether the dark values of the palette are in use. */
export function usesDark(settings: AppearanceSettings, systemPrefersDark: boolean): boolean {
  return settings.mode === "dark" || (settings.mode === "system" && systemPrefersDark);
}

/** The reading-width gauge's text, for example "Reading width · Narrow". */
export function gaugeText(settings: AppearanceSettings): string {
  return `Reading width · ${kWidthNames[settings.width]}`;
}

/** The status line's visible text, for example "Preview: Paper · Light". */
export function statusText(settings: AppearanceSettings): string {
  return `Preview: ${skinById(settings.skin).name} · ${labelOf(kModes, settings.mode)}`;
}

/** The status line's accessible label. */
export function statusLabel(settings: AppearanceSettings): string {
  return (
    `${skinById(settings.skin).name} ${labelOf(kModes, settings.mode)}` +
    " appearance applied. Your document and exports are unchanged."
  );
}
