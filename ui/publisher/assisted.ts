// The assisted panel of a destination card: copy the Markdown, prepare and check a platform
// version, and open the platform's own editor.

import { invoke } from "../lib/host";
import { writeClipboard } from "./clipboard";
import { button, element, labelled } from "./elements";
import type { Platform } from "./names";
import { kMaxMarkdownBytes, utf8Bytes } from "./preflight";
import { prepare } from "./requests";
import { checkVersion, composeVersion, kMaxVersionCharacters, kTemplates, needsPlainText, sameSource, sourceProblem, type Template, type VersionSource } from "./version";

/** What a panel needs from the workspace. */
export interface PanelContext {
  run(action: () => Promise<void> | void): Promise<void>;
  title(): string;
  markdown(): string;
  /** The card's site field, trimmed (WordPress and Ghost), else "". */
  site(): string;
  status(message: string): void;
  /** The plain-text form of an article (kept for the last article asked about). */
  plainText(markdown: string): Promise<string>;
  /** A panel's template changed: the plain text may be wanted now. */
  templateChanged(): void;
}

const kNotGenerated = "Generate and review a version first.";
const kContentTooLarge = "Content exceeds 256 KiB.";

function introText(platform: Platform): string {
  if (platform === "instagram" || platform === "youtube") {
    return "Copy this snapshot as a caption or description, then upload your image or video in the platform editor. Sign in there and review before publishing.";
  }
  let text =
    "Copy the snapshot, open the platform editor and sign in to the destination account. Paste, review and publish there. No API token is needed.";
  if (platform === "linkedin") {
    text += " Direct API publishing requires LinkedIn approval and member authorization.";
  } else if (platform === "medium") {
    text += " Medium does not accept new API integrations.";
  }
  return text;
}

/** Opens a platform's editor in the default browser. */
export async function openPlatformEditor(platform: string, endpoint: string): Promise<void> {
  await invoke("publisher_open_editor", { platform, endpoint });
}

export class AssistedPanel {
  readonly root: HTMLDivElement;
  private readonly m_details: HTMLDetailsElement;
  private readonly m_template: HTMLSelectElement;
  private readonly m_introduction: HTMLTextAreaElement;
  private readonly m_link: HTMLInputElement;
  private readonly m_version: HTMLTextAreaElement;
  private readonly m_status: HTMLParagraphElement;
  private readonly m_preview: HTMLElement;
  private readonly m_previewText: HTMLDivElement;
  private readonly m_checks: HTMLUListElement;
  private readonly m_stale: HTMLParagraphElement;
  private m_source: VersionSource | null = null;
  /** The text the preview shows: a keystroke in the article must not lay out 256 KiB again. */
  private m_previewed: string | null = null;

