// The Writer's preview side: view modes, render requests and answers, scrolling and links.

import { invoke, isDesktop, type SentText } from "../../lib/host";
import { cleanMessage } from "../../lib/messages";
import type { PreviewHooks, WriterSession } from "../session";
import { kindLabel } from "../status";
import { decodeAnswer, withWholeBlocks, type HeldList, type RenderAnswer } from "./answer";
import { Outline } from "./outline";
import { PreviewPatcher, type KeptBlocks, type PatchReport } from "./patcher";
import { sentAgainst } from "./text-edit";
import {
  classifyLink,
  countText,
  isViewMode,
  kCountBeforeAnswer,
  kImagesFailed,
  kLargeDocumentStatus,
  kPausedText,
  kRenderFailed,
  kUpdatingPreview,
  mayRequest,
  wantsPreview,
  type ViewMode,
} from "./rules";

/** The line shown in split mode is the one this far below the editor's top edge. */
const kScrollProbe = 8;

const kHeadingNotFound = "This heading was not found in the preview.";
const kLinkOpened = "Opened link in your default browser.";
const kLinkNeedsDesktop = "Open this link from the desktop app.";
/** The preview shows the held list exactly. */
const kAllShown: KeptBlocks = { prefix: Number.MAX_SAFE_INTEGER, suffix: Number.MAX_SAFE_INTEGER };

/**
 * The blocks shown against a newer held list: what the host kept of the older one, where the
 * preview still showed it. Unknown (null) after a whole list, which names nothing kept.
 */
function keptAfter(shown: KeptBlocks | null, reuse: RenderAnswer["reuse"]): KeptBlocks | null {
  if (shown === null || reuse === null) {
    return null;
  }
  return { prefix: Math.min(shown.prefix, reuse.prefix), suffix: Math.min(shown.suffix, reuse.suffix) };
}

export class PreviewController implements PreviewHooks {
  private readonly m_patcher: PreviewPatcher;
  private readonly m_outline: Outline;
  private readonly m_encoder = new TextEncoder();
  private m_mode: ViewMode = "source";
  private m_inFlight = false;
  private m_pending = false;
  /** An answer that arrived during a composition, applied when it ends. */
  private m_held: RenderAnswer | null = null;
  /** The last whole block list the host answered and its text, which the next request names as its base. */
  private m_list: HeldList | null = null;
  /**
   * Which blocks the preview shows unchanged from the held list, as the host's answers named
   * them (answers for an older revision or during a composition change the list, not the
   * preview); null when unknown, and the patcher then compares.
   */
  private m_shown: KeptBlocks | null = null;
  /** Counts loads, so that an answer rendered before one is not taken as the held list. */
  private m_loads = 0;
  /** The editor's scroll offset when a mode other than read was left; null after a load. */
  private m_editorScroll: number | null = null;
  private m_restoreFrame: number | null = null;
  /** What the last patch did (read by measurements). */
  lastPatch: PatchReport | null = null;

  constructor(private readonly m_session: WriterSession) {
    const page = m_session.page;
    this.m_patcher = new PreviewPatcher(page.previewHost);
    this.m_outline = new Outline(page.outlineHost, (line) => this.goToHeading(line));
    page.setCount(kCountBeforeAnswer);
    for (const button of page.modeButtons) {
      button.addEventListener("click", () => {
        const mode = button.dataset["mode"];
        if (isViewMode(mode)) {
          this.setMode(mode);
        }
      });
    }
    m_session.editor.view.scrollDOM.addEventListener("scroll", () => this.followEditor(), { passive: true });
    page.previewHost.addEventListener("click", (event) => this.onPreviewClick(event));
    // Middle clicks would otherwise let the web view navigate on its own.
    page.previewHost.addEventListener("auxclick", (event) => {
      if (linkOf(event.target, page.previewHost) !== null) {
        event.preventDefault();
      }
    });
    m_session.preview = this;
    this.m_pending = true;
    this.requestRender();
  }

  get mode(): ViewMode {
    return this.m_mode;
  }

  /** Switches the view: panes, hidden states, buttons, scroll memory, then the edit cycle. */
  setMode(mode: ViewMode, restoreScroll = true): void {
    if (mode === this.m_mode) {
      return;
    }
    const page = this.m_session.page;
    const view = this.m_session.editor.view;
    if (this.m_mode !== "read") {
      this.m_editorScroll = view.scrollDOM.scrollTop;
    }
    this.m_mode = mode;
    page.panes.dataset["mode"] = mode;
    page.editorHost.hidden = mode === "read";
    page.previewHost.hidden = mode === "source";
    for (const button of page.modeButtons) {
      button.setAttribute("aria-pressed", String(button.dataset["mode"] === mode));
    }
    view.requestMeasure();
    this.cancelScrollRestore();
    const remembered = this.m_editorScroll;
    if (mode !== "read" && restoreScroll && remembered !== null) {
      this.m_restoreFrame = requestAnimationFrame(() => {
        this.m_restoreFrame = null;
        view.scrollDOM.scrollTop = remembered;
      });
    }
    this.m_session.runEditCycle();
  }

