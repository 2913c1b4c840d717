// The unsaved-changes dialog: Cancel, Discard changes or Save changes.

export type UnsavedAnswer = "cancel" | "discard" | "save";

/** Shows the modal dialog and resolves with the user's answer; Escape keeps "cancel". */
export function askUnsaved(dialog: HTMLDialogElement): Promise<UnsavedAnswer> {
  return new Promise((resolve) => {
    dialog.returnValue = "cancel";
    dialog.addEventListener(
      "close",
      () => {
        const value = dialog.returnValue;
        resolve(value === "discard" || value === "save" ? value : "cancel");
      },
      { once: true },
    );
    dialog.showModal();
    dialog.querySelector<HTMLButtonElement>('button[value="cancel"]')?.focus();
  });
}
