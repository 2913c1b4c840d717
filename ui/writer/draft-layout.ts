// How a large draft text is kept in the draft store: as an ordered list of parts, each its own
// record, so that a checkpoint after an edit rewrites only the parts the edit touched instead of
// the whole text. Small texts stay inline in the draft record, as they always were.

/** Texts up to this many UTF-16 code units are stored inline in the draft record. */
export const kInlineLimit = 256 * 1024;
/** The length new parts are cut to (the last part of a run may be shorter). */
export const kPartLength = 256 * 1024;

/** One stored part: its record key and its text. */
export interface StoredPart {
  key: string;
  text: string;
}

/** What one checkpoint writes and removes to store a text after `previous`. */
export interface PartPlan {
  /** The text's parts in order once the checkpoint is stored. */
  parts: StoredPart[];
  /** New parts to write. */
  written: StoredPart[];
  /** Keys of earlier parts no longer used. */
  removed: string[];
}

/** The record key of a part of draft `draftId`; every part key sorts inside `partKeyBounds`. */
export function partKey(draftId: string, serial: number): string {
  return `${draftId}#${serial}`;
}

/** The lowest and highest key a part of draft `draftId` can have. */
export function partKeyBounds(draftId: string): [string, string] {
  return [`${draftId}#`, `${draftId}#\uffff`];
}

/** Where to cut near `position` without separating the two halves of a surrogate pair. */
function cutAt(text: string, position: number): number {
  const before = text.charCodeAt(position - 1);
  return position < text.length && before >= 0xd800 && before <= 0xdbff ? position + 1 : position;
}

/** Cuts text[start, end) into new parts of about kPartLength. */
function cutParts(text: string, start: number, end: number, newKey: () => string): StoredPart[] {
  const parts: StoredPart[] = [];
  let position = start;
  while (position < end) {
    const next = Math.min(end, cutAt(text, position + kPartLength));
    parts.push({ key: newKey(), text: text.slice(position, next) });
    position = next;
  }
  return parts;
}

/**
 * Plans storing `text` given the parts stored for the previous checkpoint: parts that still
 * start or end the text unchanged are kept, the changed middle is cut into new parts. When
 * edits have left too many small parts, everything is rewritten in full-size parts.
 */
export function planParts(previous: readonly StoredPart[], text: string, newKey: () => string): PartPlan {
  let start = 0;
  let head = 0;
  while (head < previous.length && text.startsWith(previous[head]!.text, start)) {
    start += previous[head]!.text.length;
    head += 1;
  }
  let end = text.length;
  let tail = previous.length;
  while (tail > head) {
    const part = previous[tail - 1]!.text;
    if (end - part.length < start || !text.endsWith(part, end)) {
      break;
    }
    end -= part.length;
    tail -= 1;
  }
  // A short neighbour of a change is rewritten with it, so that typing in one place grows one
  // part instead of leaving a trail of tiny ones.
  if (start < end || head < tail) {
    if (head > 0 && previous[head - 1]!.text.length < kPartLength) {
      head -= 1;
      start -= previous[head]!.text.length;
    }
    if (tail < previous.length && previous[tail]!.text.length < kPartLength) {
      end += previous[tail]!.text.length;
      tail += 1;
    }
  }
  const middle = cutParts(text, start, end, newKey);
  const parts = [...previous.slice(0, head), ...middle, ...previous.slice(tail)];
  const removed = previous.slice(head, tail).map((part) => part.key);
  if (parts.length <= 2 * Math.ceil(text.length / kPartLength) + 4) {
    return { parts, written: middle, removed };
  }
  const fresh = cutParts(text, 0, text.length, newKey);
  return { parts: fresh, written: fresh, removed: previous.map((part) => part.key) };
}

/** A draft record whose text is stored in parts. */
export interface PartedDraft {
  id: string;
  name: string;
  parts: string[];
  length: number;
  updatedAt: number;
}

/** The record holding one part. */
export interface PartRecord {
  id: string;
  part: string;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object";
}

function isPartRecord(value: unknown): value is PartRecord {
  return isObject(value) && typeof value["id"] === "string" && typeof value["part"] === "string";
}

function isPartedDraft(value: unknown): value is PartedDraft {
  return (
    isObject(value) &&
    typeof value["text"] !== "string" &&
    Array.isArray(value["parts"]) &&
    value["parts"].every((key) => typeof key === "string") &&
    typeof value["length"] === "number"
  );
}

/**
 * The stored records as drafts: part records disappear into the draft they belong to, whose
 * text is put together from them. A draft missing a part, or whose parts do not add up to its
 * length, is passed on without a text (so it is not offered). Other records pass unchanged.
 */
export function assembleDrafts(records: readonly unknown[]): unknown[] {
  const parts = new Map<string, string>();
  for (const record of records) {
    if (isPartRecord(record)) {
      parts.set(record.id, record.part);
    }
  }
  const drafts: unknown[] = [];
  for (const record of records) {
    if (isPartRecord(record)) {
      continue;
    }
    if (!isPartedDraft(record)) {
      drafts.push(record);
      continue;
    }
    const { parts: keys, length, ...rest } = record;
    const texts = keys.map((key) => parts.get(key));
    const complete = texts.every((text) => text !== undefined);
    const text = complete ? texts.join("") : null;
    drafts.push(text !== null && text.length === length ? { ...rest, text } : rest);
  }
  return drafts;
}
