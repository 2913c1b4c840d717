// The Appearance panel's elements: a disclosure with the colour choices, the live sample, the
// text selects and a status line. It only shows state and reports choices; the controller in
// index.ts decides what a choice does.

import { kSkins, type Skin } from "./skins";
import {
  kModes,
  kReaderFonts,
  kSizes,
  kSpacings,
  kWidths,
  kWriterFonts,
  type AppearanceSettings,
  type Choice,
} from "./settings";
import { gaugeText, statusLabel, statusText } from "./variables";

/** The settings chosen through a select; mode and skin are chosen through buttons. */
type SelectKey = "size" | "writerFont" | "readerFont" | "width" | "spacing";

interface SelectSpec {
  key: SelectKey;
  id: string;
  label: string;
  choices: readonly Choice<string>[];
  help?: string;
}

const kSelects: readonly SelectSpec[] = [
  { key: "size", id: "appearance-size", label: "Text size", choices: kSizes },
  { key: "writerFont", id: "appearance-writer-font", label: "Writing font", choices: kWriterFonts },
  { key: "readerFont", id: "appearance-reader-font", label: "Reading font", choices: kReaderFonts },
  {
    key: "width",
    id: "appearance-width",
    label: "Reading text width",
    choices: kWidths,
    help: "Narrow keeps lines shorter; wide fits more words.",
  },
  { key: "spacing", id: "appearance-spacing", label: "Line spacing", choices: kSpacings },
];

/** Called with the key and the new value whenever the user makes a choice. */
export type ChoiceHandler = (key: keyof AppearanceSettings, value: string) => void;

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className?: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const created = document.createElement(tag);
  if (className !== undefined) {
    created.className = className;
  }
  if (text !== undefined) {
    created.textContent = text;
  }
  return created;
}

function sectionHead(section: HTMLElement, id: string, title: string, help: string): void {
  const heading = element("h3", "appearance-section-title", title);
  heading.id = id;
  section.setAttribute("aria-labelledby", id);
  section.append(heading, element("p", "appearance-help", help));
}

export class AppearancePanel {
  readonly root: HTMLDetailsElement;
  readonly summary: HTMLElement;
  private readonly m_modeButtons = new Map<string, HTMLButtonElement>();
  private readonly m_skinButtons = new Map<string, HTMLButtonElement>();
  private readonly m_selects = new Map<SelectKey, HTMLSelectElement>();
  private readonly m_gauge: HTMLElement;
  private readonly m_status: HTMLElement;

  constructor(private readonly m_onChoice: ChoiceHandler) {
    this.root = element("details", "writer-preferences");
    this.summary = element("summary", undefined, "Appearance");
    const panel = element("div", "appearance-panel");
    panel.setAttribute("role", "group");
    panel.setAttribute("aria-label", "Appearance settings");

    this.m_gauge = element("span", "appearance-gauge-text");
    this.m_status = element("p", "appearance-status");
    this.m_status.setAttribute("role", "status");
    this.m_status.setAttribute("aria-live", "polite");

    panel.append(this.colourSection(), this.textSection(), this.m_status);
    this.root.append(this.summary, panel);
  }

  /** Shows the settings: pressed states, select values, gauge and status line. */
  show(settings: AppearanceSettings): void {
    for (const [value, button] of this.m_modeButtons) {
      button.setAttribute("aria-pressed", String(value === settings.mode));
    }
    for (const [value, button] of this.m_skinButtons) {
      button.setAttribute("aria-pressed", String(value === settings.skin));
    }
    for (const [key, select] of this.m_selects) {
      select.value = settings[key];
    }
    this.m_gauge.textContent = gaugeText(settings);
    this.m_status.textContent = statusText(settings);
    this.m_status.setAttribute("aria-label", statusLabel(settings));
  }

