import { history, undo } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, type Text } from "@codemirror/state";
import type { Tree } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { blockStartsField, needsScan, scanStep, storeStarts } from "./block-starts";
import { continuationFor, continuationTransaction, insideCode } from "./continuation";

describe("continuationFor", () => {
  it.each([
    { before: "- item", end: true, expected: { kind: "insert", text: "\n- " } },
    { before: "* item", end: true, expected: { kind: "insert", text: "\n* " } },
    { before: "+ item", end: false, expected: { kind: "insert", text: "\n+ " } },
    { before: "  - nested", end: true, expected: { kind: "insert", text: "\n  - " } },
    { before: "1. first", end: true, expected: { kind: "insert", text: "\n2. " } },
    { before: "1) first", end: true, expected: { kind: "insert", text: "\n2) " } },
    { before: "9. ninth", end: true, expected: { kind: "insert", text: "\n10. " } },
    { before: "- [x] done", end: true, expected: { kind: "insert", text: "\n- [ ] " } },
    { before: "- [X] done", end: true, expected: { kind: "insert", text: "\n- [ ] " } },
    { before: "- [ ] open", end: true, expected: { kind: "insert", text: "\n- [ ] " } },
    { before: "> - quoted", end: true, expected: { kind: "insert", text: "\n> - " } },
    { before: "> > 3. deep", end: true, expected: { kind: "insert", text: "\n> > 4. " } },
    { before: "- ", end: true, expected: { kind: "replace", text: "" } },
    { before: "  -   ", end: true, expected: { kind: "replace", text: "  " } },
    { before: "- [ ] ", end: true, expected: { kind: "replace", text: "" } },
    { before: "3. ", end: true, expected: { kind: "replace", text: "" } },
    { before: "> - ", end: true, expected: { kind: "replace", text: "" } },
    { before: "  > > - ", end: true, expected: { kind: "replace", text: "  > " } },
    { before: "- ", end: false, expected: { kind: "insert", text: "\n- " } },
    { before: "> quoted words", end: true, expected: { kind: "insert", text: "\n> " } },
    { before: "  > > deeper", end: false, expected: { kind: "insert", text: "\n  > > " } },
    { before: "> ", end: true, expected: { kind: "replace", text: "" } },
    { before: "> >   ", end: true, expected: { kind: "replace", text: "> " } },
    { before: "> ", end: false, expected: { kind: "insert", text: "\n> " } },
    { before: "plain text", end: true, expected: null },
    { before: "-no space", end: true, expected: null },
    { before: "", end: true, expected: null },
    { before: "1.5 apples", end: true, expected: null },
    { before: ">no space", end: true, expected: null },
  ])("$before (line end $end)", ({ before, end, expected }) => {
    expect(continuationFor(before, end)).toEqual(expected);
  });
});

/** A state whose text has one "|" marking the cursor. */
function stateWithCursor(marked: string): EditorState {
  const at = marked.indexOf("|");
  return EditorState.create({
    doc: marked.slice(0, at) + marked.slice(at + 1),
    selection: EditorSelection.cursor(at),
    extensions: [markdown(), history()],
  });
}

function show(state: EditorState): string {
  const head = state.selection.main.head;
  const text = state.doc.toString();
  return text.slice(0, head) + "|" + text.slice(head);
}

