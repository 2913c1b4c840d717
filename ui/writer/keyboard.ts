// The Writer's keyboard shortcuts and their visible hints.

import { anyDialogOpen } from "../lib/dom";
import { ariaShortcut, isMacPlatform, matchShortcut, shortcutHint, type ShortcutAction } from "../lib/shortcuts";

export function platformIsMac(): boolean {
  return isMacPlatform(navigator.platform);
}

/** Fills every shortcut hint and the buttons' accessible shortcuts. */
export function labelShortcuts(root: ParentNode): void {
  const mac = platformIsMac();
  for (const hint of root.querySelectorAll<HTMLElement>(".shortcut-hint")) {
    const key = hint.dataset["key"] ?? "";
    const shift = hint.dataset["shift"] === "true";
    hint.textContent = shift ? `${mac ? "⌘" : "Ctrl"} Shift ${key.toUpperCase()}` : shortcutHint(mac, key);
    const button = hint.closest("button");
    if (button !== null) {
      const base = ariaShortcut(mac, key);
      button.setAttribute("aria-keyshortcuts", shift ? base.replace("+", "+Shift+") : base);
    }
  }
}

/** The Writer's answers to key presses. */
export interface KeyboardActions {
  inWriter(): boolean;
  composing(): boolean;
  leaveFocusMode(): void;
  run(action: ShortcutAction): void;
}

/** Handles the shortcuts before the editor sees the keys. */
export function installShortcuts(actions: KeyboardActions): void {
  const mac = platformIsMac();
  window.addEventListener(
    "keydown",
    (event) => {
      if (!actions.inWriter() || event.isComposing || actions.composing()) {
        return;
      }
      const action = matchShortcut(event, mac);
      if (anyDialogOpen()) {
        // The dialog keeps Escape for itself; a shortcut's default must still not reach the page.
        if (action !== null) {
          event.preventDefault();
        }
        return;
      }
      if (event.key === "Escape") {
        actions.leaveFocusMode();
        return;
      }
      if (action === null) {
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      actions.run(action);
    },
    { capture: true },
  );
}
