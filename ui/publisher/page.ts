// The page update: which buttons work, the ready hint and the preflight list. Pure apart
// from writing those elements.

import { element } from "./elements";
import type { Check } from "./preflight";

/** Buttons that work without the desktop host (they only fill the form). */
const kWithoutHost = new Set(["publish-use-writer", "publish-demo", "publish-paste"]);
/** Buttons that stay usable while an action runs. */
const kWhileBusy = new Set(["publish-stop", "publish-confirm-cancel", "publish-confirm-send"]);

/** The items still missing before queueing, in the hint's order. */
export function missingItems(title: string, markdown: string, anyDestination: boolean): string[] {
  const missing: string[] = [];
  if (title.trim() === "") {
    missing.push("a title");
  }
  if (markdown.trim() === "") {
    missing.push("Markdown content");
  }
  if (!anyDestination) {
    missing.push("a destination");
  }
  return missing;
}

export function readyHint(missing: readonly string[], blocked: boolean): string {
  if (missing.length > 0) {
    return `Next: add ${missing.join(", ")}.`;
  }
  return blocked ? "Resolve the publishing checks below before queueing." : "Ready to queue for the selected destinations.";
}

export interface PageView {
  root: HTMLElement;
  queue: HTMLButtonElement;
  hint: HTMLElement;
  preflightList: HTMLUListElement;
}

export interface PageState {
  busy: boolean;
  desktop: boolean;
  missing: string[];
  checks: Check[];
}

export function updatePage(view: PageView, state: PageState): void {
  for (const found of view.root.querySelectorAll("button")) {
    let disabled = false;
    if (state.busy && !kWhileBusy.has(found.id)) {
      disabled = true;
    }
    if (!state.desktop && !kWithoutHost.has(found.id)) {
      disabled = true;
    }
    // Rewriting an unchanged state still restyles the button: a full history has hundreds.
    if (found.disabled !== disabled) {
      found.disabled = disabled;
    }
  }
  const blocked = state.checks.some((check) => check.blocking);
  view.queue.disabled = state.busy || !state.desktop || state.missing.length > 0 || blocked;
  if (state.busy) {
    view.queue.setAttribute("aria-busy", "true");
  } else {
    view.queue.removeAttribute("aria-busy");
  }
  view.hint.textContent = readyHint(state.missing, blocked);
  view.preflightList.replaceChildren(
    ...state.checks.map((check) => element("li", { "data-blocking": String(check.blocking) }, [check.message])),
  );
}
