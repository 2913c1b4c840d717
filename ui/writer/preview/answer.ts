// The render answer as the host sends it (a JSON value, or a large one's UTF-8 JSON text as
// bytes), checked here; the host names the blocks that changed and the page applies them.

import { kRenderFailed } from "./rules";

/** One outline entry: the heading text as written, its 1-based line and its level. */
export interface Heading {
  text: string;
  line: number;
  level: number;
}

/** One rendered top-level block: its 0-based first source line and its html. */
export interface BlockAnswer {
  line: number;
  html: string;
}

/** Blocks an answer repeats from a list the page already holds instead of sending them again. */
export interface BlockReuse {
  /** The held list they come from: the `list` number of an earlier answer. */
  base: number;
  /** The held list's first blocks, unchanged. */
  prefix: number;
  /** The held list's last blocks, their html unchanged and each line moved by `shift`. */
  suffix: number;
  shift: number;
}

export interface RenderAnswer {
  revision: number;
  headings: Heading[];
  /** With `reuse`, only the blocks between the reused prefix and suffix. */
  blocks: BlockAnswer[] | null;
  characters: number;
  /** The host's number for the text it kept with this answer and its whole block list (the
   * held one when the answer has no blocks); null when it kept nothing. */
  list: number | null;
  reuse: BlockReuse | null;
}

/** A whole block list the page holds, under the host's number for it, and the text it came from. */
export interface HeldList {
  list: number;
  blocks: readonly BlockAnswer[];
  text: string;
  /** The text's length in UTF-8 bytes, known from the request that sent it. */
  bytes: number;
  /** The editor's document the text was read from: the same object until the next edit. */
  doc: object | null;
}

const kMalformed = kRenderFailed;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isCount(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0;
}

function heading(value: unknown): Heading {
  if (!isRecord(value) || typeof value["text"] !== "string" || !isCount(value["line"]) || !isCount(value["level"])) {
    throw new Error(kMalformed);
  }
  return { text: value["text"], line: value["line"], level: value["level"] };
}

function block(value: unknown): BlockAnswer {
  if (!isRecord(value) || !isCount(value["line"]) || typeof value["html"] !== "string") {
    throw new Error(kMalformed);
  }
  return { line: value["line"], html: value["html"] };
}

function isInteger(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value);
}

function reuse(value: unknown): BlockReuse | null {
  if (value === undefined || value === null) {
    return null;
  }
  if (
    !isRecord(value) ||
    !isCount(value["base"]) ||
    !isCount(value["prefix"]) ||
    !isCount(value["suffix"]) ||
    !isInteger(value["shift"])
  ) {
    throw new Error(kMalformed);
  }
  return { base: value["base"], prefix: value["prefix"], suffix: value["suffix"], shift: value["shift"] };
}

/** The answer as the host encoded it: the value itself, or a large answer's JSON text as bytes. */
function parsedAnswer(value: unknown): unknown {
  if (!(value instanceof Uint8Array)) {
    return value;
  }
  try {
    return JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(value));
  } catch {
    throw new Error(kMalformed);
  }
}

/**
 * Reads the answer; anything that is not a well-formed answer throws the failure sentence.
 * Null when the host asks for the whole text: it no longer holds the one an edit was made
 * against.
 */
export function decodeAnswer(value: unknown): RenderAnswer | null {
  const parsed = parsedAnswer(value);
  if (isRecord(parsed) && parsed["resend"] === true) {
    return null;
  }
  if (!isRecord(parsed) || !isCount(parsed["revision"]) || !isCount(parsed["characters"])) {
    throw new Error(kMalformed);
  }
  const headings = parsed["headings"];
  const blocks = parsed["blocks"];
  const list = parsed["list"] ?? null;
  const reused = reuse(parsed["reuse"]);
  if (
    !Array.isArray(headings) ||
    (blocks !== null && !Array.isArray(blocks)) ||
    (list !== null && !isCount(list)) ||
    (reused !== null && list === null)
  ) {
    throw new Error(kMalformed);
  }
  return {
    revision: parsed["revision"],
    headings: headings.map(heading),
    blocks: blocks === null ? null : blocks.map(block),
    characters: parsed["characters"],
    list,
    reuse: reused,
  };
}

/**
 * The answer with its whole block list: the host's change (which held blocks stay, which are
 * new) is applied to the held list; nothing is compared.
 * Null when it reuses a list other than the one held, or more blocks than that list has.
 */
export function withWholeBlocks(answer: RenderAnswer, held: HeldList | null): RenderAnswer | null {
  const reused = answer.reuse;
  if (reused === null) {
    return answer;
  }
  if (held === null || held.list !== reused.base || answer.blocks === null) {
    return null;
  }
  const old = held.blocks;
  if (reused.prefix + reused.suffix > old.length) {
    return null;
  }
  const suffix = old.slice(old.length - reused.suffix);
  const moved =
    reused.shift === 0 ? suffix : suffix.map((entry) => ({ line: entry.line + reused.shift, html: entry.html }));
  if (reused.shift < 0 && moved.some((entry) => entry.line < 0)) {
    return null;
  }
  return { ...answer, blocks: [...old.slice(0, reused.prefix), ...answer.blocks, ...moved], reuse: null };
}
