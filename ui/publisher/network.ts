// The "Network settings" panel: the route every run, status check and route check uses.

import { invoke } from "../lib/host";
import { button, element } from "./elements";
import { checkRoute, type Network } from "./requests";

export class NetworkPanel {
  readonly root: HTMLDetailsElement;
  readonly checkButton: HTMLButtonElement;
  private readonly m_mode: HTMLSelectElement;
  private readonly m_proxy: HTMLInputElement;
  private readonly m_user: HTMLInputElement;
  private readonly m_password: HTMLInputElement;
  private readonly m_labels: HTMLLabelElement[];
  private readonly m_message: HTMLParagraphElement;

  constructor(run: (action: () => Promise<void>) => Promise<void>) {
    this.m_mode = element("select", { id: "publish-network-mode" }, [
      element("option", { value: "system" }, ["System"]),
      element("option", { value: "direct" }, ["Direct"]),
      element("option", { value: "custom" }, ["Custom proxy"]),
    ]);
    this.m_proxy = element("input", {
      id: "publish-network-proxy",
      type: "url",
      placeholder: "http://127.0.0.1:5670",
      autocomplete: "off",
      spellcheck: "false",
    });
    this.m_user = element("input", { id: "publish-network-user", type: "text", autocomplete: "off", spellcheck: "false" });
    this.m_password = element("input", { id: "publish-network-password", type: "password", autocomplete: "off" });
    const label = (id: string, text: string, control: HTMLElement): HTMLLabelElement =>
      element("label", { id, for: control.id }, [element("span", { class: "publish-label-text" }, [text]), control]);
    this.m_labels = [
      label("publish-network-proxy-label", "Proxy URL", this.m_proxy),
      label("publish-network-user-label", "Proxy username", this.m_user),
      label("publish-network-password-label", "Proxy password", this.m_password),
    ];
    this.checkButton = button("Check route", { id: "publish-network-check" });
    this.m_message = element("p", { id: "publish-network-message", role: "status", "aria-live": "polite" });
    const section = element("section", { class: "publish-network", "aria-labelledby": "publish-network-heading" }, [
      element("h4", { id: "publish-network-heading" }, ["Network route"]),
      element("label", { for: "publish-network-mode" }, [element("span", { class: "publish-label-text" }, ["Route"]), this.m_mode]),
      ...this.m_labels,
      this.checkButton,
      this.m_message,
    ]);
    this.root = element("details", { class: "publish-network-settings" }, [element("summary", {}, ["Network settings"]), section]);
    this.m_mode.addEventListener("change", () => this.showLabels());
    this.checkButton.addEventListener("click", () => void run(() => this.check()));
    this.showLabels();
  }

  /**
   * The route sent with every run, status check and route check. The password goes as typed:
   * spaces at either end can be part of a real proxy password.
   */
  value(): Network {
    return {
      mode: this.m_mode.value as Network["mode"],
      proxy: this.m_proxy.value.trim(),
      username: this.m_user.value.trim(),
      password: this.m_password.value,
      overrides: {},
    };
  }

  private showLabels(): void {
    const custom = this.m_mode.value === "custom";
    for (const label of this.m_labels) {
      label.hidden = !custom;
    }
  }

  private async check(): Promise<void> {
    const site = await invoke("publisher_route_check_site");
    const result = await checkRoute(this.value(), {
      platform: "ghost",
      mode: "simulation",
      endpoint: site,
      username: "",
      thumbnail: "",
    });
    this.m_message.textContent = result.message ?? (result.reachable ? "Route is reachable." : "Route check failed.");
  }
}
