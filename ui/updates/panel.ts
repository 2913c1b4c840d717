// The side bar's "Application updates" section: its elements and how each state shows.

import { kTexts } from "./texts";
import { kRunningVersion } from "./versions";

function make<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  properties: Partial<Record<"id" | "className" | "textContent" | "type", string>> = {},
  children: Node[] = [],
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  Object.assign(element, properties);
  element.append(...children);
  return element;
}

/** The section's elements, built once and placed after the workspace buttons. */
export class UpdatePanel {
  readonly section: HTMLElement;
  readonly checkButton: HTMLButtonElement;
  readonly statistics: HTMLInputElement;
  readonly notice: HTMLElement;
  readonly status: HTMLParagraphElement;
  readonly notesBox: HTMLDetailsElement;
  readonly notes: HTMLDivElement;
  readonly progress: HTMLProgressElement;
  readonly action: HTMLButtonElement;
  readonly later: HTMLButtonElement;

  constructor() {
    this.checkButton = make("button", { id: "update-check", type: "button", textContent: kTexts.check });
    this.statistics = make("input", { id: "update-statistics", type: "checkbox" });
    const statisticsLabel = make("label", { className: "update-statistics" }, [
      this.statistics,
      document.createTextNode(` ${kTexts.statistics}`),
    ]);
    this.status = make("p", { id: "update-status", className: "update-status" });
    this.status.setAttribute("role", "status");
    this.notes = make("div", { id: "update-notes", className: "update-notes" });
    this.notesBox = make("details", { className: "update-whats-new" }, [
      make("summary", { textContent: kTexts.whatIsNew }),
      this.notes,
    ]);
    this.progress = make("progress", { id: "update-progress" });
    this.action = make("button", { id: "update-action", type: "button", className: "primary" });
    this.later = make("button", { id: "update-later", type: "button", textContent: kTexts.later });
    this.notice = make("div", { id: "update-notice", className: "update-notice" }, [
      this.status,
      this.notesBox,
      this.progress,
      make("div", { className: "update-actions" }, [this.action, this.later]),
    ]);
    const disclosure = make("details", { id: "update-disclosure" }, [
      make("summary", { textContent: kTexts.section }),
      make("p", { id: "update-version", className: "update-version", textContent: `Quorvello ${kRunningVersion}` }),
      this.checkButton,
      statisticsLabel,
      make("p", { className: "update-note", textContent: kTexts.statisticsNote }),
    ]);
    this.section = make("section", { className: "update-settings" }, [disclosure, this.notice]);
    this.section.setAttribute("aria-label", kTexts.section);
    this.notice.hidden = true;
    this.notesBox.hidden = true;
    this.progress.hidden = true;
  }

  /** Places the section after the side bar's workspace buttons (or at the end of the page). */
  mount(): void {
    const workspaces = document.querySelector(".sidebar .workspaces");
    if (workspaces !== null) {
      workspaces.after(this.section);
    } else {
      document.body.append(this.section);
    }
  }

  /** Shows the notice with `text`; the action button shows `action` or is hidden for null. */
  show(text: string, action: string | null, later = false): void {
    this.notice.hidden = false;
    this.status.textContent = text;
    this.action.hidden = action === null;
    this.action.textContent = action ?? "";
    this.later.hidden = !later;
  }

  hide(): void {
    this.notice.hidden = true;
  }

  /** The release notes in "What is new"; hidden when there are none. */
  setNotes(notes: string | null): void {
    this.notesBox.hidden = notes === null || notes === "";
    this.notes.textContent = notes ?? "";
  }

  /** An indeterminate bar (value null), a determinate one, or none (hidden). */
  setProgress(state: "hidden" | "indeterminate" | { value: number; max: number }, label?: string): void {
    this.progress.hidden = state === "hidden";
    if (state === "indeterminate" || state === "hidden") {
      this.progress.removeAttribute("value");
    } else {
      this.progress.max = state.max;
      this.progress.value = Math.min(state.value, state.max);
    }
    if (label === undefined) {
      this.progress.removeAttribute("aria-label");
    } else {
      this.progress.setAttribute("aria-label", label);
    }
  }
}
