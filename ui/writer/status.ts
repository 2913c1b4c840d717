// Pure texts the Writer shows about its document.

export const kUntitledName = "Untitled.md";

/** What the status line says when no action has set its own text. */
export function statusText(state: { dirty: boolean; fileBacked: boolean }): string {
  if (state.dirty) {
    return "Unsaved changes";
  }
  return state.fileBacked ? "Saved on your device" : "Unsaved draft";
}

/** The Save button's accessible label. */
export function saveLabel(dirty: boolean): string {
  return dirty ? "Save unsaved changes" : "Save document";
}

/** "Plain text" for .txt files (any case), otherwise "Markdown". */
export function kindLabel(name: string): string {
  return name.toLowerCase().endsWith(".txt") ? "Plain text" : "Markdown";
}

/** The caret position as the document bar shows it. */
export function caretText(line: number, column: number): string {
  return `Ln ${line}, Col ${column}`;
}

/** Status after the caret was put back where the user left the document. */
export function resumedText(line: number): string {
  return `Resumed at line ${line}.`;
}

/** The name without its last extension; a leading dot starts a name, not an extension. */
function stemOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The name a restored draft gets: its last extension replaced by "-recovered.md". */
export function recoveredName(name: string): string {
  return `${stemOf(name)}-recovered.md`;
}

/** The name an imported document gets: its last extension replaced by "-imported.md". */
export function importedName(name: string): string {
  return `${stemOf(name)}-imported.md`;
}
