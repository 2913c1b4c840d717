// Small builders for the workspace's DOM. Text always goes in as text, never as markup.

type Child = Node | string;

export function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attributes: Record<string, string> = {},
  children: readonly Child[] = [],
): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    made.setAttribute(name, value);
  }
  made.append(...children);
  return made;
}

export function button(text: string, attributes: Record<string, string> = {}): HTMLButtonElement {
  return element("button", { type: "button", ...attributes }, [text]);
}

/** A label holding its text and the control. */
export function labelled(text: string, control: HTMLElement, attributes: Record<string, string> = {}): HTMLLabelElement {
  return element("label", attributes, [element("span", { class: "publish-label-text" }, [text]), control]);
}
