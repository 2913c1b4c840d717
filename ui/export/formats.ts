// The formats the export dialog offers, in the order it lists them, and the paper sizes.

export interface ExportFormatChoice {
  value: string;
  label: string;
}

export const kExportFormats: readonly ExportFormatChoice[] = [
  { value: "pdf", label: "PDF document (.pdf)" },
  { value: "docx", label: "Word document (.docx)" },
  { value: "txt", label: "Plain text (.txt)" },
  { value: "html", label: "Web document (.html)" },
  { value: "md", label: "Markdown (.md)" },
  { value: "xlsx", label: "Excel workbook (.xlsx)" },
  { value: "pptx", label: "PowerPoint slides (.pptx)" },
  { value: "images", label: "PNG pages (.zip)" },
];

export const kPaperSizes: readonly ExportFormatChoice[] = [
  { value: "A4", label: "A4" },
  { value: "LETTER", label: "Letter" },
];

/** Whether the paper size matters for a format (the paginated ones). */
export function usesPaper(format: string): boolean {
  return format === "pdf" || format === "images";
}

/** The first format the host can write, in the dialog's order; null when it writes none.
 * `writable` null means no host answered, so nothing is known to be missing. */
export function firstWritable(writable: ReadonlySet<string> | null): string | null {
  const found = kExportFormats.find((choice) => writable === null || writable.has(choice.value));
  return found === undefined ? null : found.value;
}
