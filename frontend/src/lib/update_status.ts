import type { UpdateSignal } from "./update_signal";

// The one update status all update controls share.

export type UpdateStatus = "idle" | "working" | "ready" | "up-to-date" | "error";

export interface UpdateStatusOptions {
  onChange: (status: UpdateStatus) => void;
  /** A check the user started failed. */
  onUserCheckFailed: () => void;
}

/** How long "up-to-date" and "error" show before the status is idle again. */
export const settleMs = 3000;
/**
 * A check the user started that no notification follows (updates switched
 * off in this build, say) would otherwise stay "working" for good.
 */
export const unansweredCheckMs = 10_000;

export class UpdateStatusMachine {
  private current: UpdateStatus = "idle";
  private userCheck = false;
  private settleTimer: ReturnType<typeof setTimeout> | undefined;
  private unansweredTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly options: UpdateStatusOptions) {}

  get status(): UpdateStatus {
    return this.current;
  }

  /** The updater's state as `UpdateState` answered it. */
  knownState(state: string): void {
    if (state === "ready") this.enter("ready");
  }

  notify(signal: UpdateSignal): void {
    clearTimeout(this.unansweredTimer);
    switch (signal) {
      case "checking":
      case "available":
        return this.enter("working");
      case "ready":
      case "up-to-date":
        this.userCheck = false;
        return this.enter(signal);
      case "error":
        return this.fail();
    }
  }

  /** The user pressed the update button. */
  userCheckStarted(): void {
    this.userCheck = true;
    this.enter("working");
    clearTimeout(this.unansweredTimer);
    this.unansweredTimer = setTimeout(() => {
      if (this.current === "working") this.enter("idle");
    }, unansweredCheckMs);
  }

  /** The call that starts a check failed by itself. */
  userCheckFailed(): void {
    clearTimeout(this.unansweredTimer);
    this.userCheck = true;
    this.fail();
  }

  private fail(): void {
    if (this.userCheck) this.options.onUserCheckFailed();
    this.userCheck = false;
    this.enter("error");
  }

  private enter(status: UpdateStatus): void {
    // update:state and the named events tell of the same change: once is enough.
    if (status === this.current) return;
    clearTimeout(this.settleTimer);
    this.current = status;
    this.options.onChange(status);
    if (status === "up-to-date" || status === "error") {
      this.settleTimer = setTimeout(() => this.enter("idle"), settleMs);
    }
  }
}
