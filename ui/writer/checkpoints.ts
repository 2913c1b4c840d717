// When to write a draft checkpoint: 800 ms after the last edit, at most 2 s after the first
// edit of a burst, and never in the middle of an input-method composition.

export const kCheckpointIdleMs = 800;
export const kCheckpointCeilingMs = 2000;

/** The timer functions the scheduler uses; the page passes the window's own. */
export interface Timers {
  now(): number;
  setTimeout(callback: () => void, delay: number): number;
  clearTimeout(handle: number): void;
}

export class CheckpointScheduler {
  private m_timer: number | null = null;
  private m_burstStart: number | null = null;

  constructor(
    private readonly m_timers: Timers,
    private readonly m_isComposing: () => boolean,
    private readonly m_flush: () => void,
  ) {}

  /** An edit happened: restart the idle wait, keeping the burst's ceiling. */
  schedule(): void {
    const now = this.m_timers.now();
    if (this.m_burstStart === null) {
      this.m_burstStart = now;
    }
    const untilCeiling = this.m_burstStart + kCheckpointCeilingMs - now;
    this.arm(Math.max(0, Math.min(kCheckpointIdleMs, untilCeiling)));
  }

  /** Forgets the scheduled checkpoint (the caller is about to write one itself). */
  cancel(): void {
    if (this.m_timer !== null) {
      this.m_timers.clearTimeout(this.m_timer);
    }
    this.m_timer = null;
    this.m_burstStart = null;
  }

  /** True while a checkpoint is waiting to run. */
  get pending(): boolean {
    return this.m_timer !== null;
  }

  private arm(delay: number): void {
    if (this.m_timer !== null) {
      this.m_timers.clearTimeout(this.m_timer);
    }
    this.m_timer = this.m_timers.setTimeout(() => this.fire(), delay);
  }

  private fire(): void {
    this.m_timer = null;
    if (this.m_isComposing()) {
      // The composition's end flushes; until then keep the burst open.
      return;
    }
    this.m_burstStart = null;
    this.m_flush();
  }
}
