// The formatting commands: line prefixes (Heading, List, Quote) and inline markers (Bold,
// Italic, Code, Link, Formula), each toggling or unwrapping as one undo step.

import { isolateHistory } from "@codemirror/commands";
import { EditorSelection, type EditorState, type StateCommand, type TransactionSpec } from "@codemirror/state";

export type LineFormat = "heading" | "list" | "quote";
export type InlineFormat = "bold" | "italic" | "code" | "link" | "formula";
export type FormatName = LineFormat | InlineFormat;

const kLinePrefix: Record<LineFormat, string> = { heading: "## ", list: "- ", quote: "> " };

interface InlineMarkers {
  open: string;
  close: string;
  placeholder: string;
}

const kInline: Record<InlineFormat, InlineMarkers> = {
  bold: { open: "**", close: "**", placeholder: "bold text" },
  italic: { open: "*", close: "*", placeholder: "emphasis" },
  code: { open: "`", close: "`", placeholder: "code" },
  link: { open: "[", close: "](https://)", placeholder: "link text" },
  formula: { open: "$", close: "$", placeholder: "x^2" },
};

const kLinkTarget = "https://";
const kHeadingMarker = /^#{1,6}(?:[ \t]+|$)/;

/** A text with one selection: what the pure formatting rules read. */
export interface Selected {
  text: string;
  from: number;
  to: number;
}

/** One replacement and the selection after it, in positions of the text after the change. */
export interface Edit {
  from: number;
  to: number;
  insert: string;
  selectFrom: number;
  selectTo: number;
}

/** The start of every line touched by [from, to]; a selection ending at a line start leaves that line out. */
function touchedLines(text: string, from: number, to: number): { start: number; end: number } {
  const start = text.lastIndexOf("\n", from - 1) + 1;
  let last = to;
  if (to > from && (to === 0 || text[to - 1] === "\n")) {
    last = to - 1;
  }
  const lineEnd = text.indexOf("\n", last);
  return { start, end: lineEnd === -1 ? text.length : lineEnd };
}

/** Heading, List or Quote over the selected lines: remove the prefix everywhere it is on all, else add it. */
export function formatLines(selected: Selected, format: LineFormat): Edit {
  const { start, end } = touchedLines(selected.text, selected.from, selected.to);
  const prefix = kLinePrefix[format];
  const lines = selected.text.slice(start, end).split("\n");
  const remove = lines.every((line) => line.startsWith(prefix));
  const rewritten = lines.map((line) => {
    if (remove) {
      return line.slice(prefix.length);
    }
    return prefix + (format === "heading" ? line.replace(kHeadingMarker, "") : line);
  });
  const insert = rewritten.join("\n");
  return { from: start, to: end, insert, selectFrom: start, selectTo: start + insert.length };
}

/** The longest run of backticks in a text. */
function longestBacktickRun(text: string): number {
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) {
    longest = Math.max(longest, run.length);
  }
  return longest;
}

/** The markers for wrapping this text: Code grows its fence past any backtick run inside. */
export function markersFor(format: InlineFormat, text: string): InlineMarkers {
  const base = kInline[format];
  if (format !== "code" || !text.includes("`")) {
    return base;
  }
  const fence = "`".repeat(longestBacktickRun(text) + 1);
  const pad = text.startsWith("`") || text.endsWith("`") ? " " : "";
  return { open: fence + pad, close: pad + fence, placeholder: base.placeholder };
}

/** Bold, Italic, Code, Link or Formula: unwrap a selection standing between its markers, else wrap. */
export function formatInline(selected: Selected, format: InlineFormat): Edit {
  const { text, from, to } = selected;
  const inner = text.slice(from, to);
  const markers = markersFor(format, inner);
  if (from < to && format !== "link" && from >= markers.open.length &&
      text.slice(from - markers.open.length, from) === markers.open &&
      text.slice(to, to + markers.close.length) === markers.close) {
    const start = from - markers.open.length;
    return {
      from: start,
      to: to + markers.close.length,
      insert: inner,
      selectFrom: start,
      selectTo: start + inner.length,
    };
  }
  const content = from < to ? inner : markers.placeholder;
  const insert = markers.open + content + markers.close;
  if (format === "link") {
    const target = from + markers.open.length + content.length + 2;
    return { from, to, insert, selectFrom: target, selectTo: target + kLinkTarget.length };
  }
  const start = from + markers.open.length;
  return { from, to, insert, selectFrom: start, selectTo: start + content.length };
}

/** The formatting rule for one command over one selection. */
export function formatEdit(selected: Selected, format: FormatName): Edit {
  return format === "heading" || format === "list" || format === "quote"
    ? formatLines(selected, format)
    : formatInline(selected, format);
}

/** The transaction of a formatting command over the main selection of a state. */
export function formatTransaction(state: EditorState, format: FormatName): TransactionSpec {
  const main = state.selection.main;
  // Both rules read only the selection's own lines (markers never span a line break), so a
  // large document is never copied whole; the slice keeps the line break before the first line.
  const offset = Math.max(0, state.doc.lineAt(main.from).from - 1);
  const text = state.sliceDoc(offset, state.doc.lineAt(main.to).to);
  const edit = formatEdit({ text, from: main.from - offset, to: main.to - offset }, format);
  return {
    changes: { from: edit.from + offset, to: edit.to + offset, insert: edit.insert },
    selection: EditorSelection.single(edit.selectFrom + offset, edit.selectTo + offset),
    scrollIntoView: true,
    userEvent: "input.format",
    annotations: isolateHistory.of("full"),
  };
}

/** A formatting command for the editor; does nothing in a read-only editor. */
export function formatCommand(format: FormatName): StateCommand {
  return ({ state, dispatch }) => {
    if (state.readOnly) {
      return false;
    }
    dispatch(state.update(formatTransaction(state, format)));
    return true;
  };
}
