// Lists the page keeps in local storage as JSON (the export history, the Converter's activity).

/** The usable entries of a stored JSON list, in order, at most `limit`: anything but a
 * parsable array is empty, and entries that `entryOf` refuses (null) are dropped. */
export function parseStoredList<T>(stored: string | null, entryOf: (value: unknown) => T | null, limit: number): T[] {
  if (stored === null) {
    return [];
  }
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) {
    return [];
  }
  const entries: T[] = [];
  for (const item of value) {
    const entry = entryOf(item);
    if (entry !== null) {
      entries.push(entry);
      if (entries.length === limit) {
        break;
      }
    }
  }
  return entries;
}
