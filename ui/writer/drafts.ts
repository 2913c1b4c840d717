// Draft records and which of them the start-up offers for recovery.

export const kDraftDatabase = "quorvello-recovery-v1";
export const kDraftStoreName = "drafts";

export interface DraftRecord {
  id: string;
  name: string;
  text: string;
  updatedAt: number;
}

function isOffered(value: unknown, windowDraftId: string): value is DraftRecord {
  if (value === null || typeof value !== "object") {
    return false;
  }
  const record = value as Record<string, unknown>;
  return (
    typeof record["id"] === "string" &&
    record["id"] !== windowDraftId &&
    typeof record["text"] === "string" &&
    typeof record["name"] === "string"
  );
}

/** Other windows' readable records, newest first. */
export function recoverableDrafts(records: readonly unknown[], windowDraftId: string): DraftRecord[] {
  return records
    .filter((record): record is DraftRecord => isOffered(record, windowDraftId))
    .map((record) => ({
      id: record.id,
      name: record.name,
      text: record.text,
      updatedAt: typeof record.updatedAt === "number" ? record.updatedAt : 0,
    }))
    .sort((left, right) => right.updatedAt - left.updatedAt);
}

/** What the recovery banner says about a record: its name and when it was written. */
export function draftDetails(record: DraftRecord, formatTime: (time: number) => string): string {
  return `${record.name} · ${formatTime(record.updatedAt)}`;
}
