// Restart points for the Markdown parse: line starts where nothing is open. Such a line is one
// where a top-level block begins right after a blank line (the blank line ended every leaf, and
// the block that begins there closed every container), or the line after the closing fence of a
// top-level fenced block. Block structure is decided line by line, so a parse begun at a restart
// point yields the same nodes from there on as a parse of the whole text. The editor's own tree
// often stops far before the caret in a large document; parsing from the nearest restart point
// decides what lies at the caret exactly, in time bounded by that distance. The points are found
// by parsing the document a chunk at a time in idle time and kept through edits (points before
// an edited line stay, later ones are confirmed again by a short re-parse).

import { DocInput, language } from "@codemirror/language";
import { StateEffect, StateField, Transaction, type EditorState, type Extension, type Text } from "@codemirror/state";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";
import type { Parser, Tree } from "@lezer/common";
import { MarkdownParser } from "@lezer/markdown";

/** Text parsed per step while finding points, and the longest block a step may grow to. */
const kChunk = 4096;
const kLongestBlock = 1 << 20;
/** Milliseconds of idle time one slice of the background scan may take. */
const kSliceMs = 8;

/** Restart points of one document version. */
export interface BlockStarts {
  /** Confirmed points, ascending; the first is always 0 (the document start). */
  readonly points: readonly number[];
  /** Where the scan is complete: beyond the last point it found nothing more to note up to here. */
  readonly scanned: number;
  /**
   * Points from before the latest edits, all after every edited line: still points if the parse
   * from the last confirmed point reaches one of them as a restart point, since the text after
   * it and the state at it are then the same as when it was found.
   */
  readonly pending: readonly number[];
  /** What `scanned` becomes once a pending point is confirmed. */
  readonly pendingScanned: number;
  /** Edited text ends here: pending points before it cannot be confirmed. */
  readonly editedTo: number;
  /** A top-level fenced code block that opens at a restart point and runs to the end of the text. */
  readonly openFence: Fence | null;
}

/** A fenced code block's opening line and its fence. */
export interface Fence {
  readonly from: number;
  readonly char: string;
  readonly length: number;
}

const kNoStarts: BlockStarts = {
  points: [0], scanned: 0, pending: [], pendingScanned: 0, editedTo: 0, openFence: null,
};

