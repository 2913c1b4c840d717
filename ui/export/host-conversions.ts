// The host's two conversions run under a ConversionJob: an import to Markdown and an export of
// Markdown to a format. The Writer and the Converter both call these.

import { invoke, type ExportResult, type ImportResult, type ImportSource } from "../lib/host";
import type { ConversionJob } from "./conversion-job";

/** Imports `source` on the host; progress sentences go to `progress`. `language` is the
 * recognition language ("eng" or "eng+chi_sim"); the host's default when absent. */
export function importOnHost(
  job: ConversionJob,
  source: ImportSource,
  progress: (text: string) => void,
  language?: string,
): Promise<ImportResult> {
  return job.run(
    (id) => invoke("import_source", language === undefined ? { job: id, source } : { job: id, source, language }),
    progress,
  );
}

/** How an export runs besides its text and format. */
export interface ExportOnHostOptions {
  /** "A4" or "LETTER" for paginated formats; the host's default when absent. */
  paper?: string;
  /** False when the text is not the Writer's document, so that its relative pictures are not
   * looked up beside that document. True when absent. */
  writerImages?: boolean;
}

/** Exports `markdown` to `format` on the host; progress sentences go to `progress`. */
export function exportOnHost(
  job: ConversionJob,
  markdown: string,
  format: string,
  progress: (text: string) => void,
  options: ExportOnHostOptions = {},
): Promise<ExportResult> {
  const text = new TextEncoder().encode(markdown);
  return job.run(
    (id) =>
      invoke("export_source", {
        job: id,
        text,
        format,
        ...(options.paper === undefined ? {} : { paper: options.paper }),
        ...(options.writerImages === undefined ? {} : { writer_images: options.writerImages }),
      }),
    progress,
  );
}