describe("continuationTransaction", () => {
  it.each([
    { name: "continues a bullet", before: "- one|", after: "- one\n- |" },
    { name: "splits an item at the cursor", before: "- one| two", after: "- one\n- | two" },
    { name: "ends an empty item", before: "- one\n- |", after: "- one\n|" },
    { name: "ends an empty quoted bullet", before: "> - a\n> - |", after: "> - a\n|" },
    { name: "continues a quote", before: "> words|", after: "> words\n> |" },
    { name: "continues after inline code", before: "- use `x`|", after: "- use `x`\n- |" },
    { name: "numbered with a parenthesis", before: "1) a|", after: "1) a\n2) |" },
  ])("$name", ({ before, after }) => {
    const transaction = continuationTransaction(stateWithCursor(before));
    expect(transaction).not.toBeNull();
    expect(show(transaction!.state)).toBe(after);
  });

  it.each([
    { name: "inside a fenced code block", before: "```\n- item|\n```\n" },
    { name: "inside an indented code block", before: "para\n\n    - code|\n" },
    { name: "inside an inline code span", before: "- `a| b`" },
    { name: "on an ordinary line", before: "words|" },
  ])("declines $name", ({ before }) => {
    expect(continuationTransaction(stateWithCursor(before))).toBeNull();
  });

  it("declines with a selection, several cursors or a read-only editor", () => {
    const base = stateWithCursor("- item|");
    const selected = base.update({ selection: EditorSelection.single(2, 6) }).state;
    expect(continuationTransaction(selected)).toBeNull();
    const multi = EditorState.create({
      doc: "- a\n- b",
      selection: EditorSelection.create([EditorSelection.cursor(3), EditorSelection.cursor(7)]),
      extensions: [markdown(), EditorState.allowMultipleSelections.of(true)],
    });
    expect(continuationTransaction(multi)).toBeNull();
    const frozen = EditorState.create({
      doc: "- a",
      selection: EditorSelection.cursor(3),
      extensions: [markdown(), EditorState.readOnly.of(true)],
    });
    expect(continuationTransaction(frozen)).toBeNull();
  });

  it("is one undo step", () => {
    const start = stateWithCursor("- a\n- |");
    const ended = continuationTransaction(start)!.state;
    let undone = ended;
    undo({ state: ended, dispatch: (transaction) => void (undone = transaction.state) });
    expect(undone.doc.toString()).toBe("- a\n- ");
  });
});

const kFullTrees = new WeakMap<Text, Tree>();

/** The full syntax tree's answer: what the fast check must reproduce. */
function codeInFullTree(state: EditorState, position: number): boolean {
  let tree = kFullTrees.get(state.doc);
  if (tree === undefined) {
    tree = ensureSyntaxTree(EditorState.create({ doc: state.doc, extensions: [markdown()] }), state.doc.length, 1e9)!;
    kFullTrees.set(state.doc, tree);
  }
  for (let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(position, -1); node !== null;
       node = node.parent) {
    if (["FencedCode", "CodeBlock", "CodeText"].includes(node.name) || (node.name === "InlineCode" && position < node.to)) {
      return true;
    }
  }
  return false;
}

/** Runs the background scan for restart points to its end and stores the result. */
function scanned(state: EditorState): EditorState {
  let starts = state.field(blockStartsField);
  while (needsScan(starts, state.doc)) {
    starts = scanStep(state, starts);
  }
  return state.update({ effects: storeStarts.of({ doc: state.doc, starts }) }).state;
}

const kFiller = "## A heading\n\nSome words with `code` and *emphasis*,\non two lines.\n\n- an item\n- another item\n\n";

/** A large document (its initial tree stops far short of the end) with "|" marking the cursor. */
function largeState(head: string, tail: string, size = 200_000): EditorState {
  const filler = kFiller.repeat(Math.ceil(size / kFiller.length));
  const marked = head + filler + tail;
  const at = marked.indexOf("|");
  return EditorState.create({
    doc: marked.slice(0, at) + marked.slice(at + 1),
    selection: EditorSelection.cursor(at),
    extensions: [markdown(), history(), blockStartsField],
  });
}