  /** Find works on the source: read mode gives way to source first. */
  leaveRead(): void {
    if (this.m_mode === "read") {
      this.setMode("source");
    }
  }

  edited(): void {
    if (this.m_mode !== "source") {
      this.m_session.page.setPreviewStatus(kUpdatingPreview);
    }
  }

  settled(): void {
    this.m_pending = true;
    this.requestRender();
  }

  loaded(): void {
    this.m_outline.clear();
    this.m_patcher.clear();
    this.m_held = null;
    this.m_list = null;
    this.m_shown = null;
    this.m_loads += 1;
    this.m_editorScroll = null;
    this.cancelScrollRestore();
  }

  revealEditor(): void {
    if (this.m_mode === "read") {
      this.setMode("split", false);
    }
  }

  compositionEnded(): void {
    const held = this.m_held;
    this.m_held = null;
    if (held !== null) {
      this.apply(held);
    }
    this.requestRender();
  }

  /** Scrolls the preview so that the element of a 1-based source line is at its top. */
  scrollPreviewTo(line: number): void {
    const target = this.m_patcher.elementForLine(line);
    if (target === null) {
      return;
    }
    const preview = this.m_session.page.previewHost;
    preview.scrollTop += target.getBoundingClientRect().top - preview.getBoundingClientRect().top;
  }

  /** The editor text as a call sends it: an edit of the text the host kept from the last
   * preview when the page holds that list, otherwise whole. While the editor has not changed
   * since, the text is not even read. */
  sentText(): SentText {
    const held = this.m_list;
    const editor = this.m_session.editor;
    if (held !== null && held.doc === editor.doc) {
      return { text: "", base: held.list, unchanged_start: held.bytes, unchanged_end: 0 };
    }
    return sentAgainst(held, editor.text());
  }

  /** Posts one render request unless one is in flight, nothing is pending or a composition is open. */
  private requestRender(): void {
    const editor = this.m_session.editor;
    if (!mayRequest({ inFlight: this.m_inFlight, pending: this.m_pending, composing: editor.composing })) {
      return;
    }
    this.m_pending = false;
    // A plain browser has no renderer; the page there only shows the interface.
    if (!isDesktop()) {
      return;
    }
    this.m_inFlight = true;
    const revision = this.m_session.revision;
    const doc = editor.doc;
    const text = editor.text();
    const preview = wantsPreview(this.m_mode, text.length);
    void this.post(revision, text, doc, preview);
  }

  private async post(revision: number, text: string, doc: object, preview: boolean): Promise<void> {
    let held = this.m_list;
    const loads = this.m_loads;
    let answer: RenderAnswer | null;
    let decoded: RenderAnswer | null = null;
    let bytes = 0;
    try {
      if (held !== null) {
        // Naming the held list lets the page send only the edited span of the text, and the
        // host answer only the blocks that changed.
        const sent = sentAgainst(held, text);
        const middle = this.m_encoder.encode(sent.text);
        bytes = ("unchanged_start" in sent ? sent.unchanged_start + sent.unchanged_end : 0) + middle.length;
        decoded = decodeAnswer(await invoke("render_preview", { revision, preview, ...sent, text: middle }));
        if (decoded === null) {
          // The host no longer holds that text: the whole text goes, against no list.
          held = null;
        }
      }
      if (decoded === null) {
        const whole = this.m_encoder.encode(text);
        bytes = whole.length;
        decoded = decodeAnswer(await invoke("render_preview", { revision, text: whole, preview }));
      }
      if (decoded === null) {
        throw new Error(kRenderFailed);
      }
      answer = withWholeBlocks(decoded, held);
    } catch (failure) {
      this.fail(failure);
      return;
    }
    this.m_inFlight = false;
    if (answer === null) {
      // It reuses blocks this page does not hold: ask again for the whole list.
      this.m_list = null;
      this.m_shown = null;
      this.m_pending = true;
      this.requestRender();
      return;
    }
    if (answer.list !== null && loads === this.m_loads) {
      if (answer.blocks !== null) {
        this.m_list = { list: answer.list, blocks: answer.blocks, text, bytes, doc };
        this.m_shown = keptAfter(this.m_shown, decoded?.reuse ?? null);
      } else {
        // Without blocks (source mode, a paused preview) the host keeps the new text with the
        // blocks held before, which the preview still shows.
        this.m_list = { list: answer.list, blocks: held?.blocks ?? [], text, bytes, doc };
        this.m_shown = held === null ? null : this.m_shown;
      }
    }
    if (this.m_session.editor.composing) {
      this.m_held = answer;
      return;
    }
    this.apply(answer);
    this.requestRender();
  }

