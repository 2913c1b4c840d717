// The page's one way to the desktop host: typed host commands and host events.

/** What the injected bridge puts on window; absent in a plain browser. */
interface HostBridge {
  invoke(command: string, args: object): Promise<unknown>;
  listen(event: string, handler: (event: { event: string }) => void): () => void;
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

/** Each host command with its arguments and result, declared once. */
export interface HostCommands {
  close_app: { args: Record<string, never>; result: null };
  new_document: { args: Record<string, never>; result: null };
  open_document: { args: Record<string, never>; result: OpenedDocument | null };
  save_document: { args: { text: string; saveAs: boolean }; result: OpenedDocument | null };
  reload_document: { args: Record<string, never>; result: OpenedDocument };
  document_changed: { args: Record<string, never>; result: boolean };
  pending_open: { args: Record<string, never>; result: OpenRequest | null };
  resolve_open: { args: { id: number; accept: boolean }; result: OpenedDocument | null };
  pick_writer_image: { args: Record<string, never>; result: Uint8Array | null };
  convert_html: { args: { html: string; mode: "paste" | "import" }; result: string | null };
  /** The preview renderer; the answer is a JSON object, a large one its UTF-8 JSON text (see writer/preview/answer.ts and host/commands/README.md). */
  render_preview: {
    args: {
      revision: number;
      text: Uint8Array;
      preview: boolean;
      /** The held list; with the two counts, `text` is only the edited span of the text it came from. */
      base?: number;
      unchanged_start?: number;
      unchanged_end?: number;
    };
    result: Record<string, unknown> | Uint8Array;
  };
  open_document_link: { args: { url: string }; result: null };
}

export type HostEvent = "request-close" | "request-open";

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

/** Listens for a host event; returns the function that stops listening. */
export function listen(event: HostEvent, handler: () => void): () => void {
  return bridge().listen(event, () => handler());
}
