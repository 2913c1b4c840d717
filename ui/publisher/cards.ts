// The destination groups and cards: selection, mode, settings, checklist and assisted panel,
// and the targets and session credentials read from them.

import { AssistedPanel, type PanelContext } from "./assisted";
import { element, labelled } from "./elements";
import {
  kChecklistNote,
  kChecklists,
  kDisplayNames,
  kGroups,
  kPlatforms,
  kSettingsFields,
  modesOf,
  type DestinationGroup,
  type Mode,
  type Platform,
} from "./names";
import type { TargetSpec } from "./preflight";
import type { Credentials } from "./requests";
import { WebhookRows } from "./webhook-rows";

export class DestinationCard {
  readonly root: HTMLFieldSetElement;
  readonly checkbox: HTMLInputElement;
  readonly modeSelect: HTMLSelectElement;
  readonly webhookRows: WebhookRows | null = null;
  readonly assisted: AssistedPanel | null = null;
  private readonly m_state: HTMLParagraphElement;
  private readonly m_settings: HTMLDivElement | null = null;
  private readonly m_checklist: HTMLDetailsElement | null = null;
  private readonly m_fields = new Map<string, HTMLInputElement>();

  constructor(
    readonly platform: Platform,
    panelContext: (card: DestinationCard) => PanelContext,
    changed: () => void,
  ) {
    const name = kDisplayNames[platform];
    this.checkbox = element("input", { type: "checkbox", id: `publish-${platform}` });
    this.m_state = element("p", { id: `publish-${platform}-state`, class: "publish-card-state" });
    this.modeSelect = element("select", { id: `publish-${platform}-mode`, "aria-label": `${name} delivery mode` });
    for (const { mode, label } of modesOf(platform)) {
      this.modeSelect.append(element("option", { value: mode }, [label]));
    }
    this.root = element("fieldset", { class: "publish-platform", "data-platform": platform }, [
      element("legend", {}, [element("label", { for: `publish-${platform}` }, [this.checkbox, ` ${name}`])]),
      this.m_state,
      this.modeSelect,
    ]);
    const fields = kSettingsFields[platform];
    if (fields !== undefined || platform === "webhook") {
      this.m_settings = element("div", { id: `publish-${platform}-settings`, class: "publish-settings" });
      for (const field of fields ?? []) {
        const input = element("input", {
          id: `publish-${platform}-${field.field}`,
          type: field.type,
          autocomplete: "off",
          spellcheck: "false",
        });
        this.m_fields.set(field.field, input);
        this.m_settings.append(labelled(field.label, input, { "data-field": field.field }));
      }
      if (platform === "webhook") {
        this.webhookRows = new WebhookRows(changed);
        this.m_settings.append(this.webhookRows.container, this.webhookRows.addButton);
      }
      const checklist = kChecklists[platform] ?? [];
      this.m_checklist = element("details", { class: "publish-checklist" }, [
        element("summary", {}, ["Connection checklist"]),
        element("ol", {}, checklist.map((item) => element("li", {}, [item]))),
        element("p", { class: "publish-note" }, [kChecklistNote]),
      ]);
      this.root.append(this.m_settings, this.m_checklist);
    }
    if (platform !== "webhook") {
      this.assisted = new AssistedPanel(platform, panelContext(this));
      this.root.append(this.assisted.root);
    }
    this.checkbox.addEventListener("change", changed);
    this.modeSelect.addEventListener("change", changed);
    this.root.addEventListener("input", (event) => {
      // Typing in a platform version changes nothing the card or the preflight reads.
      if (!(event.target instanceof Node && this.assisted?.root.contains(event.target))) {
        changed();
      }
    });
    this.showMode();
  }

  get checked(): boolean {
    return this.checkbox.checked;
  }

  get mode(): Mode {
    return this.modeSelect.value as Mode;
  }

  field(name: string): string {
    return this.m_fields.get(name)?.value ?? "";
  }

  /** Shows the parts the selected mode uses and writes the state line. */
  showMode(): void {
    const mode = this.mode;
    const siteOnly = mode === "assisted" && (this.platform === "wordpress" || this.platform === "ghost");
    if (this.m_settings !== null) {
      this.m_settings.hidden = !(mode === "draft" || mode === "publish" || mode === "webhook" || siteOnly);
      for (const [name, input] of this.m_fields) {
        const label = input.closest("label");
        if (label !== null) {
          label.hidden = siteOnly && name !== "site";
        }
      }
    }
    if (this.m_checklist !== null) {
      this.m_checklist.hidden = mode === "assisted";
    }
    if (this.assisted !== null) {
      this.assisted.root.hidden = mode !== "assisted";
    }
    this.root.classList.toggle("selected", this.checked);
    this.m_state.textContent = this.stateText();
  }

