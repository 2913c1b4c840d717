// The Converter page: its choices, the run with Stop and Retry, the activity list and the report.

import { ConversionJob } from "../export/conversion-job";
import { pageStorage, type HistoryStorage } from "../export/history";
import { exportOnHost, importOnHost } from "../export/host-conversions";
import { byId, fillOptions } from "../lib/dom";
import { invoke, type ImportSource } from "../lib/host";
import { cleanMessage } from "../lib/messages";
import { hasUnfinished, kActivityKey, parseStoredActivity, planActivity, storedActivity, type ActivityItem } from "./activity";
import { BatchRunner, type BatchSteps, type OutputRecord } from "./batch-run";
import { formatLabel, kBatchLanguages, offeredFormats, planFormats, type BatchChoice } from "./formats";
import { reportText } from "./report";
import {
  folderText,
  guidanceText,
  itemLine,
  itemTitle,
  kConverting,
  kMaxSources,
  kNeedsDesktop,
  kOutputGone,
  kReportFailed,
  kReportNotSaved,
  kReportSaved,
  kStopping,
  kTooManyFiles,
  progressOf,
  sourceCountText,
  startText,
  summaryText,
} from "./texts";

/** The host's side of a batch: each stage is one host command. */
const kHostSteps: BatchSteps = {
  newJob: () => new ConversionJob(),
  importSource: (job, source, language, progress) => importOnHost(job, source, progress, language),
  // A source's pictures are not the Writer document's: they are left as written, as the
  // command line leaves them.
  exportSource: (job, markdown, format, progress) => exportOnHost(job, markdown, format, progress, { writerImages: false }),
  write: (name, format, bytes) => invoke("write_conversion_output", { name, format, bytes }),
};

function checkbox(choice: BatchChoice): HTMLLabelElement {
  const label = document.createElement("label");
  const box = document.createElement("input");
  box.type = "checkbox";
  box.value = choice.value;
  label.append(box, ` ${choice.label}`);
  return label;
}

export class BatchWorkspace {
  private readonly m_files = byId("batch-files", HTMLButtonElement);
  private readonly m_sourceCount = byId("batch-source-count", HTMLElement);
  private readonly m_format = byId("batch-format", HTMLSelectElement);
  private readonly m_extras = byId("batch-formats", HTMLFieldSetElement);
  private readonly m_language = byId("batch-language", HTMLSelectElement);
  private readonly m_folder = byId("batch-folder", HTMLButtonElement);
  private readonly m_folderPath = byId("batch-folder-path", HTMLElement);
  private readonly m_start = byId("batch-start", HTMLButtonElement);
  private readonly m_stop = byId("batch-stop", HTMLButtonElement);
  private readonly m_progress = byId("batch-progress", HTMLProgressElement);
  private readonly m_progressLabel = byId("batch-progress-label", HTMLElement);
  private readonly m_message = byId("batch-message", HTMLElement);
  private readonly m_empty = byId("batch-empty", HTMLElement);
  private readonly m_list = byId("batch-list", HTMLUListElement);
  private readonly m_report = byId("batch-report", HTMLButtonElement);
  private readonly m_retry = byId("batch-retry", HTMLButtonElement);
  private readonly m_close = byId("batch-close", HTMLButtonElement);
  private readonly m_storage: HistoryStorage | null = pageStorage();
  private readonly m_runner: BatchRunner;
  private readonly m_options: readonly BatchChoice[];
  private m_sources: ImportSource[] = [];
  private m_folderChosen: string | null = null;
  private m_items: ActivityItem[];
  private m_running = false;

