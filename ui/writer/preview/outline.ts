// The side bar's outline: one button per heading, rebuilt only when the headings change.

import type { Heading } from "./answer";
import { outlinePadding } from "./rules";

export class Outline {
  private m_applied = "[]";

  /** Clicking an entry calls back with the heading's 1-based line. */
  constructor(
    private readonly m_root: HTMLElement,
    private readonly m_onSelect: (line: number) => void,
  ) {}

  /** Shows the headings unless they equal the ones shown (compared as JSON text); true when rebuilt. */
  show(headings: readonly Heading[]): boolean {
    const json = JSON.stringify(headings);
    if (json === this.m_applied) {
      return false;
    }
    this.m_applied = json;
    const buttons = headings.map((heading) => this.entry(heading));
    this.m_root.replaceChildren(...buttons);
    return true;
  }

  clear(): void {
    this.m_applied = "[]";
    this.m_root.replaceChildren();
  }

  private entry(heading: Heading): HTMLButtonElement {
    const button = this.m_root.ownerDocument.createElement("button");
    button.type = "button";
    button.className = "outline-entry";
    button.textContent = heading.text;
    button.dataset["line"] = String(heading.line);
    button.style.paddingLeft = `${outlinePadding(heading.level)}px`;
    button.addEventListener("click", () => this.m_onSelect(heading.line));
    return button;
  }
}
