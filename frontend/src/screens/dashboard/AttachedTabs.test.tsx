// @vitest-environment happy-dom
import { fireEvent, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { TabInfo } from "../../service/records";
import { fakeService } from "../../testing/fake_service";
import { AttachedTabs } from "./AttachedTabs";

const tab = (Prefix: string, Title: string, URL: string): TabInfo => ({ Prefix, Title, URL, Attached: true });
const longURL = "https://example.com/" + "a".repeat(100);

beforeEach(() => vi.useFakeTimers());

describe("AttachedTabs", () => {
  it("asks for the tabs at once and every 2 seconds, and stops when it goes", async () => {
    const answers: TabInfo[][] = [[], [tab("a1b2c3d", "Pricing", "https://example.com/pricing")]];
    const service = fakeService({ Tabs: () => answers.shift() ?? [] });
    const { unmount } = render(<AttachedTabs />);
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByText("No tabs attached yet.")).toBeTruthy();
    await vi.advanceTimersByTimeAsync(2000);
    expect(screen.getByText("Pricing")).toBeTruthy();
    expect(service.callsOf("Tabs")).toHaveLength(2);
    unmount();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(service.callsOf("Tabs")).toHaveLength(2);
  });

  it("shows titles, cut URLs and activates the clicked tab", async () => {
    const service = fakeService({
      Tabs: () => [tab("a1b2c3d", "", longURL), tab("e5f6a7b", "Docs", "https://example.com/docs")],
      ActivateTab: () => {
        throw new Error("tab closed");
      },
    });
    render(<AttachedTabs />);
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByText("(untitled)")).toBeTruthy();
    expect(screen.getByText(longURL.slice(0, 79) + "…")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /\(untitled\)/ }));
    await vi.advanceTimersByTimeAsync(0);
    expect(service.callsOf("ActivateTab")).toEqual([["a1b2c3d"]]);
  });

  it("shows an empty list when asking fails", async () => {
    const answers = [() => [tab("a1b2c3d", "Pricing", "https://example.com/")], () => Promise.reject(new Error("x"))];
    fakeService({ Tabs: () => answers.shift()!() });
    render(<AttachedTabs />);
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByText("Pricing")).toBeTruthy();
    await vi.advanceTimersByTimeAsync(2000);
    expect(screen.getByText("No tabs attached yet.")).toBeTruthy();
  });
});
