// List and quote continuation on Enter: the rules over the text before the cursor, and the
// editor command that applies them as one undo step.

import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, type EditorState, type StateCommand, type Transaction } from "@codemirror/state";
import { isolateHistory } from "@codemirror/commands";
import type { Tree } from "@lezer/common";
import { lineContext, parseFrom, restartLine } from "./block-starts";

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

/** Text a parse from a restart point may read to reach the caret's line. */
const kLocalReach = 128 * 1024;

/**
 * True when a tree puts the position inside code: in a code block (up to its end), or strictly
 * inside an inline code span (a caret just after the closing backtick is in ordinary text).
 */
function codeInTree(tree: Tree, position: number): boolean {
  for (let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(position, -1); node !== null;
       node = node.parent) {
    if (kCodeBlocks.has(node.name) || (node.name === "InlineCode" && position < node.to)) {
      return true;
    }
  }
  return false;
}

/**
 * True when the position lies inside code according to the Markdown syntax tree of the whole
 * document. Exact whenever the answer comes from the editor's tree where it is final or from a
 * parse begun at a restart point; only with neither near enough does it fall back to the tree
 * with a short budget, which may still stop before the position.
 */
export function insideCode(state: EditorState, position: number): boolean {
  const doc = state.doc;
  const tree = syntaxTree(state);
  if (tree.length >= doc.length) {
    return codeInTree(tree, position);
  }
  // A partial tree is final up to the line where its last top-level block begins.
  const line = doc.lineAt(position);
  let last = tree.topNode.lastChild;
  if (last !== null && position <= doc.lineAt(last.from).from) {
    return codeInTree(tree, position);
  }
  const context = lineContext(state, line.from, kLocalReach);
  if (context.openFence !== null && line.from > context.openFence) {
    return true;
  }
  let start = context.start;
  for (let steps = 0; last !== null && steps < 8; steps++, last = last.prevSibling) {
    const candidate = restartLine(doc, last.from);
    if (candidate !== null) {
      start = Math.max(start, candidate);
      break;
    }
  }
  if (line.from - start <= kLocalReach) {
    return codeInTree(parseFrom(state, start, position), position - start);
  }
  return codeInTree(ensureSyntaxTree(state, position, 8) ?? tree, position);
}

/** The performance measure of the last Enter continuation check. */
export const kEnterMeasure = "quorvello-enter-continuation";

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
  const start = performance.now();
  const transaction = continuationTransaction(state);
  // The command's own work (deciding and building the change), for the editing benchmark.
  performance.clearMeasures(kEnterMeasure);
  performance.measure(kEnterMeasure, { start, end: performance.now() });
  if (transaction === null) {
    return false;
  }
  dispatch(transaction);
  return true;
};
