// The Converter's output formats and recognition languages, and the order of a plan's formats.

export interface BatchChoice {
  value: string;
  label: string;
}

/** Every output format the Converter can name, in the order it lists them. Only those the
 * host says it can write are offered (see `offeredFormats`). */
export const kBatchFormats: readonly BatchChoice[] = [
  { value: "md", label: "Markdown (.md)" },
  { value: "txt", label: "Plain text (.txt)" },
  { value: "html", label: "HTML (.html)" },
  { value: "docx", label: "Word (.docx)" },
  { value: "pdf", label: "PDF (.pdf)" },
  { value: "xlsx", label: "Excel (.xlsx)" },
  { value: "pptx", label: "PowerPoint (.pptx)" },
  { value: "images", label: "PNG pages (.zip)" },
];

/** Recognition languages; the first is the default. */
export const kBatchLanguages: readonly BatchChoice[] = [
  { value: "eng+chi_sim", label: "English + Chinese" },
  { value: "eng", label: "English" },
];

/** The formats to offer: those the host writes (its `export_formats` answer), in the
 * Converter's order; every format when no host answered. */
export function offeredFormats(writable: ReadonlySet<string> | null): BatchChoice[] {
  return kBatchFormats.filter((choice) => writable === null || writable.has(choice.value));
}

/** The label of a format value, or the value itself for one the Converter does not name. */
export function formatLabel(value: string): string {
  return kBatchFormats.find((choice) => choice.value === value)?.label ?? value;
}

/** A plan's formats: the main format, then the checked extras in option order, no repeats. */
export function planFormats(main: string, checked: ReadonlySet<string>, options: readonly BatchChoice[]): string[] {
  const formats = [main];
  for (const choice of options) {
    if (checked.has(choice.value) && !formats.includes(choice.value)) {
      formats.push(choice.value);
    }
  }
  return formats;
}
