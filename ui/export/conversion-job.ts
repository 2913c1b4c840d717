// One conversion on the host, named by a fresh job id: its progress sentences, and a Stop that
// answers at once while the host winds the job down.

import { invoke, isDesktop, listen, type ConversionProgress } from "../lib/host";
import { ConversionCancelled } from "../lib/messages";

function isProgress(payload: unknown): payload is ConversionProgress {
  if (payload === null || typeof payload !== "object") {
    return false;
  }
  const { job, text } = payload as Record<string, unknown>;
  return typeof job === "string" && typeof text === "string";
}

/** Hands each "conversion-progress" event to the job it names; events of finished jobs are dropped. */
class ProgressRouter {
  private readonly m_jobs = new Map<string, (text: string) => void>();
  private m_listening = false;

  follow(job: string, progress: (text: string) => void): () => void {
    // Without the host there are no progress events to route (the call itself then fails).
    if (!this.m_listening && isDesktop()) {
      listen("conversion-progress", (payload) => {
        if (isProgress(payload)) {
          this.m_jobs.get(payload.job)?.(payload.text);
        }
      });
      this.m_listening = true;
    }
    this.m_jobs.set(job, progress);
    return () => this.m_jobs.delete(job);
  }
}

const kRouter = new ProgressRouter();

export class ConversionJob {
  readonly id = crypto.randomUUID();
  private m_cancelled = false;
  private m_stop: ((failure: ConversionCancelled) => void) | null = null;

  get cancelled(): boolean {
    return this.m_cancelled;
  }

  /** Runs the host call under this job: progress goes to `progress`; a Stop rejects at once
   * with the cancellation error, whatever the host is still doing. */
  async run<T>(call: (job: string) => Promise<T>, progress: (text: string) => void): Promise<T> {
    if (this.m_cancelled) {
      throw new ConversionCancelled();
    }
    const unfollow = kRouter.follow(this.id, progress);
    const stopped = new Promise<never>((_, reject) => {
      this.m_stop = reject;
    });
    try {
      return await Promise.race([call(this.id), stopped]);
    } finally {
      this.m_stop = null;
      unfollow();
    }
  }

  /** Raises the job's signal: the host is told, and a running `run` fails now. */
  cancel(): void {
    if (this.m_cancelled) {
      return;
    }
    this.m_cancelled = true;
    // The host may already have finished the job; its answer changes nothing here.
    invoke("cancel_conversion", { job: this.id }).catch(() => undefined);
    this.m_stop?.(new ConversionCancelled());
  }
}
