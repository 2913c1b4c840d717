// One run of the batch: its items one after another, each imported (once per source), exported,
// saved, under its own signal and the 3-minute limit, with Stop and Retry.

import type { ConversionJob } from "../export/conversion-job";
import type { ExportResult, ImportResult, ImportSource } from "../lib/host";
import { cleanMessage, ConversionCancelled } from "../lib/messages";
import type { ActivityItem, ItemStatus } from "./activity";
import { kNotConverted, kSavingOutput, kSimplified, kStoppedOrLimit } from "./texts";

/** The longest one item may take: its import, export and save. */
export const kItemTimeLimitMs = 180_000;

/** The three stages of one output, as the host runs them. */
export interface BatchSteps {
  /** A fresh signal for one item. */
  newJob(): ConversionJob;
  importSource(job: ConversionJob, source: ImportSource, language: string, progress: (text: string) => void): Promise<ImportResult>;
  exportSource(job: ConversionJob, markdown: string, format: string, progress: (text: string) => void): Promise<ExportResult>;
  /** Writes the bytes into the chosen folder; answers the saved path. */
  write(name: string, format: string, bytes: Uint8Array): Promise<string>;
}

/** A saved output, as the export history records it. */
export interface OutputRecord {
  path: string;
  format: string;
  createdAt: string;
  warnings: string[];
  bytes: number;
  pageCount?: number;
}

/** What the run tells the workspace. */
export interface BatchEvents {
  /** The list changed; `store` is true when it must also be written to storage. */
  changed(store: boolean): void;
  output(record: OutputRecord): void;
}

export interface RunRequest {
  items: ActivityItem[];
  sources: readonly ImportSource[];
  language: string;
  /** Retry: items already Completed are left alone. */
  retry: boolean;
}

/** How an import ended, kept while consecutive items belong to the same source. */
type ImportOutcome =
  | { ok: true; sourceIndex: number; markdown: string; notice: string | null }
  | { ok: false; sourceIndex: number; status: ItemStatus; message: string };

/** Raised inside an item to end it with a given status and message. */
class ItemEnded extends Error {
  constructor(readonly status: ItemStatus, message: string) {
    super(message);
  }
}

export class BatchRunner {
  private m_stopRequested = false;
  private m_job: ConversionJob | null = null;
  private m_timeLimitMs = kItemTimeLimitMs;

  constructor(private readonly m_steps: BatchSteps, private readonly m_events: BatchEvents) {}

  /** Tests only: a shorter limit per item. */
  set timeLimitMs(limit: number) {
    this.m_timeLimitMs = limit;
  }

  get stopRequested(): boolean {
    return this.m_stopRequested;
  }

  /** Asks the run to stop: the current item's signal is raised, later items are not started. */
  stop(): void {
    this.m_stopRequested = true;
    this.m_job?.cancel();
  }

  /** Processes the items in list order; each ends Completed, Failed or Cancelled. */
  async run(request: RunRequest): Promise<void> {
    this.m_stopRequested = false;
    const selected = request.items.filter((item) => !(request.retry && item.status === "Completed"));
    for (const item of selected) {
      item.status = "Queued";
      item.message = "";
    }
    this.m_events.changed(false);
    let previous: ImportOutcome | null = null;
    for (const item of selected) {
      delete item.path;
      delete item.bytes;
      delete item.pageCount;
      item.time = new Date().toISOString();
      if (this.m_stopRequested) {
        item.status = "Cancelled";
        item.message = kNotConverted;
      } else {
        previous = await this.process(item, request, previous);
      }
      this.m_events.changed(true);
    }
  }

  /** One item under its own signal and time limit; answers the import outcome to keep. */
  private async process(item: ActivityItem, request: RunRequest, previous: ImportOutcome | null): Promise<ImportOutcome | null> {
    const job = this.m_steps.newJob();
    this.m_job = job;
    const timer = setTimeout(() => job.cancel(), this.m_timeLimitMs);
    const progress = (text: string) => {
      if (!job.cancelled) {
        item.message = text;
        this.m_events.changed(false);
      }
    };
    let kept = previous;
    try {
      item.status = "Reading";
      item.message = "";
      this.m_events.changed(true);
      if (kept === null || kept.sourceIndex !== item.sourceIndex) {
        kept = await this.importOnce(job, item, request, progress);
      }
      if (!kept.ok) {
        // The source's import already failed for an earlier format: the same outcome, at once.
        throw new ItemEnded(kept.status, kept.message);
      }
      item.status = "Converting";
      this.m_events.changed(false);
      const exported = await this.m_steps.exportSource(job, kept.markdown, item.format, progress);
      if (job.cancelled) {
        throw new ConversionCancelled();
      }
      item.status = "Saving";
      item.message = kSavingOutput;
      this.m_events.changed(false);
      // A write under way is never abandoned: a Stop or the limit arriving now lets it finish, so
      // a file on disk is always recorded as the Completed output it is.
      const path = await this.saveOutput(item, exported);
      this.complete(item, path, exported, kept.notice);
    } catch (failure) {
      this.fail(item, failure, job);
    } finally {
      clearTimeout(timer);
      this.m_job = null;
    }
    return kept;
  }

  private async importOnce(job: ConversionJob, item: ActivityItem, request: RunRequest, progress: (text: string) => void): Promise<ImportOutcome> {
    const sourceIndex = item.sourceIndex;
    const source = request.sources[sourceIndex];
    try {
      if (source === undefined) {
        throw new Error("");
      }
      if (source.error !== null) {
        // The host could not read this file; its reason is the item's message.
        throw new Error(source.error);
      }
      const imported = await this.m_steps.importSource(job, source, request.language, progress);
      return { ok: true, sourceIndex, markdown: imported.markdown, notice: imported.notice };
    } catch (failure) {
      const ended = this.outcomeOf(failure, job);
      return { ok: false, sourceIndex, status: ended.status, message: ended.message };
    }
  }

  private async saveOutput(item: ActivityItem, exported: ExportResult): Promise<string> {
    try {
      return await this.m_steps.write(item.name, item.format, exported.bytes);
    } catch (failure) {
      throw new ItemEnded("Failed", cleanMessage(failure));
    }
  }

  private complete(item: ActivityItem, path: string, exported: ExportResult, notice: string | null): void {
    const notes = [...(notice === null ? [] : [notice]), ...exported.warnings];
    item.status = "Completed";
    item.path = path;
    item.bytes = exported.bytes.length;
    if (exported.pageCount !== null) {
      item.pageCount = exported.pageCount;
    }
    item.message = notes.length === 0 ? kSimplified : notes.join(" ");
    this.m_events.output({
      path,
      format: item.format,
      createdAt: new Date().toISOString(),
      warnings: notes,
      bytes: exported.bytes.length,
      ...(exported.pageCount === null ? {} : { pageCount: exported.pageCount }),
    });
  }

  private fail(item: ActivityItem, failure: unknown, job: ConversionJob): void {
    const ended = this.outcomeOf(failure, job);
    item.status = ended.status;
    item.message = ended.message;
  }

  private outcomeOf(failure: unknown, job: ConversionJob): { status: ItemStatus; message: string } {
    if (failure instanceof ItemEnded) {
      return { status: failure.status, message: failure.message };
    }
    if (job.cancelled) {
      return { status: "Cancelled", message: kStoppedOrLimit };
    }
    return { status: "Failed", message: cleanMessage(failure) };
  }
}
