// The start panel (Writer snapshot, paste, safe example) and the step navigation.

import { byId } from "../lib/dom";
import type { Destinations } from "./cards";
import { button, element } from "./elements";
import type { Platform } from "./names";

export interface StartContext {
  destinations: Destinations;
  snapshot(): { title: string; markdown: string };
  status(message: string): void;
  /** Called after the form was changed by code. */
  changed(): void;
}

const kExampleTitle = "Field notes: a route update";
const kExampleMarkdown = [
  "# Field notes",
  "",
  "The north route is open. Review the lower bridge before sharing this update.",
  "",
  "## Before you publish",
  "",
  "- Check the route details.",
  "- Review each destination copy.",
  "- Keep this Markdown source.",
].join("\n");
const kExamplePlatforms: Platform[] = ["wordpress", "ghost", "linkedin"];

/** A Writer file name without its trailing ".md" (any letter case). */
export function titleFromFileName(name: string): string {
  return name.replace(/\.md$/i, "");
}

function useWriter(context: StartContext): void {
  const snapshot = context.snapshot();
  byId("publish-title", HTMLInputElement).value = titleFromFileName(snapshot.title);
  byId("publish-markdown", HTMLTextAreaElement).value = snapshot.markdown;
  context.changed();
  context.status("Writer snapshot copied. Review it before queueing.");
}

function loadExample(context: StartContext): void {
  const title = byId("publish-title", HTMLInputElement);
  const markdown = byId("publish-markdown", HTMLTextAreaElement);
  if (title.value.trim() !== "" || markdown.value.trim() !== "" || context.destinations.anyChecked()) {
    context.status(
      "Your current content and destinations were kept. Start with an empty publishing form to load the example.",
    );
    return;
  }
  title.value = kExampleTitle;
  markdown.value = kExampleMarkdown;
  for (const platform of kExamplePlatforms) {
    const card = context.destinations.cards.get(platform);
    if (card !== undefined) {
      card.checkbox.checked = true;
      card.modeSelect.value = "simulation";
      context.destinations.openGroupOf(platform);
    }
  }
  context.destinations.refresh();
  context.changed();
  context.status("Example loaded. All three destinations use Simulation: nothing will be sent.");
  byId("publisher-step-1", HTMLElement).scrollIntoView({ block: "start" });
  title.focus();
}

/** Adds the start panel and the step navigation before the steps. */
export function buildStart(context: StartContext): void {
  const steps = byId("publishing-steps", HTMLOListElement);
  const useWriterButton = byId("publish-use-writer", HTMLButtonElement);
  const paste = button("Paste Markdown", { id: "publish-paste" });
  const demo = button("Load a safe example", { id: "publish-demo" });
  const guide = element("section", { class: "publisher-guide", "aria-label": "Start a publishing workflow" }, [
    element("div", { class: "publisher-guide-actions" }, [useWriterButton, paste, demo]),
    element("p", {}, ["Your Writer draft stays unchanged. Examples use simulation; nothing is sent automatically."]),
  ]);
  const names = ["Content", "Destinations", "Review", "Results"];
  const links = names.map((name, index) => {
    const link = element("a", { href: `#publisher-step-${index + 1}` }, [`${index + 1} ${name}`]);
    link.addEventListener("click", (event) => {
      event.preventDefault();
      const step = byId(`publisher-step-${index + 1}`, HTMLElement);
      step.scrollIntoView({ block: "start" });
      step.focus();
    });
    return element("li", {}, [link]);
  });
  const nav = element("nav", { class: "publisher-step-nav", "aria-label": "Publishing steps" }, [element("ol", {}, links)]);
  steps.before(guide, nav);
  Array.from(steps.children).forEach((step, index) => {
    step.id = `publisher-step-${index + 1}`;
    step.setAttribute("tabindex", "-1");
  });
  useWriterButton.addEventListener("click", () => useWriter(context));
  paste.addEventListener("click", () => {
    byId("publish-markdown", HTMLTextAreaElement).focus();
    context.status("Paste or type into the Markdown field. Your current content is kept.");
  });
  demo.addEventListener("click", () => loadExample(context));
}
