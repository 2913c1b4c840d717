// The update workflow of the side bar: checks (quiet and loud), the notice, download,
// installation through the Writer's install guard, restart, and the opt-in statistics.

import { invoke, listen, type UpdateDownloadProgress, type UpdateRelease } from "../lib/host";
import type { UpdatePanel } from "./panel";
import { checkIsDue, kCheckIntervalMs, kCheckTimeoutMs, kDownloadTimeoutMs, kFirstCheckDelayMs } from "./schedule";
import {
  appendEvent,
  platformOf,
  readUpdateState,
  utcDay,
  writeUpdateState,
  type EventKind,
  type UpdateState,
} from "./stored-state";
import { availableText, downloadingText, kMaxNotes, kTexts } from "./texts";
import { compareVersions, isValidVersion, kRunningVersion } from "./versions";

/** What the install guard did with an installation or restart. */
export type GuardOutcome = "blocked" | "cancelled" | "done";
/** The Writer's install guard: runs `action` only when no work runs and unsaved text is handled. */
export type InstallGuard = (action: () => Promise<void>) => Promise<GuardOutcome>;


type Phase = "none" | "available" | "downloading" | "ready" | "installing" | "restart";

export interface UpdateOptions {
  desktop: boolean;
  storage: Storage;
  installGuard: InstallGuard;
}

function isSuccessStatus(status: number): boolean {
  return status >= 200 && status < 300;
}

export class UpdateController {
  private m_phase: Phase = "none";
  private m_release: UpdateRelease | null = null;
  private m_checking = false;
  private m_sending = false;
  private m_downloads = 0;

  constructor(
    private readonly m_panel: UpdatePanel,
    private readonly m_options: UpdateOptions,
  ) {}

  /** Desktop mode: records the start, schedules the checks and wires the controls. */
  start(): void {
    const panel = this.m_panel;
    if (!this.m_options.desktop) {
      panel.checkButton.disabled = true;
      panel.statistics.disabled = true;
      return;
    }
    const stored = this.read();
    panel.statistics.checked = stored.statistics;
    const last = stored.lastVersion;
    const from = last !== undefined && compareVersions(last, kRunningVersion) > 0 ? last : kRunningVersion;
    this.record("version_started", from, kRunningVersion);
    this.mutate((state) => void (state.lastVersion = kRunningVersion));

    panel.checkButton.addEventListener("click", () => void this.check("loud"));
    panel.action.addEventListener("click", () => void this.act());
    panel.later.addEventListener("click", () => this.later());
    panel.statistics.addEventListener("change", () => this.setStatistics(panel.statistics.checked));

    window.setTimeout(() => void this.firstCheck(), kFirstCheckDelayMs);
    window.setInterval(() => {
      if (document.visibilityState === "visible") {
        void this.check("quiet");
      }
    }, kCheckIntervalMs);
  }

  private async firstCheck(): Promise<void> {
    if (checkIsDue(this.read().checkedAt, Date.now())) {
      await this.check("quiet");
    }
    await this.sendPending();
  }

  /** A quiet (automatic) or loud (the button) check. */
  async check(mode: "quiet" | "loud"): Promise<void> {
    const loud = mode === "loud";
    if (this.m_phase === "ready" || this.m_phase === "restart") {
      // A verified download or an installed update is kept: a check would throw it away.
      if (loud) {
        this.showPhase();
      }
      return;
    }
    if (this.m_checking || this.m_phase === "downloading" || this.m_phase === "installing") {
      return;
    }
    this.m_checking = true;
    this.setControlsDisabled(true);
    this.m_panel.checkButton.textContent = kTexts.checking;
    try {
      const found = await invoke("updater_check", { timeout_ms: kCheckTimeoutMs });
      const release = found !== null && isValidVersion(found.version) ? found : null;
      this.mutate((state) => {
        state.checkedAt = Date.now();
        if (release === null) {
          delete state.manifest;
        } else {
          state.manifest = { version: release.version };
        }
      });
      this.m_release = release;
      if (release !== null) {
        this.m_phase = "available";
        if (loud || this.read().dismissed !== release.version) {
          this.showAvailable(release);
        }
      } else {
        this.m_phase = "none";
        if (loud) {
          this.m_panel.setNotes(null);
          this.m_panel.setProgress("hidden");
          this.m_panel.show(kTexts.latest, null);
        }
      }
      void this.sendPending();
    } catch {
      if (loud) {
        this.m_panel.setProgress("hidden");
        this.m_panel.show(kTexts.checkFailed, null);
      }
    } finally {
      this.m_checking = false;
      this.m_panel.checkButton.textContent = kTexts.check;
      this.setControlsDisabled(false);
    }
  }

  private showAvailable(release: UpdateRelease): void {
    this.m_panel.setNotes(release.notes === null ? null : release.notes.slice(0, kMaxNotes));
    this.m_panel.setProgress("hidden");
    this.m_panel.show(availableText(release.version), kTexts.download, true);
    this.record("available", kRunningVersion, release.version);
  }

  /** Shows the notice of the present phase again (a loud check with an update in hand). */
  private showPhase(): void {
    if (this.m_phase === "ready") {
      this.m_panel.show(kTexts.ready, kTexts.install);
    } else if (this.m_phase === "restart") {
      this.m_panel.show(kTexts.installed, kTexts.restartNow);
    }
  }

  /** The action button, by phase. */
  private async act(): Promise<void> {
    try {
      switch (this.m_phase) {
        case "available":
          return await this.download();
        case "ready":
          return await this.install();
        case "restart":
          return await this.restart();
        case "none":
          return await this.check("loud");
        default:
          return;
      }
    } catch {
      this.m_panel.setProgress("hidden");
      this.m_panel.show(kTexts.restartFailed, null);
    }
  }

