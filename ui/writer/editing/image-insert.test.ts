import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { readImageHeader } from "./image-header";
import {
  ImageInserter,
  kDocumentCharacterLimit,
  kDraftChangedForImage,
  kImageOverDocumentLimit,
  type EditorTarget,
} from "./image-insert";
import type { RasterKit } from "./image-prepare";

/** An editor stand-in over a real EditorState: dispatch applies the transaction. */
class Target implements EditorTarget {
  focused = 0;
  constructor(public state: EditorState) {}
  dispatch(spec: TransactionSpec): void {
    this.state = this.state.update(spec).state;
  }
  focus(): void {
    this.focused += 1;
  }
}

/** A 2 x 2 PNG: small enough to be embedded as it is. */
const kPng = new Uint8Array([
  137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0, 253, 212, 154,
  115,
]);

const kit: RasterKit = {
  async decode(bytes) {
    const header = readImageHeader(bytes)!;
    return { width: header.width, height: header.height, close: () => undefined };
  },
  async encode() {
    throw new Error("not expected");
  },
};

/** A picker whose answer the test gives later. */
function deferredPicker() {
  let answer: (bytes: Uint8Array | null) => void = () => undefined;
  let calls = 0;
  const pick = () => {
    calls += 1;
    return new Promise<Uint8Array | null>((resolve) => {
      answer = resolve;
    });
  };
  return { pick, answer: (bytes: Uint8Array | null) => answer(bytes), calls: () => calls };
}

function setup(text: string, at: number, readOnly = false) {
  const target = new Target(EditorState.create({
    doc: text,
    selection: EditorSelection.cursor(at),
    extensions: EditorState.readOnly.of(readOnly),
  }));
  const errors: string[] = [];
  const picker = deferredPicker();
  const inserter = new ImageInserter({
    view: target,
    pick: picker.pick,
    showError: (failure) => errors.push(failure instanceof Error ? failure.message : String(failure)),
    kit,
  });
  return { target, errors, picker, inserter };
}

describe("ImageInserter", () => {
  it("inserts the picture at the remembered selection and selects its description", async () => {
    const { target, errors, picker, inserter } = setup("ab", 1);
    const done = inserter.fromPicker();
    picker.answer(kPng);
    await done;
    expect(errors).toEqual([]);
    const text = target.state.doc.toString();
    expect(text.startsWith("a\n\n![Image description](data:image/png;base64,")).toBe(true);
    expect(text.endsWith(")\n\nb")).toBe(true);
    const { from, to } = target.state.selection.main;
    expect(target.state.sliceDoc(from, to)).toBe("Image description");
    expect(target.focused).toBe(1);
  });

  it("ignores a second request while one runs", async () => {
    const { target, picker, inserter } = setup("", 0);
    const first = inserter.fromPicker();
    expect(inserter.running).toBe(true);
    await inserter.fromPicker();
    expect(picker.calls()).toBe(1);
    picker.answer(null);
    await first;
    expect(inserter.running).toBe(false);
    expect(target.state.doc.toString()).toBe("");
  });

  it("refuses when the document changed while the picker was open", async () => {
    const { target, errors, picker, inserter } = setup("ab", 2);
    const done = inserter.fromPicker();
    target.dispatch({ changes: { from: 0, insert: "x" } });
    picker.answer(kPng);
    await done;
    expect(errors).toEqual([kDraftChangedForImage]);
    expect(target.state.doc.toString()).toBe("xab");
  });

  it("does nothing in a read-only editor", async () => {
    const { picker, inserter } = setup("ab", 2, true);
    await inserter.fromPicker();
    expect(picker.calls()).toBe(0);
  });

  it("refuses an insertion that would take the document over 8 MiB", async () => {
    const { target, errors, picker, inserter } = setup("x".repeat(kDocumentCharacterLimit - 50), 0);
    const done = inserter.fromPicker();
    picker.answer(kPng);
    await done;
    expect(errors).toEqual([kImageOverDocumentLimit]);
    expect(target.state.doc.length).toBe(kDocumentCharacterLimit - 50);
  });
});
