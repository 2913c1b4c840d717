// The render answer as the host sends it: UTF-8 JSON bytes, decoded and checked here.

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

export interface RenderAnswer {
  revision: number;
  headings: Heading[];
  blocks: BlockAnswer[] | null;
  characters: number;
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

/** Reads the answer's bytes; anything that is not a well-formed answer throws the failure sentence. */
export function decodeAnswer(bytes: unknown): RenderAnswer {
  if (!(bytes instanceof Uint8Array)) {
    throw new Error(kMalformed);
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  } catch {
    throw new Error(kMalformed);
  }
  if (!isRecord(parsed) || !isCount(parsed["revision"]) || !isCount(parsed["characters"])) {
    throw new Error(kMalformed);
  }
  const headings = parsed["headings"];
  const blocks = parsed["blocks"];
  if (!Array.isArray(headings) || (blocks !== null && !Array.isArray(blocks))) {
    throw new Error(kMalformed);
  }
  return {
    revision: parsed["revision"],
    headings: headings.map(heading),
    blocks: blocks === null ? null : blocks.map(block),
    characters: parsed["characters"],
  };
}
