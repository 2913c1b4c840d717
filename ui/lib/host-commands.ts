// Generated from the host's command table (host/commands/); do not edit.
// Regenerate: build/host/quorvello_command_list > ui/lib/host-commands.ts
import type { ExportResult, ImportResult, ImportSource, OpenRequest, OpenedDocument, PdfPreviewOpened, PdfPreviewPage, PdfReview, PreparedExport, UpdateRelease } from "./host";

/** Each host command with its arguments and result, declared once. */
export interface HostCommands {
  close_app: {
    args: Record<string, never>;
    result: null;
  };
  new_document: {
    args: Record<string, never>;
    result: null;
  };
  open_document: {
    args: Record<string, never>;
    result: OpenedDocument | null;
  };
  save_document: {
    args: { text: string; saveAs: boolean };
    result: OpenedDocument | null;
  };
  reload_document: {
    args: Record<string, never>;
    result: OpenedDocument;
  };
  document_changed: {
    args: Record<string, never>;
    result: boolean;
  };
  pending_open: {
    args: Record<string, never>;
    result: OpenRequest | null;
  };
  resolve_open: {
    args: { id: number; accept: boolean };
    result: OpenedDocument | null;
  };
  publisher_request: {
    args: { request: Record<string, unknown> };
    result: unknown;
  };
  publisher_open_editor: {
    args: { platform: string; endpoint: string | null };
    result: null;
  };
  publisher_history: {
    args: Record<string, never>;
    result: unknown;
  };
  publisher_snapshot: {
    args: { id: string };
    result: Uint8Array;
  };
  publisher_plain_text: {
    args: { markdown: string };
    result: string;
  };
  publisher_route_check_site: {
    args: Record<string, never>;
    result: string;
  };
  read_writer_images: {
    args: { sources: string[] };
    result: Array<[string, Uint8Array | null]>;
  };
  pick_writer_image: {
    args: Record<string, never>;
    result: Uint8Array | null;
  };
  open_document_link: {
    args: { url: string };
    result: null;
  };
  render_preview: {
    args: { revision: number; text: Uint8Array; preview: boolean; base?: number; unchanged_start?: number; unchanged_end?: number };
    result: Record<string, unknown> | Uint8Array;
  };
  convert_html: {
    args: { html: string; mode: string };
    result: string | null;
  };
  export_document: {
    args: { format: string; name: string; bytes: Uint8Array };
    result: string | null;
  };
  save_prepared_export: {
    args: { result: string; name: string };
    result: string | null;
  };
  release_prepared_export: {
    args: { result: string };
    result: null;
  };
  open_export_file: {
    args: { path: string };
    result: null;
  };
  open_export_folder: {
    args: { path: string };
    result: null;
  };
  pick_output_directory: {
    args: Record<string, never>;
    result: string | null;
  };
  write_conversion_output: {
    args: { format: string; name: string; bytes: Uint8Array };
    result: string;
  };
  pick_conversion_sources: {
    args: Record<string, never>;
    result: ImportSource[] | null;
  };
  pick_import_source: {
    args: Record<string, never>;
    result: ImportSource | null;
  };
  export_source: {
    args: { job: string; text: Uint8Array; format: string; paper?: string; writer_images?: boolean };
    result: ExportResult;
  };
  export_prepare: {
    args: { job: string; text: string; format: string; paper?: string; base?: number; unchanged_start?: number; unchanged_end?: number };
    result: PreparedExport | { resend: true };
  };
  export_preflight: {
    args: { text: string; format: string; base?: number; unchanged_start?: number; unchanged_end?: number };
    result: string[] | { resend: true };
  };
  import_source: {
    args: { job: string; source: ImportSource; language?: string };
    result: ImportResult;
  };
  cancel_conversion: {
    args: { job: string };
    result: boolean;
  };
  export_formats: {
    args: Record<string, never>;
    result: string[];
  };
  updater_check: {
    args: { timeout_ms?: number };
    result: UpdateRelease | null;
  };
  updater_download: {
    args: { job: string; timeout_ms?: number };
    result: null;
  };
  updater_install: {
    args: Record<string, never>;
    result: null;
  };
  updater_send_event: {
    args: { event: Record<string, unknown> };
    result: number;
  };
  restart_app: {
    args: Record<string, never>;
    result: null;
  };
  pdf_preview_open: {
    args: { result: string };
    result: PdfPreviewOpened;
  };
  pdf_preview_page: {
    args: { preview: string; page: number };
    result: PdfPreviewPage;
  };
  pdf_preview_close: {
    args: { preview: string };
    result: null;
  };
  pdf_review: {
    args: { job: string; preview: string; text: Uint8Array };
    result: PdfReview;
  };
}
