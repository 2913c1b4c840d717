// The Appearance controller: reads the stored settings, applies them to the page, follows the
// system's colour preference in System mode, and runs the panel.

import { applyToRoot, type StyledRoot } from "./apply";
import { AppearancePanel } from "./panel";
import {
  isAllowed,
  loadSettings,
  storeSettings,
  type AppearanceSettings,
  type SettingsStorage,
} from "./settings";

/** The operating system's dark-mode preference as `matchMedia` reports it. */
export interface DarkPreference {
  readonly matches: boolean;
  addEventListener(type: "change", listener: () => void): void;
}

export interface AppearanceHost {
  root: StyledRoot;
  storage: SettingsStorage | null;
  darkPreference: DarkPreference | null;
}

export class Appearance {
  private m_settings: AppearanceSettings;
  private m_panel: AppearancePanel | null = null;

  constructor(private readonly m_host: AppearanceHost) {
    this.m_settings = loadSettings(m_host.storage);
    // In System mode the palette follows the system live; the stored settings stay as they are.
    m_host.darkPreference?.addEventListener("change", () => this.applyRoot());
    this.apply();
  }

  get settings(): AppearanceSettings {
    return { ...this.m_settings };
  }

  /** Takes one choice; a value the key does not allow changes nothing. */
  choose(key: keyof AppearanceSettings, value: string): void {
    if (!isAllowed(key, value)) {
      return;
    }
    this.m_settings = { ...this.m_settings, [key]: value };
    this.apply();
  }

  /** Builds the panel at the end of `container` and installs its closing rules. */
  mount(container: HTMLElement): AppearancePanel {
    const panel = new AppearancePanel((key, value) => this.choose(key, value));
    this.m_panel = panel;
    panel.show(this.m_settings);
    installClosing(panel);
    container.append(panel.root);
    return panel;
  }

  private apply(): void {
    this.applyRoot();
    this.m_panel?.show(this.m_settings);
    storeSettings(this.m_host.storage, this.m_settings);
  }

  private applyRoot(): void {
    applyToRoot(this.m_host.root, this.m_settings, this.m_host.darkPreference?.matches ?? false);
  }
}

function setOpen(panel: AppearancePanel, open: boolean): void {
  panel.root.open = open;
  panel.root.classList.toggle("is-open", open);
}

/** A press outside the panel closes it; Escape inside closes it and returns to its summary. */
function installClosing(panel: AppearancePanel): void {
  const details = panel.root;
  details.addEventListener("toggle", () => details.classList.toggle("is-open", details.open));
  document.addEventListener(
    "pointerdown",
    (event) => {
      if (details.open && !(event.target instanceof Node && details.contains(event.target))) {
        setOpen(panel, false);
      }
    },
    { capture: true },
  );
  details.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || !details.open || event.isComposing) {
      return;
    }
    event.preventDefault();
    setOpen(panel, false);
    panel.summary.focus();
  });
}

function pageStorage(): SettingsStorage | null {
  try {
    return window.localStorage;
  } catch {
    // Storage can be refused outright; the settings then last for this run only.
    return null;
  }
}

/** Reads and applies the stored appearance to the page; call before the page is shown. */
export function startAppearance(): Appearance {
  const darkPreference = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
  return new Appearance({ root: document.documentElement, storage: pageStorage(), darkPreference });
}
