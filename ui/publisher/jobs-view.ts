// The job list of step 4. Everything that comes from a platform or the history is set as
// text; a snapshot's Markdown is put into the page only when its section is opened.

import { button, element } from "./elements";
import { displayName, isRemoteMode, outcomeGuidance, statusLabel } from "./names";
import { snapshotMarkdown, type Delivery, type Job } from "./requests";

export interface RunningDelivery {
  jobId: string;
  index: number;
}

/** The actions the buttons of the list start; each is run through the action wrapper. */
export interface JobActions {
  run(job: Job): void;
  cancel(job: Job): void;
  copyMarkdown(job: Job): void;
  copyFormatted(job: Job): void;
  copyHtml(job: Job): void;
  archive(job: Job): void;
  openEditor(delivery: Delivery): void;
  checkStatus(job: Job, index: number): void;
  reviewed(job: Job, index: number): void;
  retry(job: Job, index: number): void;
}

const kPending = new Set(["queued", "sending", "unknown", "accepted"]);

function destinationText(delivery: Delivery): string {
  const name = displayName(delivery.target.platform);
  return delivery.target.platform === "webhook" ? `${name} - ${delivery.target.endpoint}` : name;
}

function statusOf(job: Job, index: number, running: RunningDelivery | null): string {
  if (running !== null && running.jobId === job.id && running.index === index) {
    return "sending";
  }
  return job.deliveries[index]?.status ?? "";
}

function snapshot(job: Job): HTMLDetailsElement {
  const pre = element("pre", { class: "publish-snapshot" });
  const details = element("details", { class: "publish-snapshot-section" }, [element("summary", {}, ["Content snapshot"]), pre]);
  details.addEventListener("toggle", () => {
    // A history can hold 100 snapshots of 256 KiB: each is fetched and laid out only while open.
    if (!details.open) {
      pre.textContent = "";
      return;
    }
    snapshotMarkdown(job).then(
      (markdown) => {
        if (details.open) {
          pre.textContent = markdown;
        }
      },
      (failure: unknown) => {
        pre.textContent = failure instanceof Error ? failure.message : String(failure);
      },
    );
  });
  return details;
}

function resultsTable(job: Job, running: RunningDelivery | null): HTMLTableElement {
  const rows = job.deliveries.map((delivery, index) =>
    element("tr", {}, [
      element("td", {}, [destinationText(delivery)]),
      element("td", {}, [delivery.target.mode]),
      element("td", {}, [statusLabel(statusOf(job, index, running))]),
      element("td", {}, [delivery.remote_id ?? "-"]),
    ]),
  );
  return element("table", { class: "publish-results" }, [
    element("caption", {}, ["Delivery checklist"]),
    element("thead", {}, [
      element("tr", {}, ["Destination", "Mode", "Outcome", "Reference"].map((heading) => element("th", { scope: "col" }, [heading]))),
    ]),
    element("tbody", {}, rows),
  ]);
}

function deliveryBlock(job: Job, index: number, running: RunningDelivery | null, actions: JobActions): HTMLElement {
  const delivery = job.deliveries[index] as Delivery;
  const status = statusOf(job, index, running);
  const name = displayName(delivery.target.platform);
  const webhook = delivery.target.platform === "webhook";
  const heading = webhook
    ? `${name} · ${delivery.target.endpoint} · ${statusLabel(status)}`
    : `${name} · ${statusLabel(status)}`;
  const progress = element("progress", { "aria-label": `${name} delivery progress`, max: "1" });
  if (status === "queued") {
    progress.value = 0;
  } else if (status !== "sending") {
    progress.value = 1;
  }
  const message = delivery.remote_id !== null ? `${delivery.message} Reference: ${delivery.remote_id}` : delivery.message;
  const block = element("section", { class: "publish-delivery", "data-status": status }, [
    element("h4", {}, [heading]),
    progress,
    element("p", { class: "publish-delivery-message" }, [message]),
  ]);
  const guidance = status === "sending" || status === "queued" ? null : outcomeGuidance(status);
  if (guidance !== null) {
    block.append(element("p", { class: "publish-outcome-guidance" }, [guidance]));
  }
  const buttons: HTMLButtonElement[] = [];
  const add = (text: string, action: () => void): void => {
    const made = button(text);
    made.addEventListener("click", action);
    buttons.push(made);
  };
  if (!webhook) {
    add("Open platform editor", () => actions.openEditor(delivery));
  }
  if (webhook && (status === "accepted" || status === "unknown")) {
    add("Check destination status", () => actions.checkStatus(job, index));
  }
  if (status === "unknown") {
    add("I checked the platform", () => actions.reviewed(job, index));
  }
  if (status === "needs_review") {
    add("Mark reviewed", () => actions.reviewed(job, index));
  }
  if (status === "failed" || status === "cancelled") {
    add("Requeue delivery", () => actions.retry(job, index));
  }
  if (buttons.length > 0) {
    block.append(element("div", { class: "publish-delivery-actions" }, buttons));
  }
  return block;
}

