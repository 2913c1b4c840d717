// The Converter's own sentences and the texts it builds from its state.

import { pagesText, savedAtText } from "../export/history-item";
import { displayPath, fileNameOf } from "../export/display-path";
import { kibText } from "../export/texts";
import { isFinished, type ActivityItem } from "./activity";

export const kNeedsDesktop = "Choose files from the desktop app.";
export const kTooManyFiles = "Choose up to 8 files.";
export const kOutputGone = "The output is no longer available.";
export const kStopping = "Stopping. Completed outputs will be kept.";
export const kConverting = "Converting. Review progress and results below.";
export const kNotConverted = "Not converted.";
export const kSavingOutput = "Saving output…";
export const kSimplified = "Converted with simplified formatting.";
export const kStoppedOrLimit = "Stopped or reached the 3-minute limit.";
export const kReportSaved = "Report saved.";
export const kReportNotSaved = "Report not saved.";
export const kReportFailed = "Report could not be saved. Choose a new filename.";
export const kNoFolder = "No output folder selected.";
export const kNextFolder = "Next: choose an output folder.";
export const kReady = "Ready to convert. Existing files are never overwritten.";

/** Most files one batch takes. */
export const kMaxSources = 8;

/** "C completed · F failed · X cancelled", counted over the whole list. */
export function summaryText(items: readonly ActivityItem[]): string {
  const count = (status: string) => items.filter((item) => item.status === status).length;
  return `${count("Completed")} completed · ${count("Failed")} failed · ${count("Cancelled")} cancelled`;
}

/** What to do next, after the choices change and when the Converter is opened while idle. */
export function guidanceText(sourceCount: number, hasFolder: boolean, formatLabel: string): string {
  if (sourceCount === 0) {
    return `Next: choose source files. Output: ${formatLabel}.`;
  }
  return hasFolder ? kReady : kNextFolder;
}

export function sourceCountText(count: number): string {
  if (count === 0) {
    return "No source files selected.";
  }
  return count === 1 ? "1 source file selected." : `${count} source files selected.`;
}

export function folderText(folder: string | null): string {
  return folder === null ? kNoFolder : displayPath(folder);
}

/** The text of `batch-start`. */
export function startText(running: boolean, sourceCount: number, hasFolder: boolean): string {
  if (running) {
    return "Converting…";
  }
  if (sourceCount === 0) {
    return "Choose files first";
  }
  return hasFolder ? "Convert to folder" : "Choose folder first";
}

/** The bold name of an entry: the saved file's name when there is one, else the source's. */
export function itemTitle(item: ActivityItem): string {
  return item.path === undefined ? item.name : fileNameOf(item.path);
}

function statusText(item: ActivityItem): string {
  const format = item.format.toUpperCase();
  if (item.status !== "Completed") {
    return item.status;
  }
  let text = `Converted to ${format} file`;
  if (item.pageCount !== undefined) {
    text += pagesText(item.pageCount);
  }
  if (item.bytes !== undefined) {
    text += ` · ${kibText(item.bytes)} KiB`;
  }
  return text;
}

/** The line under an entry's name: status · FORMAT · time · message. */
export function itemLine(item: ActivityItem, locale?: string): string {
  const format = item.format === "" ? "Output" : item.format.toUpperCase();
  const parts = [statusText(item), format, savedAtText(item.time, locale)];
  if (item.message !== "") {
    parts.push(item.message);
  }
  return parts.join(" · ");
}

/** How much of the run is done, between 0 and 1, and the label beside the bar. */
export interface BatchProgress {
  value: number;
  label: string;
}

const kStageFractions: Readonly<Record<string, number>> = { Reading: 0.15, Converting: 0.5, Saving: 0.9 };

/** Null when the list is empty (bar and label are hidden then). */
export function progressOf(items: readonly ActivityItem[]): BatchProgress | null {
  if (items.length === 0) {
    return null;
  }
  const finished = items.filter(isFinished).length;
  const current = items.find((item) => kStageFractions[item.status] !== undefined);
  const fraction = current === undefined ? 0 : (kStageFractions[current.status] ?? 0);
  let label = `${finished} of ${items.length} outputs finished`;
  if (current !== undefined) {
    label += ` · ${current.name} → ${current.format.toUpperCase()} · ${current.status}`;
  }
  return { value: (finished + fraction) / items.length, label };
}
