// The "Insert and edit" bar: the formatting group, image and table buttons, and the history group.

import type { FormatName } from "./formatting";

/** A formatting button: its command, visible name and key (with Shift when `shift`). */
export interface FormatButton {
  format: FormatName;
  label: string;
  key?: string;
  shift?: boolean;
}

export const kFormatButtons: readonly FormatButton[] = [
  { format: "bold", label: "Bold", key: "b" },
  { format: "italic", label: "Italic", key: "i" },
  { format: "heading", label: "Heading" },
  { format: "list", label: "List" },
  { format: "quote", label: "Quote" },
  { format: "code", label: "Code", key: "c", shift: true },
  { format: "link", label: "Link", key: "k" },
  { format: "formula", label: "Formula" },
];

/** The editor key binding of a button, in the component's notation ("Mod-b", "Mod-Shift-c"). */
export function keyBinding(button: FormatButton): string | null {
  if (button.key === undefined) {
    return null;
  }
  return `Mod-${button.shift === true ? "Shift-" : ""}${button.key}`;
}

/** The button's title: its name and, when it has a key, the shortcut as the platform writes it. */
export function buttonTitle(button: FormatButton, mac: boolean): string {
  if (button.key === undefined) {
    return button.label;
  }
  const modifier = mac ? "⌘" : "Ctrl";
  const shift = button.shift === true ? " Shift" : "";
  return `${button.label} (${modifier}${shift} ${button.key.toUpperCase()})`;
}

/** The accessible shortcut, for example "Control+b" or "Meta+Shift+c". */
export function ariaKeys(button: FormatButton, mac: boolean): string | null {
  if (button.key === undefined) {
    return null;
  }
  return `${mac ? "Meta" : "Control"}+${button.shift === true ? "Shift+" : ""}${button.key}`;
}

/** What each button does. */
export interface ToolbarActions {
  format(format: FormatName): void;
  insertImage(): void;
  editTable(): void;
  undo(): void;
  redo(): void;
}

/** The built bar and the buttons other modules change. */
export interface Toolbar {
  bar: HTMLElement;
  imageButton: HTMLButtonElement;
  tableButton: HTMLButtonElement;
}

function button(label: string, action: () => void, id?: string): HTMLButtonElement {
  const created = document.createElement("button");
  created.type = "button";
  created.textContent = label;
  if (id !== undefined) {
    created.id = id;
  }
  // Keep the editor's selection: a toolbar click must not take focus before the command reads it.
  created.addEventListener("mousedown", (event) => event.preventDefault());
  created.addEventListener("click", action);
  return created;
}

function group(className: string, label: string, buttons: HTMLButtonElement[]): HTMLElement {
  const created = document.createElement("div");
  created.className = className;
  created.setAttribute("role", "group");
  created.setAttribute("aria-label", label);
  created.append(...buttons);
  return created;
}

/** Builds the bar and places it right after the document bar. */
export function buildToolbar(after: HTMLElement, actions: ToolbarActions, mac: boolean): Toolbar {
  const formatting = kFormatButtons.map((entry) => {
    const created = button(entry.label, () => actions.format(entry.format));
    created.dataset["format"] = entry.format;
    created.title = buttonTitle(entry, mac);
    const keys = ariaKeys(entry, mac);
    if (keys !== null) {
      created.setAttribute("aria-keyshortcuts", keys);
    }
    return created;
  });
  const imageButton = button("Insert image", () => actions.insertImage(), "writer-image");
  const tableButton = button("Edit table", () => actions.editTable(), "writer-table");
  const undoButton = button("Undo", () => actions.undo());
  const redoButton = button("Redo", () => actions.redo());
  const bar = document.createElement("div");
  bar.className = "writer-tools editing-bar";
  bar.setAttribute("role", "toolbar");
  bar.setAttribute("aria-label", "Insert and edit");
  bar.append(
    group("writer-formatting", "Format Markdown", formatting),
    imageButton,
    tableButton,
    group("writer-history", "History", [undoButton, redoButton]),
  );
  after.after(bar);
  return { bar, imageButton, tableButton };
}
