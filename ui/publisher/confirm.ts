// The confirmation dialog before content or a status request leaves the machine.

import { byId } from "../lib/dom";
import { element } from "./elements";
import type { Check } from "./preflight";

export interface ConfirmText {
  title: string;
  description: string;
  send: string;
  summary: string;
  /** The preflight list shown below the summary; null shows none. */
  checks: Check[] | null;
}

/** Opens the modal dialog; resolves true for the send button, false for Cancel or Escape. */
export function confirmRemote(text: ConfirmText): Promise<boolean> {
  const dialog = byId("publish-confirm", HTMLDialogElement);
  const send = byId("publish-confirm-send", HTMLButtonElement);
  const cancel = byId("publish-confirm-cancel", HTMLButtonElement);
  const summary = byId("publish-confirm-summary", HTMLElement);
  byId("publish-confirm-title", HTMLElement).textContent = text.title;
  byId("publish-confirm-description", HTMLElement).textContent = text.description;
  send.textContent = text.send;
  summary.textContent = text.summary;
  let list = document.getElementById("publish-confirm-checks");
  if (list === null && text.checks !== null) {
    list = element("ul", { id: "publish-confirm-checks", class: "publish-checks" });
    summary.after(list);
  }
  if (list !== null) {
    list.replaceChildren(
      ...(text.checks ?? []).map((check) =>
        element("li", { "data-blocking": String(check.blocking) }, [check.message]),
      ),
    );
    list.hidden = text.checks === null;
  }
  return new Promise((resolve) => {
    const finish = (answer: boolean): void => {
      send.removeEventListener("click", onSend);
      cancel.removeEventListener("click", onCancel);
      dialog.removeEventListener("cancel", onEscape);
      if (dialog.open) {
        dialog.close();
      }
      resolve(answer);
    };
    const onSend = (): void => finish(true);
    const onCancel = (): void => finish(false);
    const onEscape = (event: Event): void => {
      event.preventDefault();
      finish(false);
    };
    send.addEventListener("click", onSend);
    cancel.addEventListener("click", onCancel);
    dialog.addEventListener("cancel", onEscape);
    dialog.showModal();
    cancel.focus();
  });
}
