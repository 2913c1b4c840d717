// Pure rules of the preview: when to render, what the footer says, how blocks are chunked.

/** The Writer's three views of the document. */
export type ViewMode = "source" | "split" | "read";

export const kViewModes: readonly ViewMode[] = ["source", "split", "read"];

/** Texts longer than this (in UTF-16 code units) are never rendered into the preview. */
export const kPreviewCeiling = 8 * 1024 * 1024;

/** A container is split once it holds more blocks than this… */
export const kChunkThreshold = 64;
/** …into containers of this many blocks. */
export const kChunkSize = 32;

/** What the footer count reads until the first answer arrives. */
export const kCountBeforeAnswer = "Markdown · UTF-8";

export const kUpdatingPreview = "Updating preview…";
export const kLargeDocumentStatus = "Large document · Source available";
export const kPausedText =
  "Preview is paused for documents exceeding the text or image budget to keep editing responsive. " +
  "The complete source remains editable and can be saved.";
export const kImagesFailed = "Preview images could not be prepared. Your source remains editable.";
export const kRenderFailed = "Preview could not be generated. Your source remains editable.";

/** True when the value names a view mode. */
export function isViewMode(value: string | undefined): value is ViewMode {
  return value === "source" || value === "split" || value === "read";
}

/** Whether rendered blocks are wanted for this mode and text length. */
export function wantsPreview(mode: ViewMode, length: number): boolean {
  return mode !== "source" && length <= kPreviewCeiling;
}

/** The requester's flags at the moment a render could start. */
export interface RequestState {
  inFlight: boolean;
  pending: boolean;
  composing: boolean;
}

/** True when a render request may be posted now; at most one is ever in flight. */
export function mayRequest(state: RequestState): boolean {
  return !state.inFlight && state.pending && !state.composing;
}

/** The footer count: locale-grouped characters, the document kind and the encoding. */
export function countText(characters: number, kind: string, locale?: string): string {
  const grouped = new Intl.NumberFormat(locale).format(characters);
  return `${grouped} characters · ${kind} · UTF-8`;
}

/** The left padding of an outline entry, in pixels. */
export function outlinePadding(level: number): number {
  return 12 + (level - 1) * 10;
}

/** How many blocks each container of a run holds: one as is, or chunks once over the threshold. */
export function chunkSizes(blocks: number): number[] {
  if (blocks <= kChunkThreshold) {
    return [blocks];
  }
  const sizes: number[] = [];
  for (let left = blocks; left > 0; left -= kChunkSize) {
    sizes.push(Math.min(kChunkSize, left));
  }
  return sizes;
}

/**
 * The index of the last entry whose line is at most the given line, or -1 when none is.
 * Lines must be in non-decreasing order.
 */
export function lastAtMost(count: number, lineAt: (index: number) => number, line: number): number {
  let low = 0;
  let high = count - 1;
  let found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (lineAt(middle) <= line) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

/** Where a link inside the preview leads. */
export type LinkTarget =
  | { kind: "fragment"; name: string }
  | { kind: "web"; url: string }
  | { kind: "other" };

/** Classifies a preview link by its address as written. */
export function classifyLink(href: string | null): LinkTarget {
  if (href === null) {
    return { kind: "other" };
  }
  if (href.startsWith("#")) {
    let name = "";
    try {
      name = decodeURIComponent(href.slice(1));
    } catch {
      name = "";
    }
    return { kind: "fragment", name };
  }
  if (/^https?:\/\//i.test(href)) {
    return { kind: "web", url: href };
  }
  return { kind: "other" };
}
