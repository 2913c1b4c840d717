// Image insertion from the picker, the clipboard or a drop: one at a time, prepared to fit,
// and written only where the document still is as it was when the request began.

import { EditorSelection, type EditorState, type Text, type TransactionSpec } from "@codemirror/state";
import { kImageFileLimit, kImageTooLarge, prepareImage, type RasterKit } from "./image-prepare";

export const kDocumentCharacterLimit = 8_388_608;
export const kDraftChangedForImage = "The draft changed. Insert the image again at the current cursor.";
export const kImageOverDocumentLimit = "The image exceeds the document size limit.";
const kDescription = "Image description";

/** The part of the editor view the inserter uses. */
export interface EditorTarget {
  readonly state: EditorState;
  dispatch(spec: TransactionSpec): void;
  focus(): void;
}

/** What the inserter needs from the Writer. */
export interface ImageInsertionHost {
  readonly view: EditorTarget;
  /** The bytes of a picked file, or null when the picker was cancelled. */
  pick(): Promise<Uint8Array | null>;
  showError(failure: unknown): void;
  readonly kit: RasterKit;
}

/** The Markdown written for one prepared picture. */
export function imageInsertion(dataUrl: string): string {
  return `\n\n![${kDescription}](${dataUrl})\n\n`;
}

export class ImageInserter {
  private m_running = false;
  private m_button: HTMLButtonElement | null = null;

  constructor(private readonly m_host: ImageInsertionHost) {}

  /** The toolbar button disabled while an insertion runs. */
  attachButton(button: HTMLButtonElement): void {
    this.m_button = button;
  }

  get running(): boolean {
    return this.m_running;
  }

  /** Asks the host's picker for a file and inserts it at the selection. */
  fromPicker(): Promise<void> {
    return this.insert(() => this.m_host.pick());
  }

  /** Inserts a pasted or dropped file at a range (the selection when none is given). */
  fromFile(file: File, range?: { from: number; to: number }): Promise<void> {
    return this.insert(async () => {
      if (file.size > kImageFileLimit) {
        throw new Error(kImageTooLarge);
      }
      return new Uint8Array(await file.arrayBuffer());
    }, range);
  }

  private async insert(source: () => Promise<Uint8Array | null>, range?: { from: number; to: number }): Promise<void> {
    const view = this.m_host.view;
    if (this.m_running || view.state.readOnly) {
      return;
    }
    this.m_running = true;
    this.setButtonDisabled(true);
    const doc = view.state.doc;
    const { from, to } = range ?? view.state.selection.main;
    try {
      const bytes = await source();
      if (bytes === null) {
        return;
      }
      this.ensureUnchanged(doc);
      const url = await prepareImage(bytes, this.m_host.kit);
      this.ensureUnchanged(doc);
      const insert = imageInsertion(url);
      if (doc.length - (to - from) + insert.length > kDocumentCharacterLimit) {
        throw new Error(kImageOverDocumentLimit);
      }
      const start = from + "\n\n![".length;
      view.dispatch({
        changes: { from, to, insert },
        selection: EditorSelection.single(start, start + kDescription.length),
        scrollIntoView: true,
        userEvent: "input",
      });
      view.focus();
    } catch (failure) {
      this.m_host.showError(failure);
    } finally {
      this.m_running = false;
      this.setButtonDisabled(false);
    }
  }

  /** The document must be the one the request began with, and still editable. */
  private ensureUnchanged(doc: Text): void {
    const state = this.m_host.view.state;
    if (state.doc !== doc || state.readOnly) {
      throw new Error(kDraftChangedForImage);
    }
  }

  private setButtonDisabled(disabled: boolean): void {
    if (this.m_button !== null) {
      this.m_button.disabled = disabled;
    }
  }
}
