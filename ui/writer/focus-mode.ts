// Focus mode hides everything but the document.

export class FocusMode {
  constructor(private readonly m_button: HTMLButtonElement) {
    m_button.addEventListener("click", () => this.set(!this.active));
  }

  get active(): boolean {
    return document.body.classList.contains("focused");
  }

  set(active: boolean): void {
    document.body.classList.toggle("focused", active);
    this.m_button.textContent = active ? "Exit focus" : "Focus";
    this.m_button.setAttribute("aria-pressed", String(active));
  }
}
