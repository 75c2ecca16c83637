// @vitest-environment happy-dom
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { emitServiceEvent } from "../../service/event_bus";
import { followUpdateEvents } from "../../state/updates";
import { fakeService } from "../../testing/fake_service";
import { NoticeList } from "../NoticeList";
import { UpdateBadge } from "./UpdateBadge";
import { UpdateButton } from "./UpdateButton";

// The update status is shared by the whole page, so these cases run in order
// and each leaves it idle, except the last.

function renderControls() {
  render(
    <>
      <UpdateBadge />
      <UpdateButton />
      <NoticeList />
    </>,
  );
}

const updateButton = () => screen.getAllByRole<HTMLButtonElement>("button").find((b) => !b.closest(".notices"))!;
const notices = () => screen.queryAllByRole("alert").map((n) => n.querySelector(".notice__text")?.textContent);
const emit = (name: string, data: unknown) => act(() => emitServiceEvent(name, data));

beforeAll(followUpdateEvents);
beforeEach(() => vi.useFakeTimers());

describe("update controls", () => {
  it("ask the updater's state once, however many show", async () => {
    const service = fakeService({ UpdateState: () => "idle" });
    renderControls();
    renderControls();
    await vi.advanceTimersByTimeAsync(0);
    expect(service.callsOf("UpdateState")).toHaveLength(1);
    expect(screen.queryByText("Relaunch to update")).toBeNull();
  });

  it("follow a check from the updater's events", async () => {
    fakeService({});
    renderControls();
    await emit("update:checking", { currentVersion: "0.6.0" });
    expect(updateButton().textContent).toBe("Checking…");
    expect(updateButton().disabled).toBe(true);
    await emit("update:up-to-date", { currentVersion: "0.6.0" });
    expect(updateButton().textContent).toBe("Up to date");
    await vi.advanceTimersByTimeAsync(3000);
    expect(updateButton().textContent).toBe("Check for Updates");
  });

  it("show a notice when the check the user started fails", async () => {
    const service = fakeService({ CheckForUpdate: () => null });
    renderControls();
    fireEvent.click(updateButton());
    await vi.advanceTimersByTimeAsync(0);
    expect(service.callsOf("CheckForUpdate")).toEqual([[]]);
    expect(updateButton().textContent).toBe("Checking…");
    await emit("update:state", { state: "checking" });
    await emit("update:checking", { currentVersion: "0.6.0" });
    await emit("update:state", { state: "error" });
    await emit("update:error", { message: "manifest: 404" });
    expect(notices()).toEqual(["Error checking for updates"]);
    expect(updateButton().textContent).toBe("Check for Updates");
    await vi.advanceTimersByTimeAsync(3000);
  });

  it("say why when a newer version is left to the package the program came from", async () => {
    fakeService({ CheckForUpdate: () => null });
    renderControls();
    const reason = "Ovrin 0.7.0 is available, but this copy cannot replace itself: /usr/bin is not writable";
    for (const userStarted of [true, false]) {
      if (userStarted) fireEvent.click(updateButton());
      await vi.advanceTimersByTimeAsync(0);
      await emit("update:state", { state: "checking" });
      await emit("update:state", { state: "available" });
      await emit("update:state", { state: "by-package" });
      await emit("update:error", { message: reason });
      expect(notices()).toEqual(userStarted ? ["Error checking for updates", reason] : []);
      screen.queryAllByRole("alert").forEach((n) => fireEvent.click(n.querySelector("button")!));
      await vi.advanceTimersByTimeAsync(3000);
      expect(updateButton().textContent).toBe("Check for Updates");
    }
  });

  it("treat a failing CheckForUpdate call as a failed check", async () => {
    fakeService({ CheckForUpdate: () => Promise.reject(new Error("boom")) });
    renderControls();
    fireEvent.click(updateButton());
    await vi.advanceTimersByTimeAsync(0);
    expect(notices()).toEqual(["Error checking for updates"]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(updateButton().textContent).toBe("Check for Updates");
    expect(updateButton().disabled).toBe(false);
  });

  it("offer the relaunch in both places once an update is ready", async () => {
    const service = fakeService({ RestartForUpdate: () => Promise.reject(new Error("not ready")) });
    renderControls();
    await emit("update:ready", { version: "0.7.0" });
    const relaunch = screen.getAllByRole("button", { name: "Relaunch to update" });
    expect(relaunch).toHaveLength(2);
    fireEvent.click(relaunch[0]);
    await vi.advanceTimersByTimeAsync(0);
    expect(service.callsOf("RestartForUpdate")).toHaveLength(1);
    expect(notices()).toEqual(["Could not restart to apply the update"]);
  });
});
