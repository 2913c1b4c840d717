// The Markdown source editor: CodeMirror 6 configured for the Writer, behind a small wrapper.

import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import {
  bracketMatching,
  defaultHighlightStyle,
  foldGutter,
  indentOnInput,
  syntaxHighlighting,
} from "@codemirror/language";
import { openSearchPanel, search, searchKeymap } from "@codemirror/search";
import { Compartment, EditorSelection, EditorState, type Extension, type Text } from "@codemirror/state";
import {
  crosshairCursor,
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  rectangularSelection,
  type ViewUpdate,
} from "@codemirror/view";

/** A caret position, both numbers 1-based. */
export interface Caret {
  line: number;
  column: number;
}

/** What the editor reports to the Writer. */
export interface EditorOptions {
  /** The element the editor is placed in. */
  parent: HTMLElement;
  /** Every document change made by the user or by insert(); loads are not reported. */
  onChange(update: ViewUpdate): void;
  /** Every change of document or selection, as the main caret's position. */
  onCaret(caret: Caret): void;
  /** An input-method composition ended. */
  onCompositionEnd(): void;
  /** Behaviours that take precedence over the default bindings (list continuation, formatting). */
  extensions?: Extension[];
}

export class MarkdownEditor {
  readonly view: EditorView;
  private readonly m_readOnly = new Compartment();
  private readonly m_behaviours = new Compartment();
  private m_behaviourList: Extension[];
  private m_frozen = false;

  constructor(private readonly m_options: EditorOptions, text: string) {
    this.m_behaviourList = m_options.extensions ?? [];
    this.view = new EditorView({ state: this.createState(text), parent: m_options.parent });
    this.view.contentDOM.addEventListener("compositionend", () => {
      // CodeMirror closes its own composition state after the event; report afterwards.
      queueMicrotask(() => m_options.onCompositionEnd());
    });
  }

  /** The current document. The same object until the next change, so it doubles as a version. */
  get doc(): Text {
    return this.view.state.doc;
  }

  text(): string {
    return this.view.state.doc.toString();
  }

  /** True while an input-method composition is open. */
  get composing(): boolean {
    return this.view.composing;
  }

  get frozen(): boolean {
    return this.m_frozen;
  }

  /** Replaces the whole state (clearing undo history) without reporting a change. */
  load(text: string): void {
    this.view.setState(this.createState(text));
  }

  /** Opens the search panel at the top of the editor. */
  find(): void {
    openSearchPanel(this.view);
  }

  /** Switches read-only on or off. */
  freeze(frozen: boolean): void {
    this.m_frozen = frozen;
    this.view.dispatch({ effects: this.m_readOnly.reconfigure(EditorState.readOnly.of(frozen)) });
  }

  /** Puts the caret at the start of a line (clamped), scrolls it to the top and focuses. */
  jump(line: number): void {
    const doc = this.view.state.doc;
    const target = doc.line(Math.min(Math.max(1, Math.trunc(line)), doc.lines));
    this.view.dispatch({
      selection: EditorSelection.cursor(target.from),
      effects: EditorView.scrollIntoView(target.from, { y: "start" }),
    });
    this.view.focus();
  }

  /** Puts the caret at a line and column (column clamped to the line) and scrolls it into view. */
  placeCaret(caret: Caret): void {
    const doc = this.view.state.doc;
    const line = doc.line(Math.min(Math.max(1, caret.line), doc.lines));
    const position = line.from + Math.min(Math.max(0, caret.column - 1), line.length);
    this.view.dispatch({
      selection: EditorSelection.cursor(position),
      effects: EditorView.scrollIntoView(position, { y: "center" }),
    });
  }

  /** The main caret's position. */
  caret(): Caret {
    return caretOf(this.view.state);
  }

  /** Replaces the whole text as a user edit: reported, undoable, counted as a change. */
  replaceAllAsEdit(text: string): void {
    this.view.dispatch({
      changes: { from: 0, to: this.view.state.doc.length, insert: text },
      selection: EditorSelection.cursor(0),
      userEvent: "input",
    });
  }

  focus(): void {
    this.view.focus();
  }

  /**
   * Installs the editing behaviours (continuation, formatting keys, paste and drop handling).
   * They keep their precedence over the default bindings and survive every load.
   */
  setBehaviours(extensions: Extension[]): void {
    this.m_behaviourList = extensions;
    this.view.dispatch({ effects: this.m_behaviours.reconfigure(extensions) });
  }

  private createState(text: string): EditorState {
    return EditorState.create({ doc: text, extensions: this.extensions() });
  }

  private extensions(): Extension[] {
    return [
      this.m_behaviours.of(this.m_behaviourList),
      lineNumbers(),
      highlightActiveLineGutter(),
      foldGutter({ openText: "⌄", closedText: "›" }),
      history(),
      drawSelection(),
      dropCursor(),
      EditorState.allowMultipleSelections.of(true),
      rectangularSelection(),
      crosshairCursor(),
      indentOnInput(),
      bracketMatching(),
      highlightActiveLine(),
      search({ top: true }),
      markdown(),
      syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
      EditorView.lineWrapping,
      EditorView.contentAttributes.of({ "aria-label": "Markdown source", spellcheck: "false" }),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab]),
      this.m_readOnly.of(EditorState.readOnly.of(this.m_frozen)),
      EditorView.updateListener.of((update) => this.report(update)),
    ];
  }

  private report(update: ViewUpdate): void {
    if (update.docChanged) {
      this.m_options.onChange(update);
    }
    if (update.docChanged || update.selectionSet) {
      this.m_options.onCaret(caretOf(update.state));
    }
  }
}

function caretOf(state: EditorState): Caret {
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head);
  return { line: line.number, column: head - line.from + 1 };
}
