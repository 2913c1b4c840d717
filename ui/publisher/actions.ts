// The one wrapper every button action of the workspace runs through: one busy flag, the
// error sentence in the message line, and focus put back after the page is redrawn.

export const kActionFallback = "Publisher could not complete this action. Please try again.";

/** The sentence shown for a failed action. */
export function actionErrorText(failure: unknown): string {
  if (typeof failure === "string") {
    return failure;
  }
  if (failure instanceof Error) {
    return failure.message;
  }
  if (typeof failure === "object" && failure !== null && "message" in failure) {
    const message = (failure as { message: unknown }).message;
    if (typeof message === "string") {
      return message;
    }
  }
  return kActionFallback;
}

export interface ActionHooks {
  /** Recomputes every button's state; reads `busy`. */
  update(): void;
  /** Rebuilds the job list. */
  redrawJobs(): void;
  alert(message: string): void;
  /** The button focused when nothing remembered can be found. */
  fallbackFocus(): HTMLElement;
}

export interface ActionOptions {
  /** Leave focus where it is afterwards (the workspace's own activation). */
  keepFocus?: boolean;
}

export class ActionRunner {
  private m_busy = false;

  constructor(private readonly m_hooks: ActionHooks) {}

  get busy(): boolean {
    return this.m_busy;
  }

  /**
   * Runs `action` unless another one runs. The action's first synchronous part runs inside
   * the caller's event (clipboard writes need the click's gesture).
   */
  run(action: () => Promise<void> | void, options: ActionOptions = {}): Promise<void> {
    if (this.m_busy) {
      return Promise.resolve();
    }
    const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const focusId = focused?.id ?? "";
    const focusKey = focused?.dataset["focusKey"] ?? "";
    this.m_busy = true;
    this.m_hooks.update();
    let running: Promise<void>;
    try {
      running = Promise.resolve(action());
    } catch (failure) {
      running = Promise.reject(failure);
    }
    return running
      .catch((failure: unknown) => this.m_hooks.alert(actionErrorText(failure)))
      .finally(() => {
        this.m_busy = false;
        this.m_hooks.update();
        this.m_hooks.redrawJobs();
        if (!options.keepFocus) {
          this.restoreFocus(focusId, focusKey);
        }
      });
  }

  private restoreFocus(focusId: string, focusKey: string): void {
    const byId = focusId === "" ? null : document.getElementById(focusId);
    if (byId !== null && !byId.hidden) {
      byId.focus();
      return;
    }
    if (focusKey !== "") {
      for (const button of document.querySelectorAll<HTMLElement>("button[data-focus-key]")) {
        if (button.dataset["focusKey"] === focusKey) {
          button.focus();
          return;
        }
      }
    }
    this.m_hooks.fallbackFocus().focus();
  }
}
