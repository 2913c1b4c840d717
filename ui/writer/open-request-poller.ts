// The polling loop that takes documents handed to the program, one at a time.

import type { OpenRequest } from "../lib/host";

export const kOpenPollMs = 300;

/** What the loop needs from the page; the Writer supplies the real ones. */
export interface PollerDependencies {
  /** False while a document operation runs, a composition is open or a dialog is open. */
  canPoll(): boolean;
  pendingOpen(): Promise<OpenRequest | null>;
  /** Guards, resolves and loads one request (through the operation runner). */
  take(request: OpenRequest): Promise<void>;
  showError(failure: unknown): void;
}

export class OpenRequestPoller {
  private m_armed = true;
  private m_inFlight = false;
  private m_handOvers = 0;

  constructor(private readonly m_dependencies: PollerDependencies) {}

  get armed(): boolean {
    return this.m_armed;
  }

  /** The host said documents were handed over: poll again until the queue is empty. */
  handOver(): Promise<void> {
    this.m_handOvers += 1;
    this.m_armed = true;
    return this.poll();
  }

  /** Stops the loop until the next hand-over (used when the guard itself fails). */
  disarm(): void {
    this.m_armed = false;
  }

  async poll(): Promise<void> {
    if (!this.m_armed || this.m_inFlight || !this.m_dependencies.canPoll()) {
      return;
    }
    this.m_inFlight = true;
    const handOvers = this.m_handOvers;
    try {
      const request = await this.m_dependencies.pendingOpen();
      if (request === null) {
        // A hand-over that arrived while asking keeps the loop armed for one more look.
        if (handOvers === this.m_handOvers) {
          this.m_armed = false;
        }
        return;
      }
      await this.m_dependencies.take(request);
    } catch (failure) {
      this.m_armed = false;
      this.m_dependencies.showError(failure);
    } finally {
      this.m_inFlight = false;
    }
  }
}
