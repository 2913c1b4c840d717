// The list of remembered caret positions, one per file, kept in local storage.

export const kResumeStorageKey = "quorvello-writer-resume-v1";
export const kMaxResumeItems = 50;

export interface ResumeItem {
  documentId: string;
  line: number;
  column: number;
  updatedAt: number;
}

const kDocumentId = /^[0-9a-f]{64}$/i;

function isPositiveInteger(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 1;
}

function isResumeItem(value: unknown): value is ResumeItem {
  if (value === null || typeof value !== "object") {
    return false;
  }
  const item = value as Record<string, unknown>;
  return (
    typeof item["documentId"] === "string" &&
    kDocumentId.test(item["documentId"]) &&
    isPositiveInteger(item["line"]) &&
    isPositiveInteger(item["column"]) &&
    typeof item["updatedAt"] === "number" &&
    Number.isFinite(item["updatedAt"])
  );
}

/** Reads a stored value; anything unreadable or of another version is an empty list. */
export function parseResumeList(raw: string | null): ResumeItem[] {
  if (raw === null) {
    return [];
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return [];
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) {
    return [];
  }
  const record = parsed as Record<string, unknown>;
  if (record["version"] !== 1 || !Array.isArray(record["items"])) {
    return [];
  }
  return record["items"].filter(isResumeItem).map((item) => ({
    documentId: item.documentId,
    line: item.line,
    column: item.column,
    updatedAt: item.updatedAt,
  }));
}

/** The list with `item` first, any older entry for the same file removed, at most 50. */
export function rememberPosition(items: readonly ResumeItem[], item: ResumeItem): ResumeItem[] {
  const others = items.filter((existing) => existing.documentId !== item.documentId);
  return [item, ...others].slice(0, kMaxResumeItems);
}

export function serializeResumeList(items: readonly ResumeItem[]): string {
  return JSON.stringify({ version: 1, items });
}

/** The remembered position of a file, if any. */
export function findPosition(items: readonly ResumeItem[], documentId: string): ResumeItem | undefined {
  return items.find((item) => item.documentId === documentId);
}
