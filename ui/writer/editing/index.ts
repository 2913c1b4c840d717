// Installs the editing behaviours on the Writer's editor: Enter continuation, formatting keys
// and toolbar, the paste pipeline, image insertion and the table editor.

import { redo, undo } from "@codemirror/commands";
import { Prec } from "@codemirror/state";
import { keymap, type EditorView } from "@codemirror/view";
import { invoke, isDesktop } from "../../lib/host";
import type { MarkdownEditor } from "../editor";
import { blockStarts } from "./block-starts";
import { canvasKit } from "./canvas-kit";
import { continueMarkup } from "./continuation";
import { formatCommand, type FormatName } from "./formatting";
import { ImageInserter } from "./image-insert";
import { PastePipeline } from "./paste";
import { openTableEditor } from "./table-editor";
import { buildToolbar, keyBinding, kFormatButtons } from "./toolbar";

/** What the behaviours need from the Writer. */
export interface EditingContext {
  editor: MarkdownEditor;
  /** The element the "Insert and edit" bar follows. */
  documentBar: HTMLElement;
  showError(failure: unknown): void;
  mac: boolean;
}

/** Runs a formatting command unless the editor is read-only or composing, then focuses it. */
function runFormat(view: EditorView, format: FormatName): boolean {
  if (view.composing) {
    return false;
  }
  const done = formatCommand(format)(view);
  view.focus();
  return done;
}

/** Installs everything; returns the image inserter (its state is what callers may ask about). */
export function installEditing(context: EditingContext): ImageInserter {
  const view = context.editor.view;
  const inserter = new ImageInserter({
    view,
    pick: () => invoke("pick_writer_image"),
    showError: (failure) => context.showError(failure),
    kit: canvasKit,
  });
  const paste = new PastePipeline({
    convertHtml: isDesktop() ? (html) => invoke("convert_html", { html, mode: "paste" }) : null,
    insertImage: (file, range) => void inserter.fromFile(file, range),
  });
  const formatKeys = kFormatButtons.flatMap((entry) => {
    const key = keyBinding(entry);
    return key === null ? [] : [{ key, run: (target: EditorView) => runFormat(target, entry.format), preventDefault: true }];
  });
  context.editor.setBehaviours([
    Prec.highest(keymap.of([{ key: "Enter", run: (target) => !target.composing && continueMarkup(target) }])),
    blockStarts,
    Prec.high(keymap.of(formatKeys)),
    Prec.highest(paste.extension()),
  ]);
  const toolbar = buildToolbar(
    context.documentBar,
    {
      format: (format) => void runFormat(view, format),
      insertImage: () => void inserter.fromPicker(),
      editTable: () => openTableEditor({ view, showError: (failure) => context.showError(failure) }),
      undo: () => {
        undo(view);
        view.focus();
      },
      redo: () => {
        redo(view);
        view.focus();
      },
    },
    context.mac,
  );
  inserter.attachButton(toolbar.imageButton);
  return inserter;
}
