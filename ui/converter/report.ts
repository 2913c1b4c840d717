// The report "Save report" writes: every activity item and when it was saved.

import type { ActivityItem } from "./activity";

export const kReportMapping = "Text/table conversion with simplified layout; review OCR results.";

/** The report as JSON text with two-space indentation; absent fields stay absent. */
export function reportText(items: readonly ActivityItem[], createdAt: string): string {
  return JSON.stringify({ version: 1, createdAt, mapping: kReportMapping, items }, null, 2);
}
