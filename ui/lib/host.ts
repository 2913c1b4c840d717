// The page's one way to the desktop host: typed host commands and host events.

import type { HostCommands } from "./host-commands";

/** What the injected bridge puts on window; absent in a plain browser. */
interface HostBridge {
  invoke(command: string, args: object): Promise<unknown>;
  listen(event: string, handler: (message: { event: string; payload: unknown }) => void): () => void;
}

declare global {
  interface Window {
    readonly __QUORVELLO_DESKTOP__?: boolean;
    readonly __quorvello?: HostBridge;
  }
}

/** The reply of every command that loads or saves the Writer document. */
export interface OpenedDocument {
  name: string;
  text: string;
  dirty: boolean;
  document_id: string | null;
}

/** The oldest document handed to the program and waiting for the Writer. */
export interface OpenRequest {
  id: number;
  name: string;
}

/** One source file read by a picker (`pick_import_source`, `pick_conversion_sources`). */
export interface ImportSource {
  /** The file's name, or "Imported" when it has none. */
  name: string;
  /** "md", "html", "txt", "image", the lower-cased extension, or "unknown" when unreadable. */
  kind: string;
  /** The file's text (md, html, txt), leading byte-order marks removed. */
  text: string | null;
  /** The file's bytes for every other kind. */
  bytes: Uint8Array | null;
  /** Why this file of a conversion pick could not be read. */
  error: string | null;
}

/** The answer of `export_source`: the file's bytes, its warnings and, when paginated, its pages. */
export interface ExportResult {
  bytes: Uint8Array;
  warnings: string[];
  pageCount: number | null;
}

/** The answer of `export_prepare`: an export kept on the host under `result` until
 * `save_prepared_export` writes it or `release_prepared_export` forgets it. */
export interface PreparedExport {
  result: string;
  /** The file's size in bytes. */
  size: number;
  warnings: string[];
  pageCount: number | null;
}

/** A text as a call sends it: whole, or as an edit of the text the host kept from the last
 * preview (`base`): `text` between that text's first `unchanged_start` and last
 * `unchanged_end` UTF-8 bytes. A host that no longer keeps it answers `{ resend: true }`. */
export type SentText =
  | { text: string }
  | { text: string; base: number; unchanged_start: number; unchanged_end: number };

/** The answer of a call whose edited text the host no longer keeps: send the whole text. */
export function asksResend(answer: unknown): answer is { resend: true } {
  return typeof answer === "object" && answer !== null && (answer as Record<string, unknown>)["resend"] === true;
}

/** The answer of `pdf_preview_open`: the preview's id on the host and each page's size in points. */
export interface PdfPreviewOpened {
  preview: string;
  pages: { width: number; height: number }[];
}

/** The answer of `pdf_preview_page`: one page as a PNG of `width` × `height` pixels. */
export interface PdfPreviewPage {
  page: number;
  width: number;
  height: number;
  png: Uint8Array;
}

/** A possible layout problem on one page of a reviewed PDF. */
export interface PdfReviewIssue {
  page: number;
  kind: "page-edge" | "margin" | "heading" | "graphic-edge";
  message: string;
}

/** Whether the source's text fragments are in the PDF's text, in order. */
export interface PdfContentComparison {
  status: "complete" | "partial" | "not-comparable";
  examined: number;
  found: number;
  notLocated: number;
  skipped: number;
  differences: { line: number; kind: "text" | "heading" | "table" | "code"; text: string }[];
  flow: {
    complete: boolean;
    repeatedGroups: number;
    possibleMissingOccurrences: number;
    uniqueFragments: number;
    possibleOrderChanges: number;
  };
}

/** The answer of `pdf_review`: the layout review and, once finished, the content comparison. */
export interface PdfReview {
  checkedPages: number;
  totalPages: number;
  issues: PdfReviewIssue[];
  limited: boolean;
  headingChecks: boolean;
  graphicsCheckedPages: number;
  graphicsLimited: boolean;
  linkReviewLimited: boolean;
  expectedExternalLinks: number;
  externalLinks: number;
  pagesWithExternalLinks: number;
  content?: PdfContentComparison;
}

/** The answer of `import_source`: the Markdown and the importer's notice, if any. */
export interface ImportResult {
  markdown: string;
  notice: string | null;
}

/** The payload of the `conversion-progress` event: a running job's id and its sentence. */
export interface ConversionProgress {
  job: string;
  text: string;
}

/** A newer release found by `updater_check`. */
export interface UpdateRelease {
  version: string;
  /** The release notes, when the manifest has them. */
  notes: string | null;
  pubDate: string | null;
}

/** The payload of "update-download-progress": one step of the `updater_download` job `job`. */
export interface UpdateDownloadProgress {
  job: string;
  event: "Started" | "Progress" | "Finished";
  /** Started: the announced length in bytes (null when unknown). Progress: the chunk's length. */
  length: number | null;
}

// The commands themselves are declared in host-commands.ts, generated from the host's command
// table (host/commands/README.md describes each one).
export type { HostCommands };

export type HostEvent =
  | "request-close"
  | "request-open"
  | "conversion-progress"
  | "update-download-progress";

/** True inside the desktop host. */
export function isDesktop(): boolean {
  return window.__QUORVELLO_DESKTOP__ === true && window.__quorvello !== undefined;
}

function bridge(): HostBridge {
  const found = window.__quorvello;
  if (!found) {
    throw new Error("This action needs the Quorvello desktop app.");
  }
  return found;
}

/** Calls a host command; rejects with the host's one-sentence message. */
export async function invoke<Name extends keyof HostCommands>(
  command: Name,
  ...args: HostCommands[Name]["args"] extends Record<string, never> ? [] : [HostCommands[Name]["args"]]
): Promise<HostCommands[Name]["result"]> {
  // The bridge is looked up per call so that it is never captured before it exists.
  return (await bridge().invoke(command, args[0] ?? {})) as HostCommands[Name]["result"];
}

/**
 * Listens for a host event; the handler gets the event's payload (null for events that carry
 * none; a `ConversionProgress` for "conversion-progress"). Returns the function that stops
 * listening.
 */
export function listen(event: HostEvent, handler: (payload: unknown) => void): () => void {
  return bridge().listen(event, (message) => handler(message.payload));
}