describe("Enter continuation where the editor's tree stops short of the cursor", () => {
  it.each([
    { name: "inside a fence opened near the end", head: "", tail: "```\n- item|", continues: false },
    { name: "inside a tilde fence", head: "", tail: "~~~~\n```\n~~~\n- item|", continues: false },
    { name: "after a closed fence", head: "", tail: "```\ncode\n```\n\n- item|", continues: true },
    { name: "in a fence closed on the cursor's line", head: "", tail: "```\n- item```|", continues: false },
    { name: "inside an indented code block", head: "", tail: "para\n\n    - code|", continues: false },
    { name: "inside an inline code span over two lines", head: "", tail: "- `a\n  b| c`", continues: false },
    { name: "after inline code", head: "", tail: "- use `x`|", continues: true },
    { name: "inside a fence in a quote", head: "", tail: "> ```\n> - item|", continues: false },
    { name: "in a quote after its fence closed", head: "", tail: "> ```\n> x\n> ```\n> - item|", continues: true },
    { name: "inside a long fence opened early", head: kFiller.repeat(40) + "```\n", tail: "- item|", continues: false },
    { name: "after a long fence that closes", head: kFiller.repeat(40) + "```\n", tail: "```\n\n- item|", continues: true },
    { name: "in an HTML comment (not code)", head: "", tail: "<!--\n- item|", continues: true },
  ])("$name", ({ head, tail, continues }) => {
    const state = scanned(largeState(head, tail));
    const cursor = state.selection.main.head;
    expect(syntaxTree(state).length).toBeLessThan(cursor);
    expect(insideCode(state, cursor)).toBe(codeInFullTree(state, cursor));
    const transaction = continuationTransaction(state);
    expect(transaction !== null).toBe(continues);
  });

  it("keeps its answers exact through edits before the cursor", () => {
    let state = scanned(largeState("", "- item|"));
    const edits = [
      { at: 150_000, insert: "x" },
      { at: 60_000, insert: "\n\n```\n" },
      { at: 190_000, insert: "x" },
      { at: 60_002, insert: "~" },
      { at: 50_000, insert: "\n\n~~~\n" },
      { at: 180_000, insert: "\n~~~\n" },
      { at: 30_000, insert: "\n\n    indented\n" },
    ];
    for (const { at, insert } of edits) {
      state = state.update({ changes: { from: at, insert } }).state;
      const cursor = state.selection.main.head;
      expect(insideCode(state, cursor)).toBe(codeInFullTree(state, cursor));
      state = scanned(state);
      expect(insideCode(state, cursor)).toBe(codeInFullTree(state, cursor));
    }
    // Points reach the cursor again, so the check parses only a few KiB.
    const points = state.field(blockStartsField).points;
    expect(state.selection.main.head - points[points.length - 1]!).toBeLessThan(8192);
  });

  it("answers like the full tree from every restart point (seeded random documents)", () => {
    const pieces = ["para `code` words\nmore", "- a\n- `b`\n  - c", "> q\n> - r", "```\n- x\n```", "~~~~\n```\n~~~~",
      "    indented", "<!--\n```\n-->", "[a]: /u\n    text", "`span\nover lines`", "- ```\n  in item", "```", "# h"];
    let seed = 11;
    const random = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
    for (let round = 0; round < 4; round++) {
      const parts: string[] = [];
      for (let length = 0; length < 20_000; length += parts[parts.length - 1]!.length) {
        parts.push(pieces[Math.floor(random() * pieces.length)]! + (random() < 0.85 ? "\n\n" : "\n"));
      }
      let state = scanned(EditorState.create({ doc: parts.join(""), extensions: [markdown(), blockStartsField] }));
      for (let edit = 0; edit < 4; edit++) {
        for (let probe = 0; probe < 25; probe++) {
          const position = Math.floor(random() * (state.doc.length + 1));
          expect(insideCode(state, position)).toBe(codeInFullTree(state, position));
        }
        const at = Math.floor(random() * state.doc.length);
        state = state.update({ changes: { from: at, insert: pieces[Math.floor(random() * pieces.length)]! } }).state;
        if (edit % 2 === 1) {
          state = scanned(state);
        }
      }
    }
  }, 30_000);
});
