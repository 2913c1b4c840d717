// List and quote continuation on Enter: the rules over the text before the cursor, and the
// editor command that applies them as one undo step.

import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, type EditorState, type StateCommand, type Transaction } from "@codemirror/state";
import { isolateHistory } from "@codemirror/commands";

/** What Enter does on a line: replace the text before the cursor, insert at it, or nothing of ours. */
export type Continuation =
  | { kind: "replace"; text: string }
  | { kind: "insert"; text: string };

const kListItem =
  /^([ \t]*)((?:> )*)(?:([-+*])( +)(\[[ xX]\](?: +|$))?|(\d{1,9})([.)])( +))(.*)$/;
const kQuoteLine = /^([ \t]*)((?:> )+)(.*)$/;

/** The quote markers with the last "> " removed. */
function dropLastMarker(markers: string): string {
  return markers.slice(0, Math.max(0, markers.length - 2));
}

/**
 * The continuation for the text from the line start to the cursor; `atLineEnd` tells whether
 * the cursor stands at the end of its line. Null means the default Enter applies.
 */
export function continuationFor(before: string, atLineEnd: boolean): Continuation | null {
  const item = kListItem.exec(before);
  if (item !== null) {
    const [, indent = "", markers = "", bullet, , task, number, delimiter, , content = ""] = item;
    if (content.trim() === "" && atLineEnd) {
      return { kind: "replace", text: indent + dropLastMarker(markers) };
    }
    const marker =
      bullet !== undefined
        ? `${bullet} ${task !== undefined ? "[ ] " : ""}`
        : `${Number(number) + 1}${delimiter} `;
    return { kind: "insert", text: `\n${indent}${markers}${marker}` };
  }
  const quote = kQuoteLine.exec(before);
  if (quote !== null) {
    const [, indent = "", markers = "", rest = ""] = quote;
    if (rest.trim() === "" && atLineEnd) {
      return { kind: "replace", text: indent + dropLastMarker(markers) };
    }
    return { kind: "insert", text: `\n${indent}${markers}` };
  }
  return null;
}

const kCodeBlocks = new Set(["FencedCode", "CodeBlock", "CodeText"]);

/**
 * True when the position lies inside code according to the Markdown syntax tree: in a code
 * block (up to its end), or strictly inside an inline code span (a caret just after the closing
 * backtick is in ordinary text).
 */
export function insideCode(state: EditorState, position: number): boolean {
  // The editor parses what it shows, so the caret's surroundings are normally in the tree
  // already; only a tree that stops short of the caret gets a short budget to reach it.
  let tree = syntaxTree(state);
  if (tree.length < position) {
    tree = ensureSyntaxTree(state, position, 8) ?? tree;
  }
  for (let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(position, -1); node !== null;
       node = node.parent) {
    if (kCodeBlocks.has(node.name) || (node.name === "InlineCode" && position < node.to)) {
      return true;
    }
  }
  return false;
}

/** The transaction Enter continuation makes in this state, or null when it does not apply. */
export function continuationTransaction(state: EditorState): Transaction | null {
  const selection = state.selection;
  if (state.readOnly || selection.ranges.length !== 1 || !selection.main.empty) {
    return null;
  }
  const head = selection.main.head;
  if (insideCode(state, head)) {
    return null;
  }
  const line = state.doc.lineAt(head);
  const result = continuationFor(state.sliceDoc(line.from, head), head === line.to);
  if (result === null) {
    return null;
  }
  const from = result.kind === "replace" ? line.from : head;
  return state.update({
    changes: { from, to: head, insert: result.text },
    selection: EditorSelection.cursor(from + result.text.length),
    scrollIntoView: true,
    userEvent: "input",
    annotations: isolateHistory.of("full"),
  });
}

/**
 * Enter with list and quote continuation; declines (so the next binding handles Enter) with a
 * selection, several cursors, a read-only editor or the cursor in code. The composition check
 * is the caller's: the key handler never runs while a composition is open.
 */
export const continueMarkup: StateCommand = ({ state, dispatch }) => {
  const transaction = continuationTransaction(state);
  if (transaction === null) {
    return false;
  }
  dispatch(transaction);
  return true;
};
