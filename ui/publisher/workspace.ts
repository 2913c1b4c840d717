// The Publisher workspace: page state, the form's parts and every action of the page.

import { byId } from "../lib/dom";
import { ActionRunner } from "./actions";
import { openPlatformEditor } from "./assisted";
import { DestinationCard, Destinations } from "./cards";
import { supportsRichClipboard, writeClipboard } from "./clipboard";
import { confirmRemote } from "./confirm";
import { element } from "./elements";
import { hasRemotePending, JobList, type JobActions, type RunningDelivery } from "./jobs-view";
import { displayName, isRemoteMode } from "./names";
import { NetworkPanel } from "./network";
import { missingItems, updatePage, type PageView } from "./page";
import { PlainTexts } from "./plain-text";
import { kMaxMarkdownBytes, preflight, utf8Bytes, type Check } from "./preflight";
import { jobRequest, listJobs, prepare, publisherRequest, snapshotMarkdown, type Delivery, type Job } from "./requests";
import { buildStart } from "./start";

export class PublisherWorkspace {
  private m_jobs: Job[] = [];
  private m_stopRequested = false;
  private m_running: RunningDelivery | null = null;
  private readonly m_desktop: boolean;
  private readonly m_runner: ActionRunner;
  private readonly m_title = byId("publish-title", HTMLInputElement);
  private readonly m_markdown = byId("publish-markdown", HTMLTextAreaElement);
  private readonly m_message = byId("publish-message", HTMLElement);
  private readonly m_jobsContainer = byId("publish-jobs", HTMLElement);
  private readonly m_stop = byId("publish-stop", HTMLButtonElement);
  private readonly m_refresh = byId("publish-refresh", HTMLButtonElement);
  private readonly m_view: PageView;
  private readonly m_destinations: Destinations;
  private readonly m_network: NetworkPanel;
  private readonly m_jobList: JobList;
  private readonly m_plainTexts = new PlainTexts();
  /** The last preflight and what it was computed from: an action's busy updates repeat it. */
  private m_checks: { key: string; title: string; markdown: string; checks: Check[] } | null = null;
  /** False while the parts are built: their first change notices come before the page exists. */
  private m_ready = false;

  /** True while one of the workspace's actions (a publishing run among them) is in progress. */
  get running(): boolean {
    return this.m_runner.busy;
  }

  constructor(
    desktop: boolean,
    private readonly m_snapshot: () => { title: string; markdown: string },
  ) {
    this.m_desktop = desktop;
    this.m_runner = new ActionRunner({
      update: () => this.update(),
      redrawJobs: () => this.redrawJobs(),
      alert: (message) => this.say(message, "alert"),
      fallbackFocus: () => this.m_refresh,
    });
    const root = byId("publisher-workspace", HTMLElement);
    const queue = byId("publish-queue", HTMLButtonElement);
    const preflightList = element("ul", { class: "publish-checks" });
    queue.after(
      element("section", { id: "publish-preflight", class: "publish-preflight", "aria-label": "Publishing preflight" }, [
        element("h4", {}, ["Before you queue"]),
        preflightList,
      ]),
    );
    this.m_view = { root, queue, hint: byId("publish-ready-hint", HTMLElement), preflightList };
    const targets = byId("publish-targets", HTMLElement);
    this.m_network = new NetworkPanel((action) => this.run(action));
    targets.before(this.m_network.root);
    this.m_destinations = new Destinations(targets, (card) => this.panelContext(card), () => {
      this.update();
      this.warmPlainText();
    });
    buildStart({
      destinations: this.m_destinations,
      snapshot: () => this.m_snapshot(),
      status: (message) => this.say(message, "status"),
      changed: () => this.sourceChanged(),
    });
    for (const field of [this.m_title, this.m_markdown]) {
      field.addEventListener("input", () => this.sourceChanged());
    }
    queue.addEventListener("click", () => void this.run(() => this.queue()));
    this.m_refresh.addEventListener("click", () => void this.run(() => this.refresh()));
    // Stop is no action of its own: the run in flight reads the flag after its delivery.
    this.m_stop.addEventListener("click", () => {
      this.m_stopRequested = true;
    });
    this.m_jobList = new JobList(this.m_jobsContainer, supportsRichClipboard(), this.jobActions());
    this.m_ready = true;
  }

