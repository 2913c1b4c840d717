// Puts the settings onto the page root: the attributes the style sheet's palettes select on and
// the style variables of the editor, the preview and the panel's sample.

import { appearanceVariables, usesDark } from "./variables";
import type { AppearanceSettings } from "./settings";

/** The part of the page root that appearance writes to (the document element in the page). */
export interface StyledRoot {
  dataset: DOMStringMap;
  style: { setProperty(name: string, value: string): void };
}

/**
 * Sets `data-appearance-mode`, `data-appearance-skin`, `data-appearance-scheme` (the palette
 * actually in use, "light" or "dark") and every appearance style variable.
 */
export function applyToRoot(root: StyledRoot, settings: AppearanceSettings, systemPrefersDark: boolean): void {
  root.dataset["appearanceMode"] = settings.mode;
  root.dataset["appearanceSkin"] = settings.skin;
  root.dataset["appearanceScheme"] = usesDark(settings, systemPrefersDark) ? "dark" : "light";
  for (const [name, value] of Object.entries(appearanceVariables(settings))) {
    root.style.setProperty(name, value);
  }
}