  private fail(failure: unknown): void {
    this.m_inFlight = false;
    const page = this.m_session.page;
    if (cleanMessage(failure) === kImagesFailed) {
      // Nothing renders until the next edit, view change or load asks again.
      page.showError(kImagesFailed);
      this.requestRender();
      return;
    }
    this.m_pending = false;
    page.showError(kRenderFailed);
    page.setPreviewStatus("");
  }

  /** Applies an answer for the current revision: outline, preview blocks, count, paused notice. */
  private apply(answer: RenderAnswer): void {
    const session = this.m_session;
    if (answer.revision !== session.revision) {
      return;
    }
    const page = session.page;
    this.m_outline.show(answer.headings);
    if (answer.blocks !== null && this.m_mode !== "source") {
      const preview = page.previewHost;
      const offset = preview.scrollTop;
      const current = this.m_list !== null && this.m_list.list === answer.list;
      try {
        this.lastPatch = this.m_patcher.patch(answer.blocks, current ? this.m_shown : null);
        this.m_shown = current ? kAllShown : null;
      } catch (failure) {
        this.m_shown = null;
        page.showError(failure);
      }
      preview.scrollTop = offset;
    }
    page.setCount(countText(answer.characters, kindLabel(session.name)));
    if (this.m_mode !== "source" && answer.blocks === null) {
      this.m_patcher.showText(kPausedText);
      page.setPreviewStatus(kLargeDocumentStatus);
    } else {
      page.setPreviewStatus("");
    }
  }

  /** An outline entry: show the editor, put the caret on the heading, bring the preview along. */
  private goToHeading(line: number): void {
    if (this.m_mode === "read") {
      this.setMode("split", false);
    }
    this.m_session.editor.jump(line);
    this.scrollPreviewTo(line);
  }

  /** In split mode the preview follows the editor's scrolling, never the other way round. */
  private followEditor(): void {
    if (this.m_mode !== "split") {
      return;
    }
    const view = this.m_session.editor.view;
    const probe = view.scrollDOM.getBoundingClientRect().top + kScrollProbe;
    const block = view.lineBlockAtHeight(probe - view.documentTop);
    this.scrollPreviewTo(view.state.doc.lineAt(block.from).number);
  }

  private cancelScrollRestore(): void {
    if (this.m_restoreFrame !== null) {
      cancelAnimationFrame(this.m_restoreFrame);
      this.m_restoreFrame = null;
    }
  }

  private onPreviewClick(event: MouseEvent): void {
    const preview = this.m_session.page.previewHost;
    const link = linkOf(event.target, preview);
    if (link === null) {
      return;
    }
    event.preventDefault();
    void this.followLink(link.getAttribute("href"));
  }

  private async followLink(href: string | null): Promise<void> {
    const page = this.m_session.page;
    const target = classifyLink(href);
    if (target.kind === "fragment") {
      this.goToFragment(target.name);
      return;
    }
    if (target.kind === "web" && isDesktop()) {
      try {
        await invoke("open_document_link", { url: target.url });
        page.setStatusText(kLinkOpened);
      } catch (failure) {
        page.showError(failure);
      }
      return;
    }
    page.setStatusText(kLinkNeedsDesktop);
  }

  private goToFragment(name: string): void {
    const preview = this.m_session.page.previewHost;
    const target =
      name === "" ? undefined : Array.from(preview.querySelectorAll<HTMLElement>("[id]")).find((node) => node.id === name);
    if (target === undefined) {
      this.m_session.page.setStatusText(kHeadingNotFound);
      return;
    }
    preview.scrollTop += target.getBoundingClientRect().top - preview.getBoundingClientRect().top;
    target.focus({ preventScroll: true });
  }
}

/** The link element a click inside the preview landed on, if any. */
function linkOf(target: EventTarget | null, preview: HTMLElement): HTMLAnchorElement | null {
  if (!(target instanceof Element)) {
    return null;
  }
  const link = target.closest("a");
  return link !== null && preview.contains(link) ? link : null;
}