  /** Set-up's end, and every later click on the Publisher button. */
  activate(): void {
    if (this.m_desktop) {
      void this.m_runner.run(() => this.refresh(), { keepFocus: true });
    } else {
      this.say("Open the desktop application to queue and deliver publishing jobs.", "status");
      this.update();
    }
  }

  run(action: () => Promise<void> | void): Promise<void> {
    return this.m_runner.run(action);
  }

  private say(message: string, kind: "status" | "alert"): void {
    this.m_message.setAttribute("role", kind);
    this.m_message.textContent = message;
  }

  private panelContext(card: DestinationCard) {
    return {
      run: (action: () => Promise<void> | void) => this.run(action),
      title: () => this.m_title.value,
      markdown: () => this.m_markdown.value,
      site: () => (card.platform === "wordpress" || card.platform === "ghost" ? card.field("site").trim() : ""),
      status: (message: string) => this.say(message, "status"),
      plainText: (markdown: string) => this.m_plainTexts.of(markdown),
      templateChanged: () => this.warmPlainText(),
    };
  }

  private sourceChanged(): void {
    this.update();
    this.m_destinations.refreshVersions();
    this.warmPlainText();
  }

  /** Asks the host for the article's plain text ahead, once it settles, when a card needs it. */
  private warmPlainText(): void {
    if (!this.m_desktop) {
      return;
    }
    this.m_plainTexts.warmSoon(
      () => this.m_markdown.value,
      () => {
        const markdown = this.m_markdown.value;
        return markdown.trim() !== "" && utf8Bytes(markdown) <= kMaxMarkdownBytes && this.m_destinations.wantPlainText();
      },
    );
  }

  private currentChecks(): Check[] {
    const title = this.m_title.value;
    const markdown = this.m_markdown.value;
    const targets = this.m_destinations.targets();
    const key = JSON.stringify(targets);
    const last = this.m_checks;
    if (last !== null && last.key === key && last.title === title && last.markdown === markdown) {
      return last.checks;
    }
    const checks = preflight(title, markdown, targets);
    this.m_checks = { key, title, markdown, checks };
    return checks;
  }

  update(): void {
    if (!this.m_ready) {
      return;
    }
    updatePage(this.m_view, {
      busy: this.m_runner.busy,
      desktop: this.m_desktop,
      missing: missingItems(this.m_title.value, this.m_markdown.value, this.m_destinations.anyChecked()),
      checks: this.currentChecks(),
    });
  }

  private redrawJobs(): void {
    this.m_jobList.draw(this.m_jobs, this.m_running);
    // New buttons follow the busy and host rules at once.
    this.update();
  }

  private async refresh(): Promise<void> {
    this.m_jobs = await listJobs();
  }

  private async queue(): Promise<void> {
    await publisherRequest({
      op: "submit",
      submission: {
        id: crypto.randomUUID(),
        title: this.m_title.value.trim(),
        markdown: this.m_markdown.value,
        targets: this.m_destinations.targets(),
      },
    });
    this.say("Snapshot queued. Run it in step 4 when ready.", "status");
    await this.refresh();
  }

  private replaceJob(updated: Job): void {
    this.m_jobs = this.m_jobs.map((job) => (job.id === updated.id ? updated : job));
  }

  private findJob(id: string): Job | undefined {
    return this.m_jobs.find((job) => job.id === id);
  }

