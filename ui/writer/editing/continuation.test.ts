import { history, undo } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { continuationFor, continuationTransaction } from "./continuation";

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
