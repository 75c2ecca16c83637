import { beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateSignal } from "./update_signal";
import { UpdateStatusMachine, settleMs, unansweredCheckMs } from "./update_status";

function machine() {
  const changes: string[] = [];
  const notices = vi.fn();
  const m = new UpdateStatusMachine({ onChange: (s) => changes.push(s), onUserCheckFailed: notices });
  return { m, changes, notices };
}

beforeEach(() => vi.useFakeTimers());

describe("UpdateStatusMachine", () => {
  it.each<[string, UpdateSignal[], string]>([
    ["a check started", ["checking"], "working"],
    ["an update on its way", ["checking", "available"], "working"],
    ["an update installed", ["checking", "available", "ready"], "ready"],
    ["nothing newer", ["checking", "up-to-date"], "up-to-date"],
    ["a failed check", ["checking", "error"], "error"],
  ])("after %s the status is %s", (_case, signals, status) => {
    const { m } = machine();
    signals.forEach((s) => m.notify(s));
    expect(m.status).toBe(status);
  });

  it.each([
    ["ready", "ready"],
    ["idle", "idle"],
    ["downloading", "idle"],
    ["error", "idle"],
  ])("the state %s found at start gives %s", (state, status) => {
    const { m } = machine();
    m.knownState(state);
    expect(m.status).toBe(status);
  });

  it.each<[UpdateSignal]>([["up-to-date"], ["error"]])("%s falls back to idle 3 seconds later", (signal) => {
    const { m, changes } = machine();
    m.notify(signal);
    vi.advanceTimersByTime(settleMs - 1);
    expect(m.status).toBe(signal);
    vi.advanceTimersByTime(1);
    expect(m.status).toBe("idle");
    expect(changes).toEqual([signal, "idle"]);
  });

  it("a new check before the fall-back keeps its status", () => {
    const { m } = machine();
    m.notify("up-to-date");
    vi.advanceTimersByTime(settleMs - 1000);
    m.notify("checking");
    vi.advanceTimersByTime(settleMs);
    expect(m.status).toBe("working");
  });

  it("reports each change once when the same change is told twice", () => {
    const { m, changes } = machine();
    (["checking", "checking", "available", "available", "error", "error"] as const).forEach((s) => m.notify(s));
    vi.advanceTimersByTime(settleMs);
    expect(changes).toEqual(["working", "error", "idle"]);
  });

  describe("a check the user started", () => {
    it.each<[string, UpdateSignal[], number]>([
      ["fails: one notice", ["checking", "error", "error"], 1],
      ["finds nothing: no notice", ["checking", "up-to-date"], 0],
      ["installs: no notice", ["checking", "available", "ready"], 0],
    ])("%s", (_case, signals, noticeCount) => {
      const { m, notices } = machine();
      m.userCheckStarted();
      expect(m.status).toBe("working");
      signals.forEach((s) => m.notify(s));
      expect(notices).toHaveBeenCalledTimes(noticeCount);
    });

    it("a later failure of a scheduled check shows no notice", () => {
      const { m, notices } = machine();
      m.userCheckStarted();
      m.notify("up-to-date");
      m.notify("checking");
      m.notify("error");
      expect(notices).not.toHaveBeenCalled();
    });

    it("whose call fails: error, a notice, then idle after 3 seconds", () => {
      const { m, notices } = machine();
      m.userCheckStarted();
      m.userCheckFailed();
      expect(m.status).toBe("error");
      expect(notices).toHaveBeenCalledTimes(1);
      vi.advanceTimersByTime(settleMs);
      expect(m.status).toBe("idle");
    });

    it("that nothing answers is idle again after a while", () => {
      const { m } = machine();
      m.userCheckStarted();
      vi.advanceTimersByTime(unansweredCheckMs - 1);
      expect(m.status).toBe("working");
      vi.advanceTimersByTime(1);
      expect(m.status).toBe("idle");
    });

    it("that is answered keeps working however long the download takes", () => {
      const { m } = machine();
      m.userCheckStarted();
      m.notify("checking");
      m.notify("available");
      vi.advanceTimersByTime(unansweredCheckMs * 10);
      expect(m.status).toBe("working");
    });
  });
});