  private async runQueued(start: Job): Promise<void> {
    const remotePending = hasRemotePending(start);
    if (remotePending && !(await this.confirmSend(start))) {
      return;
    }
    this.m_stopRequested = false;
    this.m_stop.hidden = false;
    try {
      for (;;) {
        const job = this.findJob(start.id) ?? start;
        const index = job.deliveries.findIndex((delivery) => delivery.status === "queued");
        if (this.m_stopRequested || index < 0) {
          break;
        }
        this.m_running = { jobId: job.id, index };
        this.redrawJobs();
        const updated = await jobRequest({
          op: "run_next",
          id: job.id,
          confirmed: remotePending,
          credentials: this.m_destinations.credentials(),
          network: this.m_network.value(),
        });
        this.replaceJob(updated);
        this.m_running = null;
        this.redrawJobs();
      }
      this.say(
        this.m_stopRequested ? "Stopped. Remaining deliveries stay queued." : "Job processed. Review the platform results below.",
        "status",
      );
    } finally {
      this.m_running = null;
      this.m_stop.hidden = true;
      await this.refresh();
    }
  }

  private async confirmSend(job: Job): Promise<boolean> {
    const markdown = await snapshotMarkdown(job);
    const queued = job.deliveries.filter((delivery) => delivery.status === "queued");
    const remote = queued.filter((delivery) => isRemoteMode(delivery.target.mode));
    const names = remote.map((delivery) =>
      delivery.target.platform === "webhook"
        ? `${displayName("webhook")} (${delivery.target.endpoint})`
        : displayName(delivery.target.platform),
    );
    return confirmRemote({
      title: "Send queued content?",
      description: "The snapshot will be sent to the selected destinations. A Webhook workflow may publish it.",
      send: "Send content",
      summary: `${job.title} — ${names.join(", ")}`,
      checks: preflight(
        job.title,
        markdown,
        queued.map((delivery) => delivery.target),
      ),
    });
  }

  private async checkStatus(job: Job, index: number): Promise<void> {
    const webhooks = job.deliveries
      .filter((delivery) => delivery.target.platform === "webhook")
      .map((delivery) => `${displayName("webhook")} (${delivery.target.endpoint})`);
    const confirmed = await confirmRemote({
      title: "Check destination status?",
      description: "Send a signed status request. The article will not be sent again.",
      send: "Check status",
      summary: `${job.title} — ${webhooks.join(", ")}`,
      checks: null,
    });
    if (!confirmed) {
      return;
    }
    await jobRequest({
      op: "poll",
      id: job.id,
      index,
      confirmed: true,
      credentials: this.m_destinations.credentials(),
      network: this.m_network.value(),
    });
    await this.refresh();
  }

  private async simple(op: "cancel" | "archive" | "reviewed" | "retry", job: Job, index?: number): Promise<void> {
    await publisherRequest(index === undefined ? { op, id: job.id } : { op, id: job.id, index });
    await this.refresh();
  }

  private jobActions(): JobActions {
    return {
      run: (job) => void this.run(() => this.runQueued(job)),
      cancel: (job) => void this.run(() => this.simple("cancel", job)),
      archive: (job) => void this.run(() => this.simple("archive", job)),
      reviewed: (job, index) => void this.run(() => this.simple("reviewed", job, index)),
      retry: (job, index) => void this.run(() => this.simple("retry", job, index)),
      checkStatus: (job, index) => void this.run(() => this.checkStatus(job, index)),
      openEditor: (delivery: Delivery) =>
        void this.run(() => openPlatformEditor(delivery.target.platform, delivery.target.endpoint)),
      copyMarkdown: (job) =>
        void this.run(async () => {
          await writeClipboard(snapshotMarkdown(job).then((markdown) => ({ text: markdown })), "text");
          this.say("Markdown copied.", "status");
        }),
      copyFormatted: (job) =>
        void this.run(async () => {
          const content = snapshotMarkdown(job).then(async (markdown) => ({
            text: markdown,
            html: (await prepare(markdown)).html,
          }));
          await writeClipboard(content, "html");
          this.say("Formatted content copied. Paste it into the platform editor.", "status");
        }),
      copyHtml: (job) =>
        void this.run(async () => {
          const content = snapshotMarkdown(job).then(async (markdown) => ({ text: (await prepare(markdown)).html }));
          await writeClipboard(content, "text");
          this.say("HTML source copied.", "status");
        }),
    };
  }
}
