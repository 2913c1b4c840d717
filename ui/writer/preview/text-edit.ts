// The edited span of the text between two render requests, so that only it crosses to the host.

import type { SentText } from "../../lib/host";

/** `after` as `before`'s first `unchangedStart` and last `unchangedEnd` UTF-8 bytes around `middle`. */
export interface TextEdit {
  unchangedStart: number;
  unchangedEnd: number;
  middle: string;
}

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

function isLowSurrogate(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

/**
 * Bytes of text[from, to) as TextEncoder writes them: a surrogate pair is four bytes, a lone
 * surrogate becomes U+FFFD (three).
 */
export function utf8Length(text: string, from = 0, to = text.length): number {
  let bytes = 0;
  for (let index = from; index < to; index++) {
    const unit = text.charCodeAt(index);
    if (unit < 0x80) {
      bytes += 1;
    } else if (unit < 0x800) {
      bytes += 2;
    } else if (isHighSurrogate(unit) && index + 1 < to && isLowSurrogate(text.charCodeAt(index + 1))) {
      bytes += 4;
      index++;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

/**
 * The span of `after` that differs from `before`. Neither unchanged end splits a surrogate
 * pair, so each end's bytes are the same in both texts and the three parts encode to exactly
 * `after`'s bytes. `beforeBytes`, when known, is `before`'s length in UTF-8 bytes.
 */
export function textEdit(before: string, after: string, beforeBytes?: number): TextEdit {
  // The same text (a common case: nothing was typed since) is one native comparison.
  if (beforeBytes !== undefined && before === after) {
    return { unchangedStart: beforeBytes, unchangedEnd: 0, middle: "" };
  }
  const limit = Math.min(before.length, after.length);
  let start = 0;
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) {
    start++;
  }
  if (start > 0 && isHighSurrogate(after.charCodeAt(start - 1))) {
    start--;
  }
  let end = 0;
  while (end < limit - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) {
    end++;
  }
  if (end > 0 && isLowSurrogate(after.charCodeAt(after.length - end))) {
    end--;
  }
  return {
    unchangedStart: utf8Length(after, 0, start),
    unchangedEnd: utf8Length(after, after.length - end),
    middle: after.slice(start, after.length - end),
  };
}

/** A text the host keeps under the number `list`, with its length in UTF-8 bytes. */
export interface KeptText {
  list: number;
  text: string;
  bytes: number;
}

/** `text` as a call sends it: an edit of `kept` when there is one, otherwise whole. */
export function sentAgainst(kept: KeptText | null, text: string): SentText {
  if (kept === null) {
    return { text };
  }
  const edit = textEdit(kept.text, text, kept.bytes);
  return { text: edit.middle, base: kept.list, unchanged_start: edit.unchangedStart, unchanged_end: edit.unchangedEnd };
}