/** How many of the ascending values lie below the limit. */
function countBelow(values: readonly number[], limit: number): number {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (values[middle]! < limit) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

function isBlank(text: string): boolean {
  return /^[ \t]*$/.test(text);
}

/** The line start of a top-level node when it is a restart point, else null. */
export function restartLine(doc: Text, nodeFrom: number): number | null {
  const line = doc.lineAt(nodeFrom);
  return line.number === 1 || isBlank(doc.line(line.number - 1).text) ? line.from : null;
}

/** Inline syntax, which never changes block structure: the scan parses without it. */
const kInlineSyntax = ["Escape", "Entity", "InlineCode", "HTMLTag", "Emphasis", "HardBreak", "Link", "Image", "LinkEnd"];
const kBlockParsers = new WeakMap<Parser, Parser>();

/** The language's parser, or with `blocksOnly` the same Markdown parser without inline syntax. */
function parserOf(state: EditorState, blocksOnly: boolean): Parser {
  const parser = state.facet(language)!.parser;
  if (!blocksOnly || !(parser instanceof MarkdownParser)) {
    return parser;
  }
  let blocks = kBlockParsers.get(parser);
  if (blocks === undefined) {
    blocks = parser.configure({ remove: kInlineSyntax });
    kBlockParsers.set(parser, blocks);
  }
  return blocks;
}

/**
 * Parses the document from a restart point with the editor's own Markdown parser until the
 * line that holds `through` has been read (a leaf block running on is read to its end). The
 * tree's positions count from `from`.
 */
export function parseFrom(state: EditorState, from: number, through: number, blocksOnly = false): Tree {
  const parse = parserOf(state, blocksOnly).startParse(new DocInput(state.doc), [], [{ from, to: state.doc.length }]);
  parse.stopAt(Math.min(state.doc.length, state.doc.lineAt(through).to));
  for (;;) {
    const tree = parse.advance();
    if (tree !== null) {
      return tree;
    }
  }
}

/** The restart points among the top-level nodes of a tree parsed from `from`, ascending. */
function restartPoints(doc: Text, tree: Tree, from: number): number[] {
  const found: number[] = [];
  for (let child = tree.topNode.firstChild; child !== null; child = child.nextSibling) {
    const start = restartLine(doc, from + child.from);
    if (start !== null && start > from) {
      found.push(start);
    }
  }
  return found;
}

/** True when the line closes the fence: under 4 columns of indentation, the fence or longer, then blanks. */
function closesFence(text: string, fence: Fence): boolean {
  let column = 0;
  let index = 0;
  for (; index < text.length && (text[index] === " " || text[index] === "\t"); index++) {
    column = text[index] === "\t" ? column + 4 - (column % 4) : column + 1;
  }
  if (column >= 4) {
    return false;
  }
  const run = index;
  while (index < text.length && text[index] === fence.char) {
    index++;
  }
  return index - run >= fence.length && isBlank(text.slice(index));
}

/**
 * For a top-level fenced code block: the start of the line after its closing line (where
 * nothing is open), "open" when it runs to the end of the text, or "unknown" when no closing
 * line turned up within `limit` characters. Only the fence itself can end a top-level fenced
 * block, so a scan of the lines decides this exactly.
 */
function fenceEnd(doc: Text, fence: Fence, limit: number): number | "open" | "unknown" {
  const opening = doc.lineAt(fence.from);
  let position = opening.to + 1;
  for (const lines = doc.iterLines(opening.number + 1); !lines.next().done;) {
    const text = lines.value;
    if (text.includes(fence.char) && closesFence(text, fence)) {
      return Math.min(doc.length, position + text.length + 1);
    }
    position += text.length + 1;
    if (position - fence.from > limit) {
      return "unknown";
    }
  }
  return "open";
}

/** The fence of a tree's last top-level node when that is a fenced code block. */
function lastFence(doc: Text, tree: Tree, from: number): Fence | null {
  const block = tree.topNode.lastChild;
  const mark = block?.firstChild;
  if (block?.name !== "FencedCode" || mark?.name !== "CodeMark") {
    return null;
  }
  const at = from + mark.from;
  return { from: doc.lineAt(at).from, char: doc.sliceString(at, at + 1), length: mark.to - mark.from };
}

/** The points with newly found ones added, about one per chunk: enough to parse little before any line, and cheap to map. */
function thinned(points: readonly number[], found: readonly number[]): number[] {
  const result = [...points];
  found.forEach((point, index) => {
    if (index === found.length - 1 || point - result[result.length - 1]! >= kChunk) {
      result.push(point);
    }
  });
  return result;
}

/** True while the background scan has something left to do. */
export function needsScan(starts: BlockStarts, doc: Text): boolean {
  return starts.pending.length > 0 || starts.scanned + kChunk < doc.length;
}

/**
 * One step of the scan: parses on from the last confirmed point until a new restart point
 * turns up (growing the span for a long block up to `longestBlock`, following a fence's lines
 * up to `longestFence`), and confirms the pending points when the parse meets one of them.
 */
export function scanStep(state: EditorState, starts: BlockStarts, longestBlock = kLongestBlock,
                         longestFence = Number.MAX_SAFE_INTEGER): BlockStarts {
  const doc = state.doc;
  const from = starts.points[starts.points.length - 1]!;
  for (let span = kChunk; ; span *= 2) {
    const stop = Math.min(doc.length, from + span);
    const tree = parseFrom(state, from, stop, true);
    const found = restartPoints(doc, tree, from);
    // A fence may run far past the chunk: its closing line is found by a scan of the lines.
    const fence = lastFence(doc, tree, from);
    const after = fence === null ? "unknown" : fenceEnd(doc, fence, longestFence);
    if (after === "open") {
      return { ...starts, points: thinned(starts.points, found), scanned: doc.length, pending: [], openFence: fence };
    }
    if (typeof after === "number" && after < doc.length && after > (found[found.length - 1] ?? from)) {
      found.push(after);
    }
    if (found.length === 0) {
      if (stop < doc.length && span < longestBlock) {
        continue;
      }
      // The text ends, or one block is longer than a step may parse: nothing more to note
      // (positions beyond are decided by the tree, or from this point when near enough).
      return { ...starts, scanned: doc.length, pending: [] };
    }
    const last = found[found.length - 1]!;
    const confirmed = new Set(found);
    const reached = countBelow(starts.pending, last + 1);
    for (let index = 0; index < reached; index++) {
      const point = starts.pending[index]!;
      if (point >= starts.editedTo && confirmed.has(point)) {
        return {
          points: [...starts.points, ...starts.pending.slice(index)],
          scanned: starts.pendingScanned,
          pending: [],
          pendingScanned: 0,
          editedTo: 0,
          openFence: starts.openFence,
        };
      }
    }
    const atEnd = stop === doc.length;
    return {
      points: thinned(starts.points, found),
      scanned: atEnd ? doc.length : last,
      pending: atEnd ? [] : starts.pending.slice(reached),
      pendingScanned: starts.pendingScanned,
      editedTo: starts.editedTo,
      openFence: starts.openFence,
    };
  }
}

/** The points after an edit: those before the first edited line stay, later ones wait for a re-parse. */
function mapStarts(starts: BlockStarts, transaction: Transaction): BlockStarts {
  const changes = transaction.changes;
  let firstEdit = Number.MAX_SAFE_INTEGER;
  let editEnd = 0;
  changes.iterChangedRanges((fromA, _toA, _fromB, toB) => {
    firstEdit = Math.min(firstEdit, fromA);
    editEnd = Math.max(editEnd, toB);
  });
  const cut = transaction.startState.doc.lineAt(firstEdit).from;
  const kept = Math.max(1, countBelow(starts.points, cut));
  const moved = starts.points.slice(kept);
  // Points moved past the edit replace older pending ones, which lie beyond them.
  const fresh = moved.length > 0;
  const source = fresh ? moved : starts.pending;
  const editedTo = fresh ? editEnd : Math.max(editEnd, changes.mapPos(starts.editedTo, 1));
  const pending = source.map((point) => changes.mapPos(point, 1)).filter((point) => point >= editedTo);
  const points = kept === starts.points.length ? starts.points : starts.points.slice(0, kept);
  if (fenceStaysOpen(starts.openFence, cut, transaction)) {
    // Everything after the fence's opening line is still code: nothing more to find.
    return { ...kNoStarts, points, scanned: transaction.state.doc.length, openFence: starts.openFence };
  }
  return {
    points,
    scanned: Math.min(starts.scanned, cut),
    pending,
    pendingScanned: pending.length > 0 ? changes.mapPos(fresh ? starts.scanned : starts.pendingScanned, 1) : 0,
    editedTo: pending.length > 0 ? editedTo : 0,
    openFence: null,
  };
}

/** True when edits after its opening line wrote no line that could close the fence. */
function fenceStaysOpen(fence: Fence | null, cut: number, transaction: Transaction): boolean {
  if (fence === null || cut <= fence.from) {
    return false;
  }
  const doc = transaction.state.doc;
  let open = true;
  transaction.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    for (let line = doc.lineAt(fromB); open; line = doc.line(line.number + 1)) {
      open = !closesFence(line.text, fence);
      if (line.to >= toB || line.number === doc.lines) {
        break;
      }
    }
  });
  return open;
}