  private async download(): Promise<void> {
    const release = this.m_release;
    if (release === null) {
      return;
    }
    this.m_phase = "downloading";
    this.setControlsDisabled(true);
    this.record("download_started", kRunningVersion, release.version);
    this.m_downloads += 1;
    const job = `update-download-${this.m_downloads}`;
    let total: number | null = null;
    let done = 0;
    this.m_panel.setProgress("indeterminate");
    this.m_panel.show(downloadingText(0, null), null);
    const stop = listen("update-download-progress", (payload) => {
      const progress = payload as UpdateDownloadProgress;
      if (progress.job !== job) {
        return;
      }
      if (progress.event === "Started") {
        total = progress.length;
      } else if (progress.event === "Progress") {
        done += progress.length ?? 0;
      } else {
        this.m_panel.show(kTexts.verifying, null);
        return;
      }
      if (total !== null && total > 0) {
        this.m_panel.setProgress({ value: done, max: total });
      }
      this.m_panel.show(downloadingText(done, total), null);
    });
    try {
      await invoke("updater_download", { job, timeout_ms: kDownloadTimeoutMs });
      this.m_phase = "ready";
      this.m_panel.setProgress("hidden");
      this.m_panel.show(kTexts.ready, kTexts.install);
      this.record("download_completed", kRunningVersion, release.version);
    } catch {
      this.m_phase = "available";
      this.m_panel.setProgress("hidden");
      this.m_panel.show(kTexts.downloadFailed, kTexts.retryDownload);
    } finally {
      stop();
      this.setControlsDisabled(false);
    }
  }

  private async install(): Promise<void> {
    const release = this.m_release;
    if (release === null) {
      return;
    }
    const outcome = await this.m_options.installGuard(async () => {
      this.m_phase = "installing";
      this.setControlsDisabled(true);
      this.m_panel.setProgress("indeterminate", kTexts.installProgress);
      this.m_panel.show(kTexts.installing, null);
      try {
        this.record("install_requested", kRunningVersion, release.version, false);
        await this.sendPending();
        await invoke("updater_install");
        this.m_phase = "restart";
        this.m_panel.setProgress("hidden");
        this.m_panel.show(kTexts.installed, kTexts.restartNow);
      } catch {
        this.m_phase = "available";
        this.m_panel.setProgress("hidden");
        this.record("install_failed", kRunningVersion, release.version);
        this.m_panel.show(kTexts.installFailed, kTexts.downloadAgain);
      } finally {
        this.setControlsDisabled(false);
      }
    });
    if (outcome === "blocked") {
      this.m_panel.show(kTexts.busy, kTexts.install);
    }
  }

  private async restart(): Promise<void> {
    let failed = false;
    const outcome = await this.m_options.installGuard(async () => {
      try {
        await invoke("restart_app");
      } catch {
        failed = true;
      }
    });
    if (outcome === "blocked") {
      this.m_panel.show(kTexts.busy, kTexts.restartNow);
    } else if (failed) {
      this.m_panel.show(kTexts.restartFailed, kTexts.restartNow);
    }
  }

  /** "Later": this version's automatic notices stay silent; the notice goes away. */
  private later(): void {
    const version = this.m_release?.version;
    if (version !== undefined) {
      this.mutate((state) => void (state.dismissed = version));
    }
    this.m_panel.hide();
  }

  private setStatistics(on: boolean): void {
    this.mutate((state) => {
      state.statistics = on;
      if (!on) {
        state.pending = [];
        delete state.installation;
      }
    });
    if (on) {
      this.record("version_started", kRunningVersion, kRunningVersion);
      if (this.m_release !== null && this.m_phase === "available" && !this.m_panel.notice.hidden) {
        this.record("available", kRunningVersion, this.m_release.version);
      }
    }
  }

  /** Records a statistics event (statistics on only) and, unless told not to, sends. */
  private record(kind: EventKind, from: string, to: string, send = true): void {
    if (!this.m_options.desktop || !this.read().statistics) {
      return;
    }
    this.mutate((state) => {
      state.installation ??= crypto.randomUUID();
      const event = { kind, from, to, platform: platformOf(navigator.userAgent), day: utcDay(new Date()) };
      state.pending = appendEvent(state.pending, event);
    });
    if (send) {
      void this.sendPending();
    }
  }

  /** Sends pending events one by one; stops at the first one the service does not take. */
  async sendPending(): Promise<void> {
    if (this.m_sending) {
      return;
    }
    this.m_sending = true;
    try {
      for (;;) {
        const state = this.read();
        const event = state.pending[0];
        if (!state.statistics || state.installation === undefined || event === undefined) {
          return;
        }
        let status: number;
        try {
          status = await invoke("updater_send_event", { event: { ...event, installation: state.installation } });
        } catch {
          return;
        }
        if (!isSuccessStatus(status) && status !== 400 && status !== 413) {
          return;
        }
        this.mutate((fresh) => {
          const first = fresh.pending[0];
          if (first !== undefined && JSON.stringify(first) === JSON.stringify(event)) {
            fresh.pending = fresh.pending.slice(1);
          }
        });
      }
    } finally {
      this.m_sending = false;
    }
  }

  private setControlsDisabled(disabled: boolean): void {
    this.m_panel.checkButton.disabled = disabled;
    this.m_panel.action.disabled = disabled;
    this.m_panel.later.disabled = disabled;
  }

  private read(): UpdateState {
    return readUpdateState(this.m_options.storage);
  }

  private mutate(change: (state: UpdateState) => void): void {
    const state = this.read();
    change(state);
    writeUpdateState(this.m_options.storage, state);
  }
}