  private stateText(): string {
    if (!this.checked) {
      return "Select to configure";
    }
    if (this.mode === "simulation") {
      return "Simulation only. Nothing will be sent.";
    }
    if (this.mode === "assisted") {
      return "Finish publishing in the platform editor.";
    }
    const inputs = this.webhookRows?.endpointInputs() ?? Array.from(this.m_fields.values());
    const complete = inputs.length > 0 && inputs.every((input) => input.value.trim() !== "");
    return complete ? "Settings entered. Connection not verified." : "Setup required. Enter your destination settings below.";
  }

  /** This card's targets (one per Webhook row). */
  targets(): TargetSpec[] {
    if (this.webhookRows !== null) {
      return this.webhookRows.rows().map((row) => ({
        platform: "webhook",
        mode: this.mode,
        endpoint: row.endpoint.trim(),
        username: "",
        thumbnail: "",
      }));
    }
    const platform = this.platform;
    return [
      {
        platform,
        mode: this.mode,
        endpoint: platform === "wordpress" || platform === "ghost" ? this.field("site").trim() : "",
        username:
          platform === "wordpress" ? this.field("user").trim() : platform === "hashnode" ? this.field("publication").trim() : "",
        thumbnail: platform === "wechat" ? this.field("thumbnail").trim() : "",
      },
    ];
  }
}

export class Destinations {
  readonly cards = new Map<Platform, DestinationCard>();
  private readonly m_groups: Array<{ group: DestinationGroup; details: HTMLDetailsElement; count: HTMLSpanElement }> = [];

  constructor(
    container: HTMLElement,
    panelContext: (card: DestinationCard) => PanelContext,
    private readonly m_changed: () => void,
  ) {
    for (const platform of kPlatforms) {
      this.cards.set(platform, new DestinationCard(platform, panelContext, () => this.changed()));
    }
    for (const group of kGroups) {
      const count = element("span", { class: "publish-group-count" });
      const grid = element("div", { class: "publish-platform-grid" });
      for (const platform of group.platforms) {
        const card = this.cards.get(platform);
        if (card !== undefined) {
          grid.append(card.root);
        }
      }
      const details = element("details", { class: "publish-group" }, [
        element("summary", {}, [`${group.title} · ${group.platforms.length}`, count]),
        element("p", { class: "publish-hint" }, [group.hint]),
        grid,
      ]);
      details.open = group.open;
      container.append(details);
      this.m_groups.push({ group, details, count });
    }
    this.showCounts();
  }

  private changed(): void {
    for (const card of this.cards.values()) {
      card.showMode();
    }
    this.showCounts();
    this.m_changed();
  }

  /** Re-reads every card (after a change made by code). */
  refresh(): void {
    this.changed();
  }

  private showCounts(): void {
    for (const { group, count } of this.m_groups) {
      const selected = group.platforms.filter((platform) => this.cards.get(platform)?.checked).length;
      count.textContent = selected === 0 ? " — None selected" : ` — ${selected} selected`;
    }
  }

  openGroupOf(platform: Platform): void {
    for (const { group, details } of this.m_groups) {
      if (group.platforms.includes(platform)) {
        details.open = true;
      }
    }
  }

  anyChecked(): boolean {
    return Array.from(this.cards.values()).some((card) => card.checked);
  }

  /** The targets of the checked cards, in display order. */
  targets(): TargetSpec[] {
    const targets: TargetSpec[] = [];
    for (const platform of kPlatforms) {
      const card = this.cards.get(platform);
      if (card?.checked) {
        targets.push(...card.targets());
      }
    }
    return targets;
  }

  /** The session credentials, built fresh for each run and status check. */
  credentials(): Credentials {
    const secret = (platform: Platform): string => this.cards.get(platform)?.field("secret").trim() ?? "";
    const webhookSecrets: Record<string, string> = {};
    for (const row of this.cards.get("webhook")?.webhookRows?.rows() ?? []) {
      webhookSecrets[row.endpoint.trim()] = row.secret;
    }
    return {
      wordpress: secret("wordpress"),
      wechat: secret("wechat"),
      ghost: secret("ghost"),
      devto: secret("devto"),
      hashnode: secret("hashnode"),
      webhook_secrets: webhookSecrets,
    };
  }

  /** Whether a checked assisted card's template needs the article's plain text. */
  wantPlainText(): boolean {
    return Array.from(this.cards.values()).some(
      (card) => card.checked && card.mode === "assisted" && card.assisted?.wantsPlainText() === true,
    );
  }

  /** Refreshes the assisted panels that hold a version (the title or Markdown changed). */
  refreshVersions(): void {
    for (const card of this.cards.values()) {
      if (card.checked && card.mode === "assisted") {
        card.assisted?.refresh();
      }
    }
  }
}