  constructor(
    private readonly m_platform: Platform,
    private readonly m_context: PanelContext,
  ) {
    const key = m_platform;
    const copyMarkdown = button("Copy Markdown", { class: "publish-copy-markdown" });
    copyMarkdown.addEventListener("click", () => void this.copyMarkdown());
    this.m_template = element("select", { "aria-label": `${key} template` });
    for (const { template, label } of kTemplates) {
      this.m_template.append(element("option", { value: template }, [label]));
    }
    this.m_introduction = element("textarea", { rows: "3", maxlength: "5000", "aria-label": `${key} introduction` });
    this.m_link = element("input", { type: "url", autocomplete: "off", spellcheck: "false", "aria-label": `${key} link` });
    const generate = button("Generate version", { class: "publish-generate" });
    generate.addEventListener("click", () => void this.m_context.run(() => this.generate()));
    this.m_version = element("textarea", {
      rows: "8",
      maxlength: String(kMaxVersionCharacters),
      "aria-label": `${key} version`,
      class: "publish-version",
    });
    this.m_status = element("p", { class: "publish-version-status", role: "status", "aria-live": "polite", "aria-atomic": "true" });
    this.m_previewText = element("div", { class: "platform-text-preview", role: "region", "aria-label": `${key} preview` });
    this.m_checks = element("ul", { class: "publish-version-checks" });
    this.m_checks.hidden = true;
    this.m_stale = element("p", { class: "publish-version-stale" }, [
      "Source or template settings changed. This version keeps your edits. Generate again only to replace them.",
    ]);
    this.m_stale.hidden = true;
    this.m_preview = element("section", { class: "publish-version-preview", "aria-label": `${key} local text preview` }, [
      element("h5", {}, ["Local text preview"]),
      this.m_previewText,
      element("p", {}, ["The destination editor controls final formatting. Nothing is sent by this preview."]),
      this.m_checks,
      this.m_stale,
    ]);
    this.m_preview.hidden = true;
    const copyVersion = button("Copy platform version", { class: "publish-copy-version" });
    copyVersion.addEventListener("click", () => void this.copyVersion());
    this.m_details = element("details", { class: "assisted-template" }, [
      element("summary", {}, ["Prepare a platform version"]),
      labelled("Template", this.m_template),
      labelled("Your introduction or question (required for short versions)", this.m_introduction),
      labelled("Article link (optional)", this.m_link),
      generate,
      labelled("Editable platform version", this.m_version),
      this.m_status,
      this.m_preview,
      copyVersion,
      element("p", { class: "publish-note" }, [
        "Formatting templates preserve your facts. Short versions use your own introduction, not an automatic summary. Each destination has its own editable version. Nothing is sent by this panel.",
      ]),
    ]);
    const openEditor = button("Open platform editor", { class: "publish-open-editor" });
    openEditor.addEventListener("click", () => void this.m_context.run(() => openPlatformEditor(this.m_platform, this.m_context.site())));
    this.root = element("div", { id: `publish-${key}-assisted`, class: "publish-assisted" }, [
      element("p", {}, [introText(m_platform)]),
      copyMarkdown,
      this.m_details,
      openEditor,
    ]);
    this.root.hidden = true;
    this.m_version.addEventListener("input", () => this.refresh());
    this.m_details.addEventListener("toggle", () => this.refresh());
    this.m_details.addEventListener("focusin", () => this.refresh());
    for (const control of [this.m_template, this.m_introduction, this.m_link]) {
      control.addEventListener("input", () => this.refresh());
      control.addEventListener("change", () => this.refresh());
    }
    this.m_template.addEventListener("change", () => this.m_context.templateChanged());
  }

  /** Whether "Generate version" with the chosen template needs the article's plain text. */
  wantsPlainText(): boolean {
    return needsPlainText(this.m_platform, this.m_template.value as Template);
  }

  /** Re-checks the version and the stale note (also on edits of the title or Markdown). */
  refresh(): void {
    if (this.m_source === null) {
      return;
    }
    const version = this.m_version.value;
    const checks = checkVersion(this.m_platform, version, this.m_context.markdown());
    this.m_status.textContent = checks.status;
    this.m_preview.hidden = false;
    if (version !== this.m_previewed) {
      this.m_previewText.textContent = version;
      this.m_previewed = version;
    }
    this.m_checks.replaceChildren(...checks.warnings.map((warning) => element("li", {}, [warning])));
    this.m_checks.hidden = checks.warnings.length === 0;
    this.m_stale.hidden = sameSource(this.m_source, this.currentSource());
  }

  private currentSource(): VersionSource {
    return {
      title: this.m_context.title(),
      markdown: this.m_context.markdown(),
      template: this.m_template.value as Template,
      introduction: this.m_introduction.value,
      link: this.m_link.value,
    };
  }

  private async generate(): Promise<void> {
    const source = this.currentSource();
    // The engine's own size rule, checked here: the plain-text walk repeats it in the host.
    if (utf8Bytes(source.markdown) > kMaxMarkdownBytes) {
      throw new Error(kContentTooLarge);
    }
    const problem = sourceProblem(source);
    if (problem !== null) {
      throw new Error(problem);
    }
    let plain: string | null = null;
    if (needsPlainText(this.m_platform, source.template)) {
      plain = await this.m_context.plainText(source.markdown);
    }
    this.m_version.value = composeVersion(this.m_platform, source, plain);
    this.m_source = source;
    this.refresh();
  }

  private copyMarkdown(): void {
    void this.m_context.run(async () => {
      const markdown = this.m_context.markdown();
      await writeClipboard(prepare(markdown).then(() => ({ text: markdown })), "text");
      this.m_context.status("Markdown copied. Paste it into the platform editor.");
    });
  }

  private copyVersion(): void {
    void this.m_context.run(async () => {
      const content = prepare(this.m_context.markdown()).then(() => {
        if (this.m_source === null || this.m_version.value.trim() === "") {
          throw new Error(kNotGenerated);
        }
        this.refresh();
        return { text: this.m_version.value };
      });
      await writeClipboard(content, "text");
      this.m_context.status("Version copied. Paste it into the official editor, review and publish there.");
    });
  }
}
