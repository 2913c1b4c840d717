// Typed look-ups of the page's own elements.

/** The element with this id, checked to be of the expected kind. */
export function byId<T extends HTMLElement>(id: string, kind: new () => T): T {
  const found = document.getElementById(id);
  if (!(found instanceof kind)) {
    throw new Error(`The page is missing its ${id} element.`);
  }
  return found;
}

/** True while any modal or non-modal dialog of the page is open. */
export function anyDialogOpen(): boolean {
  return document.querySelector("dialog[open]") !== null;
}

/** Replaces the options of `select` with one option per choice, in order. */
export function fillOptions(select: HTMLSelectElement, choices: readonly { value: string; label: string }[]): void {
  select.replaceChildren(
    ...choices.map((choice) => {
      const option = document.createElement("option");
      option.value = choice.value;
      option.textContent = choice.label;
      return option;
    }),
  );
}