function jobArticle(job: Job, running: RunningDelivery | null, richClipboard: boolean, actions: JobActions): HTMLElement {
  const queued = job.deliveries.some((delivery) => delivery.status === "queued");
  const buttons: HTMLButtonElement[] = [];
  const add = (text: string, action: () => void): void => {
    const made = button(text);
    made.addEventListener("click", action);
    buttons.push(made);
  };
  if (queued) {
    add("Run queued deliveries", () => actions.run(job));
    add("Cancel queued", () => actions.cancel(job));
  }
  add("Copy Markdown", () => actions.copyMarkdown(job));
  if (richClipboard) {
    add("Copy formatted content", () => actions.copyFormatted(job));
  }
  add("Copy HTML source", () => actions.copyHtml(job));
  if (!job.deliveries.some((delivery) => kPending.has(delivery.status))) {
    add("Archive record", () => actions.archive(job));
  }
  const total = job.deliveries.length;
  const processed = job.deliveries.filter((_, index) => !["queued", "sending"].includes(statusOf(job, index, running))).length;
  const progress = element("progress", {
    class: "publish-progress",
    max: String(total),
    "aria-label": `Publishing progress: ${processed} of ${total}`,
  });
  progress.value = processed;
  const article = element("article", { class: "publish-job", "data-job": job.id }, [
    element("h3", {}, [job.title]),
    element("p", { class: "publish-job-time" }, [new Date(job.createdAt * 1000).toLocaleString()]),
    snapshot(job),
    element("div", { class: "publish-job-actions" }, buttons),
    progress,
    element("p", { class: "publish-progress-text" }, [`${processed} of ${total} destinations processed. Review outcomes below.`]),
    resultsTable(job, running),
  ]);
  job.deliveries.forEach((_, index) => article.append(deliveryBlock(job, index, running, actions)));
  // Focus keys survive the redraw: job id, the button's position in the job, its text.
  article.querySelectorAll("button").forEach((made, position) => {
    made.dataset["focusKey"] = `${job.id}:${position}:${made.textContent ?? ""}`;
  });
  return article;
}

/** What a job's drawn article shows: equal signatures draw identical articles. */
function signatureOf(job: Job, running: RunningDelivery | null, richClipboard: boolean): string {
  return JSON.stringify([
    job.title,
    job.createdAt,
    job.deliveries,
    running !== null && running.jobId === job.id ? running.index : -1,
    richClipboard,
  ]);
}

/**
 * The drawn list, newest first (the engine's order). A job drawn before with the same
 * signature keeps its article: a refresh of a full history then rebuilds only what changed.
 */
export class JobList {
  private m_drawn = new Map<string, { signature: string; article: HTMLElement }>();
  private m_jobs: readonly Job[] | null = null;
  private m_running: RunningDelivery | null = null;

  constructor(
    private readonly m_container: HTMLElement,
    private readonly m_richClipboard: boolean,
    private readonly m_actions: JobActions,
  ) {}

  /** Redraws the list; nothing is touched when the jobs and the running delivery are the ones drawn last. */
  draw(jobs: readonly Job[], running: RunningDelivery | null): void {
    if (jobs === this.m_jobs && running === this.m_running) {
      return;
    }
    this.m_jobs = jobs;
    this.m_running = running;
    if (jobs.length === 0) {
      this.m_drawn.clear();
      this.m_container.replaceChildren(element("p", { class: "publish-empty" }, ["No publishing jobs yet."]));
      return;
    }
    const drawn = new Map<string, { signature: string; article: HTMLElement }>();
    const articles = jobs.map((job) => {
      const signature = signatureOf(job, running, this.m_richClipboard);
      const previous = this.m_drawn.get(job.id);
      const article =
        previous !== undefined && previous.signature === signature && !drawn.has(job.id)
          ? previous.article
          : jobArticle(job, running, this.m_richClipboard, this.m_actions);
      drawn.set(job.id, { signature, article });
      return article;
    });
    this.m_drawn = drawn;
    // Articles already in place stay attached: moving them would lay the whole list out again.
    let cursor = this.m_container.firstChild;
    for (const article of articles) {
      if (cursor === article) {
        cursor = cursor.nextSibling;
      } else {
        this.m_container.insertBefore(article, cursor);
      }
    }
    while (cursor !== null) {
      const next = cursor.nextSibling;
      cursor.remove();
      cursor = next;
    }
  }
}

/** Whether a job still holds a queued delivery that sends content off the machine. */
export function hasRemotePending(job: Job): boolean {
  return job.deliveries.some((delivery) => delivery.status === "queued" && isRemoteMode(delivery.target.mode));
}
