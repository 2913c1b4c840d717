// One document operation at a time: the exclusive Writer operation.

/** What the runner changes around an operation. */
export interface RunnerHooks {
  /** Called when an operation starts (true) and when it ends (false). */
  setBusy(busy: boolean): void;
  showError(failure: unknown): void;
  /** Runs after every operation (the external-change check). */
  afterOperation(): void;
}

export class OperationRunner {
  private m_busy = false;
  private m_count = 0;

  constructor(private readonly m_hooks: RunnerHooks) {}

  get busy(): boolean {
    return this.m_busy;
  }

  /** Increases each time an operation starts; lets late answers see that one happened. */
  get count(): number {
    return this.m_count;
  }

  /** Runs `action` unless another operation is running (then the request is ignored). */
  async run(action: () => Promise<void>): Promise<void> {
    if (this.m_busy) {
      return;
    }
    this.m_busy = true;
    this.m_count += 1;
    this.m_hooks.setBusy(true);
    try {
      await action();
    } catch (failure) {
      this.m_hooks.showError(failure);
    } finally {
      this.m_busy = false;
      this.m_hooks.setBusy(false);
      this.m_hooks.afterOperation();
    }
  }
}