  constructor(
    private readonly m_isDesktop: boolean,
    writable: ReadonlySet<string> | null,
    onOutput: (record: OutputRecord) => void,
    private readonly m_showWriter: () => void,
  ) {
    this.m_options = offeredFormats(writable);
    fillOptions(this.m_format, this.m_options);
    fillOptions(this.m_language, kBatchLanguages);
    this.m_extras.append(...this.m_options.map(checkbox));
    this.m_items = parseStoredActivity(this.readStored());
    this.m_runner = new BatchRunner(kHostSteps, {
      changed: (store) => this.changed(store),
      output: onOutput,
    });
    this.m_files.addEventListener("click", () => void this.chooseSources());
    this.m_folder.addEventListener("click", () => void this.chooseFolder());
    this.m_format.addEventListener("change", () => this.formatsChanged());
    this.m_extras.addEventListener("change", () => this.formatsChanged());
    this.m_start.addEventListener("click", () => void this.run(false));
    this.m_retry.addEventListener("click", () => void this.run(true));
    this.m_stop.addEventListener("click", () => this.cancel());
    this.m_report.addEventListener("click", () => void this.saveReport());
    this.m_close.addEventListener("click", () => this.backToWriter());
    this.redraw();
  }

  /** Stops a running batch as "Cancel batch" does; nothing otherwise. */
  cancel(): void {
    if (!this.m_running) {
      return;
    }
    this.m_runner.stop();
    this.m_message.textContent = kStopping;
    this.redraw();
  }

  /** True while a batch runs. */
  isRunning(): boolean {
    return this.m_running;
  }

  /** Called each time the Converter is shown: while idle it says what to do next. */
  shown(): void {
    if (!this.m_running) {
      this.showGuidance();
    }
  }

  private readStored(): string | null {
    try {
      return this.m_storage === null ? null : this.m_storage.getItem(kActivityKey);
    } catch {
      return null;
    }
  }

  private store(): void {
    try {
      this.m_storage?.setItem(kActivityKey, storedActivity(this.m_items));
    } catch {
      // The list on screen stands; only its copy for the next start is lost.
    }
  }

  private changed(store: boolean): void {
    if (store) {
      this.store();
    }
    this.redraw();
  }

  private showGuidance(): void {
    this.m_message.textContent = guidanceText(this.m_sources.length, this.m_folderChosen !== null, formatLabel(this.m_format.value));
  }

  private checkedExtras(): Set<string> {
    const checked = new Set<string>();
    for (const box of this.m_extras.querySelectorAll<HTMLInputElement>("input[type=checkbox]")) {
      if (box.checked) {
        checked.add(box.value);
      }
    }
    return checked;
  }

  /** Replaces the list with one Queued item per source and format, and stores it. */
  private rebuildPlan(): void {
    const formats = planFormats(this.m_format.value, this.checkedExtras(), this.m_options);
    this.m_items = planActivity(this.m_sources, formats, new Date().toISOString());
    this.store();
  }

  private formatsChanged(): void {
    if (this.m_running) {
      return;
    }
    this.rebuildPlan();
    this.showGuidance();
    this.redraw();
  }

  private async chooseSources(): Promise<void> {
    if (this.m_running) {
      return;
    }
    if (!this.m_isDesktop) {
      this.m_message.textContent = kNeedsDesktop;
      return;
    }
    let sources: ImportSource[] | null;
    try {
      sources = await invoke("pick_conversion_sources");
    } catch (failure) {
      this.m_message.textContent = cleanMessage(failure);
      return;
    }
    if (sources === null) {
      return;
    }
    if (sources.length > kMaxSources) {
      this.m_message.textContent = kTooManyFiles;
      return;
    }
    this.m_sources = sources;
    this.rebuildPlan();
    this.showGuidance();
    this.redraw();
  }

  private async chooseFolder(): Promise<void> {
    if (this.m_running) {
      return;
    }
    try {
      const folder = await invoke("pick_output_directory");
      if (folder !== null) {
        this.m_folderChosen = folder;
        this.showGuidance();
      }
    } catch (failure) {
      this.m_message.textContent = cleanMessage(failure);
    }
    this.redraw();
  }