  private colourSection(): HTMLElement {
    const section = element("section", "appearance-section");
    sectionHead(section, "appearance-colour-title", "Color & mood", "See each change across your workspace as soon as you choose it.");

    const modes = element("div", "appearance-modes");
    modes.setAttribute("role", "group");
    modes.setAttribute("aria-label", "Color mode");
    for (const mode of kModes) {
      const button = element("button", "appearance-mode", mode.label);
      button.type = "button";
      button.dataset["mode"] = mode.value;
      button.setAttribute("aria-label", `${mode.label} color mode`);
      button.addEventListener("click", () => this.m_onChoice("mode", mode.value));
      this.m_modeButtons.set(mode.value, button);
      modes.append(button);
    }

    const skins = element("div", "appearance-skins");
    skins.setAttribute("role", "group");
    skins.setAttribute("aria-label", "Color themes");
    for (const skin of kSkins) {
      const button = this.skinButton(skin);
      this.m_skinButtons.set(skin.id, button);
      skins.append(button);
    }
    section.append(modes, skins);
    return section;
  }

  private skinButton(skin: Skin): HTMLButtonElement {
    const button = element("button", "appearance-skin");
    button.type = "button";
    button.dataset["skin"] = skin.id;
    button.setAttribute("aria-label", `${skin.name}: ${skin.description}`);
    const swatch = element("span", "appearance-swatch");
    swatch.setAttribute("aria-hidden", "true");
    for (const colour of [skin.accent, skin.soft, skin.ink]) {
      const stripe = element("span");
      stripe.style.backgroundColor = colour;
      swatch.append(stripe);
    }
    const words = element("span", "appearance-skin-words");
    words.append(element("span", "appearance-skin-name", skin.name), element("span", "appearance-skin-description", skin.description));
    const check = element("span", "appearance-skin-check", "✓");
    check.setAttribute("aria-hidden", "true");
    button.append(swatch, words, check);
    button.addEventListener("click", () => this.m_onChoice("skin", skin.id));
    return button;
  }

  private textSection(): HTMLElement {
    const section = element("section", "appearance-section");
    sectionHead(section, "appearance-text-title", "Writing & reading", "Tune source text and rendered pages separately.");
    const fields = element("div", "appearance-fields");
    for (const spec of kSelects) {
      fields.append(this.selectField(spec));
    }
    section.append(this.sample(), fields);
    return section;
  }

  private sample(): HTMLElement {
    const sample = element("div", "appearance-sample");
    const head = element("div", "appearance-sample-head");
    head.append(element("strong", undefined, "Live preview"), element("span", undefined, "Changes as you choose"));
    const writing = element("div", "appearance-sample-row appearance-sample-writing");
    writing.append(element("span", "appearance-sample-label", "Writing"), element("p", undefined, "The quick brown fox jumps over the lazy dog."));
    const reading = element("div", "appearance-sample-row appearance-sample-reading");
    reading.append(element("span", "appearance-sample-label", "Reading"), element("p", undefined, "A clear page makes longer thoughts easier to follow."));
    const gauge = element("div", "appearance-gauge");
    const track = element("span", "appearance-gauge-track");
    track.setAttribute("aria-hidden", "true");
    track.append(element("span", "appearance-gauge-bar"));
    gauge.append(track, this.m_gauge);
    sample.append(head, writing, reading, gauge);
    return sample;
  }

  private selectField(spec: SelectSpec): HTMLElement {
    const field = element("div", "appearance-field");
    const label = element("label", undefined, spec.label);
    label.htmlFor = spec.id;
    const select = element("select");
    select.id = spec.id;
    for (const choice of spec.choices) {
      const option = element("option", undefined, choice.label);
      option.value = choice.value;
      select.append(option);
    }
    select.addEventListener("change", () => this.m_onChoice(spec.key, select.value));
    this.m_selects.set(spec.key, select);
    field.append(label, select);
    if (spec.help !== undefined) {
      const help = element("p", "appearance-help", spec.help);
      help.id = `${spec.id}-help`;
      select.setAttribute("aria-describedby", help.id);
      field.append(help);
    }
    return field;
  }
}
