// Keyboard shortcut names, hints and matching, with macOS using Command instead of Control.

export type ShortcutAction = "save" | "save-as" | "open" | "new" | "find";

/** macOS is recognised by its platform name. */
export function isMacPlatform(platform: string): boolean {
  return platform.toLowerCase().includes("mac");
}

/** The visible hint, for example "Ctrl O" or "⌘ O". */
export function shortcutHint(mac: boolean, key: string): string {
  return `${mac ? "⌘" : "Ctrl"} ${key.toUpperCase()}`;
}

/** The accessible shortcut attribute, for example "Control+o". */
export function ariaShortcut(mac: boolean, key: string): string {
  return `${mac ? "Meta" : "Control"}+${key.toLowerCase()}`;
}

/** The parts of a key event the matcher reads. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The Writer action a key press asks for, or null. */
export function matchShortcut(press: KeyPress, mac: boolean): ShortcutAction | null {
  const modifier = mac ? press.metaKey : press.ctrlKey;
  if (!modifier || press.altKey) {
    return null;
  }
  switch (press.key.toLowerCase()) {
    case "s":
      return press.shiftKey ? "save-as" : "save";
    case "o":
      return press.shiftKey ? null : "open";
    case "n":
      return press.shiftKey ? null : "new";
    case "f":
      return press.shiftKey ? null : "find";
    default:
      return null;
  }
}