/** Stores the result of background scanning, computed for the document `doc`. */
export const storeStarts = StateEffect.define<{ doc: Text; starts: BlockStarts }>();

export const blockStartsField = StateField.define<BlockStarts>({
  create: () => kNoStarts,
  update(starts, transaction) {
    let value = starts;
    for (const effect of transaction.effects) {
      if (effect.is(storeStarts) && effect.value.doc === transaction.startState.doc) {
        value = effect.value.starts;
      }
    }
    return transaction.docChanged ? mapStarts(value, transaction) : value;
  },
});

/** What the restart points tell about one line. */
export interface LineContext {
  /** The nearest confirmed restart point at or before the line. */
  start: number;
  /** The opening line of a fenced code block known to run to the end of the text, or null. */
  openFence: number | null;
}

/**
 * The restart point to parse from for a line. When the nearest one lies more than `reach`
 * before the line, scan steps covering at most that much text run first (on a copy; storing
 * points is the background scan's business).
 */
export function lineContext(state: EditorState, lineStart: number, reach: number): LineContext {
  let starts = state.field(blockStartsField, false) ?? kNoStarts;
  const nearest = () => starts.points[Math.max(0, countBelow(starts.points, lineStart + 1) - 1)]!;
  const helps = () =>
    (starts.pending.length > 0 && starts.pending[0]! <= lineStart) ||
    (starts.scanned < lineStart && lineStart - starts.points[starts.points.length - 1]! <= reach);
  let spent = 0;
  while (lineStart - nearest() > reach && starts.openFence === null && spent < reach && helps()) {
    const from = starts.points[starts.points.length - 1]!;
    // Following a fence's lines is much cheaper than parsing them: it may go further.
    starts = scanStep(state, starts, reach, 16 * reach);
    spent += Math.max(kChunk, starts.points[starts.points.length - 1]! - from);
  }
  return { start: nearest(), openFence: starts.openFence?.from ?? null };
}

