import { history, redo, undo } from "@codemirror/commands";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { formatEdit, formatTransaction, type FormatName } from "./formatting";

/** Text with the selection marked by "[" and "]" (or one "|" for an empty selection). */
function parse(marked: string): { text: string; from: number; to: number } {
  const caret = marked.indexOf("|");
  if (caret >= 0 && !marked.includes("[")) {
    return { text: marked.slice(0, caret) + marked.slice(caret + 1), from: caret, to: caret };
  }
  const from = marked.indexOf("{");
  const to = marked.indexOf("}") - 1;
  return { text: marked.replace("{", "").replace("}", ""), from, to };
}

/** The text after an edit with the selection marked as parse() reads it. */
function apply(marked: string, format: FormatName): string {
  const selected = parse(marked);
  const edit = formatEdit(selected, format);
  const text = selected.text.slice(0, edit.from) + edit.insert + selected.text.slice(edit.to);
  return text.slice(0, edit.selectFrom) + "{" + text.slice(edit.selectFrom, edit.selectTo) + "}" +
    text.slice(edit.selectTo);
}

// Selections are written {like this}; an empty one is "|" in the input.
describe("formatEdit", () => {
  it.each([
    { format: "bold", before: "a {word} b", after: "a **{word}** b" },
    { format: "bold", before: "a **{word}** b", after: "a {word} b" },
    { format: "bold", before: "a |b", after: "a **{bold text}**b" },
    { format: "italic", before: "{word}", after: "*{word}*" },
    { format: "italic", before: "*{word}*", after: "{word}" },
    { format: "italic", before: "x|", after: "x*{emphasis}*" },
    { format: "code", before: "{a + b}", after: "`{a + b}`" },
    { format: "code", before: "|", after: "`{code}`" },
    { format: "code", before: "{a `b` c}", after: "``{a `b` c}``" },
    { format: "code", before: "{a ``b`` c}", after: "```{a ``b`` c}```" },
    { format: "code", before: "{`tick}", after: "`` {`tick} ``" },
    { format: "code", before: "{tick`}", after: "`` {tick`} ``" },
    { format: "code", before: "`{x}`", after: "{x}" },
    { format: "code", before: "`` {`x} ``", after: "{`x}" },
    { format: "link", before: "see {docs}", after: "see [docs]({https://})" },
    { format: "link", before: "|", after: "[link text]({https://})" },
    { format: "link", before: "[{docs}](https://)", after: "[[docs]({https://})](https://)" },
    { format: "formula", before: "{E=mc^2}", after: "${E=mc^2}$" },
    { format: "formula", before: "$x|", after: "$x${x^2}$" },
    { format: "formula", before: "${y}$", after: "{y}" },
    { format: "bold", before: "*{one}*", after: "***{one}***" },
  ] as const)("$format: $before → $after", ({ format, before, after }) => {
    expect(apply(before, format)).toBe(after);
  });

  it.each([
    { format: "heading", before: "{title}", after: "{## title}" },
    { format: "heading", before: "### {deep}", after: "{## deep}" },
    { format: "heading", before: "## {again}", after: "{again}" },
    { format: "heading", before: "#tag|", after: "{## #tag}" },
    { format: "list", before: "{one\n- two\nthree}", after: "{- one\n- - two\n- three}" },
    { format: "list", before: "{- one\n- - two\n- three}", after: "{one\n- two\nthree}" },
    { format: "quote", before: "a\n{b\nc}\nd", after: "a\n{> b\n> c}\nd" },
    { format: "quote", before: "{> b\n> c}", after: "{b\nc}" },
    { format: "quote", before: "x\nab|cd\ny", after: "x\n{> abcd}\ny" },
    { format: "list", before: "{a\n}b", after: "{- a}\nb" },
    { format: "list", before: "a\n{\n}b", after: "a\n{- }\nb" },
    { format: "heading", before: "{a\n\nb}", after: "{## a\n## \n## b}" },
  ] as const)("$format: $before → $after", ({ format, before, after }) => {
    expect(apply(before, format)).toBe(after);
  });
});

function stateFor(text: string, from: number, to: number, readOnly = false): EditorState {
  return EditorState.create({
    doc: text,
    selection: EditorSelection.single(from, to),
    extensions: [history(), EditorState.readOnly.of(readOnly)],
  });
}

describe("formatTransaction", () => {
  it("reads only the selected lines of a large document and edits in place", () => {
    const filler = "line of text\n".repeat(2000);
    const text = `${filler}say **hi** now\n${filler}`;
    const from = filler.length + 6;
    const after = stateFor(text, from, from + 2).update(formatTransaction(stateFor(text, from, from + 2), "bold")).state;
    expect(after.doc.toString()).toBe(`${filler}say hi now\n${filler}`);
    expect(after.sliceDoc(after.selection.main.from, after.selection.main.to)).toBe("hi");
  });

  it("makes each command one undo step, even when two follow at once", () => {
    let state = stateFor("one two", 4, 7);
    state = state.update(formatTransaction(state, "bold")).state;
    state = state.update(formatTransaction(state, "code")).state;
    expect(state.doc.toString()).toBe("one **`two`**");
    const step = (command: typeof undo): void => {
      command({ state, dispatch: (transaction) => void (state = transaction.state) });
    };
    step(undo);
    expect(state.doc.toString()).toBe("one **two**");
    step(undo);
    expect(state.doc.toString()).toBe("one two");
    step(redo);
    expect(state.doc.toString()).toBe("one **two**");
  });

  it("records the input-format event kind", () => {
    const state = stateFor("x", 0, 1);
    const transaction = state.update(formatTransaction(state, "code"));
    expect(transaction.isUserEvent("input.format")).toBe(true);
  });
});
