// The words and limits of the Writer's import, and how a progress sentence fills the bar.

/** Shown (as an error) when the import is asked for outside the desktop app. */
export const kImportNeedsDesktop = "Import documents from the desktop app.";
/** The status line while an import runs. */
export const kImportingStatus = "Importing document…";
/** The progress text before the host's first sentence arrives. */
export const kConvertingText = "Converting document…";
/** A whole Writer import, from the start of the conversion to its answer. */
export const kImportTimeLimitMs = 180_000;

const kTrailingPercent = /(\d{1,3})\s*%\s*$/;

/**
 * How far the bar is filled for a progress sentence: a trailing percentage ("Recognizing text ·
 * 42%") as a fraction between 0 and 1; null (an indeterminate bar) for any other sentence.
 */
export function progressFraction(text: string): number | null {
  const match = kTrailingPercent.exec(text);
  if (match === null) {
    return null;
  }
  const percent = Number(match[1]);
  return percent <= 100 ? percent / 100 : null;
}
