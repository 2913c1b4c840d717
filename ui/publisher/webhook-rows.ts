// The Webhook card's endpoint rows: one URL and one signing secret each, 1 to 20 rows.

import { button, element, labelled } from "./elements";

export const kMaxWebhookRows = 20;
const kPlaceholder = "https://receiver.example.org/quorvello";

export interface WebhookRow {
  endpoint: string;
  secret: string;
}

export class WebhookRows {
  readonly container: HTMLDivElement;
  readonly addButton: HTMLButtonElement;

  constructor(private readonly m_changed: () => void) {
    this.container = element("div", { id: "publish-webhook-endpoints", class: "publish-webhook-endpoints" });
    this.addButton = button("Add another Webhook", { class: "publish-webhook-add" });
    this.addButton.addEventListener("click", () => this.add());
    this.add();
  }

  rows(): WebhookRow[] {
    return Array.from(this.container.querySelectorAll<HTMLElement>(".webhook-endpoint-row"), (row) => ({
      endpoint: row.querySelector<HTMLInputElement>(".publish-webhook-endpoint")?.value ?? "",
      secret: row.querySelector<HTMLInputElement>(".publish-webhook-secret")?.value ?? "",
    }));
  }

  /** The URL inputs (the card's settings; secrets are not counted). */
  endpointInputs(): HTMLInputElement[] {
    return Array.from(this.container.querySelectorAll<HTMLInputElement>(".publish-webhook-endpoint"));
  }

  add(): void {
    if (this.container.children.length >= kMaxWebhookRows) {
      return;
    }
    const endpoint = element("input", {
      type: "url",
      class: "publish-webhook-endpoint",
      placeholder: kPlaceholder,
      autocomplete: "off",
      spellcheck: "false",
    });
    const secret = element("input", {
      type: "password",
      class: "publish-webhook-secret",
      autocomplete: "off",
      spellcheck: "false",
    });
    const remove = button("Remove", { class: "publish-webhook-remove" });
    const row = element("div", { class: "webhook-endpoint-row" }, [
      labelled("Endpoint URL", endpoint, { "data-field": "endpoint" }),
      labelled("Signing secret - this session only", secret, { "data-field": "secret" }),
      remove,
    ]);
    remove.addEventListener("click", () => this.remove(row));
    this.container.append(row);
    this.renumber();
    this.m_changed();
  }

  private remove(row: HTMLElement): void {
    if (this.container.children.length <= 1) {
      return;
    }
    row.remove();
    this.renumber();
    this.m_changed();
  }

  // The first row's inputs carry the card's field ids, whichever row is first now.
  private renumber(): void {
    this.container.querySelectorAll(".webhook-endpoint-row").forEach((row, index) => {
      const endpoint = row.querySelector<HTMLInputElement>(".publish-webhook-endpoint");
      const secret = row.querySelector<HTMLInputElement>(".publish-webhook-secret");
      if (endpoint !== null && secret !== null) {
        if (index === 0) {
          endpoint.id = "publish-webhook-site";
          secret.id = "publish-webhook-secret";
        } else {
          endpoint.removeAttribute("id");
          secret.removeAttribute("id");
        }
      }
    });
  }
}
