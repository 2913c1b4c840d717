// The paste pipeline: a link over the selection, spreadsheet cells as a table, rich HTML as
// Markdown, else the plain text; pasted and dropped image files go to image insertion.

import type { Text } from "@codemirror/state";
import { EditorView, type ViewUpdate } from "@codemirror/view";
import { kLargestConverted, linkOverSelection, spreadsheetTable } from "./paste-rules";

/** What the pipeline needs from the Writer. */
export interface PasteHost {
  /** Converts clipboard HTML to Markdown (null: no result); absent outside the desktop app. */
  readonly convertHtml: ((html: string) => Promise<string | null>) | null;
  /** Inserts an image file at a range (the selection when none is given). */
  insertImage(file: File, range?: { from: number; to: number }): void;
}

/** A paste waiting for the host's conversion: where it goes, followed through later edits. */
interface PendingPaste {
  from: number;
  to: number;
  doc: Text;
}

/** The first file of a list whose type is an image type. */
export function firstImageFile(files: FileList | null | undefined): File | null {
  for (const file of files ?? []) {
    if (file.type.startsWith("image/")) {
      return file;
    }
  }
  return null;
}

export class PastePipeline {
  private readonly m_pending = new Set<PendingPaste>();

  constructor(private readonly m_host: PasteHost) {}

  /** The editor extension: paste and drop handlers, and the tracking of waiting pastes. */
  extension() {
    return [
      EditorView.domEventHandlers({
        paste: (event, view) => this.paste(event, view),
        drop: (event, view) => this.drop(event, view),
      }),
      EditorView.updateListener.of((update) => this.follow(update)),
    ];
  }

  private paste(event: ClipboardEvent, view: EditorView): boolean {
    const data = event.clipboardData;
    const state = view.state;
    if (data === null || state.readOnly || state.selection.ranges.length !== 1 || view.composing) {
      return false;
    }
    const text = data.getData("text/plain");
    const html = data.getData("text/html");
    if (text === "") {
      const image = firstImageFile(data.files);
      if (image !== null) {
        event.preventDefault();
        this.m_host.insertImage(image);
        return true;
      }
      if (html === "") {
        return false;
      }
    }
    const main = state.selection.main;
    const converted = linkOverSelection(state.sliceDoc(main.from, main.to), text) ?? spreadsheetTable(text);
    if (converted !== null) {
      event.preventDefault();
      insertAt(view, main.from, main.to, converted);
      return true;
    }
    const convertHtml = this.m_host.convertHtml;
    if (html !== "" && html.length <= kLargestConverted && convertHtml !== null) {
      event.preventDefault();
      void this.convertThenInsert(view, convertHtml(html), text, { from: main.from, to: main.to, doc: state.doc });
      return true;
    }
    // The plain text as it is: the component's own paste does exactly that.
    return false;
  }

  private drop(event: DragEvent, view: EditorView): boolean {
    const image = firstImageFile(event.dataTransfer?.files);
    if (image === null) {
      return false;
    }
    event.preventDefault();
    if (view.state.readOnly) {
      return true;
    }
    const at = view.posAtCoords({ x: event.clientX, y: event.clientY });
    this.m_host.insertImage(image, at === null ? undefined : { from: at, to: at });
    return true;
  }

  private async convertThenInsert(view: EditorView, conversion: Promise<string | null>, text: string,
                                  pending: PendingPaste): Promise<void> {
    this.m_pending.add(pending);
    let markdown: string | null = null;
    try {
      markdown = await conversion;
    } catch {
      // A conversion that fails is a converter without a result: the plain text applies.
      markdown = null;
    } finally {
      this.m_pending.delete(pending);
    }
    const state = view.state;
    // A load replaced the document, or an operation froze it: the paste has nowhere to go.
    if (state.doc !== pending.doc || state.readOnly) {
      return;
    }
    const insert = markdown ?? text;
    if (insert !== "") {
      insertAt(view, pending.from, pending.to, insert);
    }
  }

  /** Edits made while a conversion runs move the waiting paste's range with them. */
  private follow(update: ViewUpdate): void {
    if (!update.docChanged) {
      return;
    }
    for (const pending of this.m_pending) {
      if (pending.doc !== update.startState.doc) {
        continue;
      }
      pending.from = update.changes.mapPos(pending.from, -1);
      pending.to = Math.max(pending.from, update.changes.mapPos(pending.to, 1));
      pending.doc = update.state.doc;
    }
  }
}

/** Replaces a range with pasted text, puts the caret after it and scrolls it into view. */
function insertAt(view: EditorView, from: number, to: number, insert: string): void {
  const text = view.state.toText(insert);
  view.dispatch({
    changes: { from, to, insert: text },
    selection: { anchor: from + text.length },
    scrollIntoView: true,
    userEvent: "input.paste",
  });
}