  private async run(retry: boolean): Promise<void> {
    if (this.m_running || this.m_sources.length === 0 || this.m_folderChosen === null) {
      return;
    }
    this.m_running = true;
    this.m_message.textContent = kConverting;
    this.redraw();
    try {
      await this.m_runner.run({ items: this.m_items, sources: this.m_sources, language: this.m_language.value, retry });
      this.m_message.textContent = summaryText(this.m_items);
    } catch (failure) {
      this.m_message.textContent = cleanMessage(failure);
    } finally {
      this.m_running = false;
      this.store();
      this.redraw();
    }
  }

  private async saveReport(): Promise<void> {
    if (this.m_running || this.m_items.length === 0) {
      return;
    }
    const bytes = new TextEncoder().encode(reportText(this.m_items, new Date().toISOString()));
    try {
      const path = await invoke("export_document", { format: "json", name: "conversion-report", bytes });
      this.m_message.textContent = path === null ? kReportNotSaved : kReportSaved;
    } catch {
      this.m_message.textContent = kReportFailed;
    }
  }

  private backToWriter(): void {
    if (this.m_running) {
      return;
    }
    this.m_showWriter();
    byId("workspace-writer", HTMLButtonElement).focus();
  }

  private redraw(): void {
    const running = this.m_running;
    const sourceCount = this.m_sources.length;
    const hasFolder = this.m_folderChosen !== null;
    this.drawList();

    this.m_start.disabled = running || sourceCount === 0 || !hasFolder;
    this.m_start.textContent = startText(running, sourceCount, hasFolder);
    this.m_start.setAttribute("aria-busy", String(running));
    this.m_start.classList.toggle("primary", sourceCount > 0 && hasFolder);
    this.m_files.classList.toggle("primary", sourceCount === 0);
    this.m_files.disabled = running;
    this.m_folder.classList.toggle("primary", sourceCount > 0 && !hasFolder);
    this.m_folder.disabled = running || sourceCount === 0;

    this.m_folderPath.textContent = folderText(this.m_folderChosen);
    this.m_sourceCount.textContent = sourceCountText(sourceCount);

    this.m_retry.disabled = running || sourceCount === 0 || !hasFolder || !hasUnfinished(this.m_items);
    this.m_close.disabled = running;
    this.m_format.disabled = running;
    this.m_language.disabled = running;
    this.m_stop.disabled = !running;
    this.m_report.disabled = running || this.m_items.length === 0;
    for (const box of this.m_extras.querySelectorAll<HTMLInputElement>("input[type=checkbox]")) {
      const main = box.value === this.m_format.value;
      const label = box.closest("label");
      if (label !== null) {
        label.hidden = main;
      }
      box.disabled = running || main;
    }

    const progress = progressOf(this.m_items);
    this.m_progress.hidden = progress === null;
    this.m_progressLabel.hidden = progress === null;
    this.m_empty.hidden = progress !== null;
    if (progress !== null) {
      this.m_progress.value = progress.value;
      this.m_progressLabel.textContent = progress.label;
    }
  }

  private drawList(): void {
    this.m_list.replaceChildren(...this.m_items.map((item) => this.entry(item)));
  }

  private entry(item: ActivityItem): HTMLLIElement {
    const entry = document.createElement("li");
    entry.dataset["status"] = item.status;
    const title = document.createElement("strong");
    title.textContent = itemTitle(item);
    const line = document.createElement("p");
    line.className = "batch-item-line";
    line.textContent = itemLine(item);
    entry.append(title, line);
    const path = item.path;
    if (path !== undefined) {
      const actions = document.createElement("div");
      actions.className = "batch-actions";
      actions.append(
        this.openButton("Open file", "open_export_file", path),
        this.openButton("Open folder", "open_export_folder", path),
      );
      entry.append(actions);
    }
    return entry;
  }

  private openButton(text: string, command: "open_export_file" | "open_export_folder", path: string): HTMLButtonElement {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = text;
    button.addEventListener("click", () => {
      invoke(command, { path }).catch(() => {
        this.m_message.textContent = kOutputGone;
      });
    });
    return button;
  }
}