type IdleCancel = () => void;

/** Runs the work when the page is idle (or soon, where idle callbacks are missing) with its time budget. */
function whenIdle(work: (budgetMs: number) => void): IdleCancel {
  if (typeof requestIdleCallback === "function") {
    const handle = requestIdleCallback((deadline) => work(Math.max(kSliceMs, deadline.timeRemaining())), { timeout: 200 });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(() => work(kSliceMs), 0);
  return () => clearTimeout(handle);
}

/** Milliseconds between stores of a scan still running: each store is a transaction. */
const kStoreEveryMs = 250;

/** Runs the scan in short idle slices and stores what it found. */
const blockStartsScanner = ViewPlugin.fromClass(
  class {
    private m_cancel: IdleCancel | null = null;
    /** Scan results not stored yet, kept for the current document. */
    private m_progress: BlockStarts | null = null;
    private m_storedAt = 0;

    constructor(private readonly m_view: EditorView) {
      this.schedule();
    }

    update(update: ViewUpdate): void {
      if (this.m_progress !== null && update.docChanged) {
        let progress = this.m_progress;
        for (const transaction of update.transactions) {
          progress = mapStarts(progress, transaction);
        }
        this.m_progress = progress;
      }
      if (update.docChanged) {
        this.schedule();
      }
    }

    destroy(): void {
      this.m_cancel?.();
      this.m_cancel = null;
    }

    private current(): BlockStarts {
      return this.m_progress ?? this.m_view.state.field(blockStartsField);
    }

    private schedule(): void {
      if (this.m_cancel === null && needsScan(this.current(), this.m_view.state.doc)) {
        this.m_cancel = whenIdle((budgetMs) => this.work(budgetMs));
      }
    }

    private work(budgetMs: number): void {
      this.m_cancel = null;
      const state = this.m_view.state;
      let starts = this.current();
      const now = performance.now();
      do {
        starts = scanStep(state, starts);
      } while (needsScan(starts, state.doc) && performance.now() < now + budgetMs);
      if (needsScan(starts, state.doc) && performance.now() < this.m_storedAt + kStoreEveryMs) {
        this.m_progress = starts;
      } else {
        this.m_progress = null;
        this.m_storedAt = performance.now();
        this.m_view.dispatch({
          effects: storeStarts.of({ doc: state.doc, starts }),
          annotations: Transaction.addToHistory.of(false),
        });
      }
      this.schedule();
    }
  },
);

/** The restart points and their background scan, for editors whose documents may be large. */
export const blockStarts: Extension = [blockStartsField, blockStartsScanner];
