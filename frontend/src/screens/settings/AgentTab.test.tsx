// @vitest-environment happy-dom
import { fireEvent, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { NoticeList } from "../../components/NoticeList";
import type { Config } from "../../service/records";
import { fakeService } from "../../testing/fake_service";
import { AgentTab } from "./AgentTab";

const saved: Config = {
  ChromeDataDir: "/home/me/.config/chromium",
  CDPUrl: "",
  CDPToken: "",
  MaxOutput: 5000,
  Timeout: 30e9,
  MaxWorkers: 4,
  SetupCompleted: true,
  Policies: [{ Path: "/p/a.yml", Enabled: false }],
  DemoMode: false,
};

const field = (label: string) => screen.getByLabelText<HTMLInputElement>(label);

async function renderTab(overrides: Parameters<typeof fakeService>[0] = {}) {
  const service = fakeService({
    GetConfig: () => saved,
    GetDefaultConfig: () => ({ ...saved, ChromeDataDir: "", MaxOutput: 0, Timeout: 30e9 }),
    GetVersion: () => "0.6.0",
    UpdateState: () => "idle",
    SaveConfig: () => null,
    ...overrides,
  });
  render(
    <>
      <AgentTab />
      <NoticeList />
    </>,
  );
  await vi.advanceTimersByTimeAsync(0);
  return service;
}

beforeEach(() => vi.useFakeTimers());

describe("AgentTab", () => {
  it("fills the form from the settings, the time limit in seconds", async () => {
    await renderTab();
    expect(field("Chrome Data Directory").value).toBe("/home/me/.config/chromium");
    expect(field("Max Output (characters)").value).toBe("5000");
    expect(field("Timeout (seconds)").value).toBe("30");
    expect(screen.getByText("Ovrin v0.6.0")).toBeTruthy();
    expect(screen.queryByText("Running in demo mode")).toBeNull();
  });

  it("says when it runs in demo mode", async () => {
    await renderTab({ GetConfig: () => ({ ...saved, DemoMode: true }) });
    expect(screen.getByText("Running in demo mode")).toBeTruthy();
  });

  it("saves the three fields into the record as it is now and shows Saved for 2 seconds", async () => {
    const now = { ...saved, Policies: [{ Path: "/p/a.yml", Enabled: true }] };
    const answers = [saved, now];
    const service = await renderTab({ GetConfig: () => answers.shift() });
    fireEvent.input(field("Chrome Data Directory"), { target: { value: "/tmp/profile" } });
    fireEvent.input(field("Max Output (characters)"), { target: { value: "100" } });
    fireEvent.input(field("Timeout (seconds)"), { target: { value: "45" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await vi.advanceTimersByTimeAsync(0);
    expect(service.callsOf("SaveConfig")).toEqual([
      [{ ...now, ChromeDataDir: "/tmp/profile", MaxOutput: 100, Timeout: 45e9 }],
    ]);
    expect(screen.getByText("Saved")).toBeTruthy();
    await vi.advanceTimersByTimeAsync(2100);
    expect(screen.queryByText("Saved")).toBeNull();
  });

  it("keeps the form and shows no Saved when saving fails", async () => {
    await renderTab({ SaveConfig: () => Promise.reject(new Error("timeout must be positive")) });
    fireEvent.input(field("Timeout (seconds)"), { target: { value: "12" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.queryByText("Saved")).toBeNull();
    expect(screen.getByRole("alert").textContent).toContain("timeout must be positive");
    expect(field("Timeout (seconds)").value).toBe("12");
  });

  it("fills the defaults without saving", async () => {
    const service = await renderTab();
    fireEvent.click(screen.getByRole("button", { name: "Reset to Defaults" }));
    await vi.advanceTimersByTimeAsync(0);
    expect(field("Chrome Data Directory").value).toBe("");
    expect(field("Max Output (characters)").value).toBe("0");
    expect(service.callsOf("SaveConfig")).toEqual([]);
  });

  it.each([
    ["without a native host: no chooser button", undefined, false],
    ["with a native host: a chooser button", { openURL: () => {}, chooseFolder: async () => null }, true],
  ])("%s", async (_case, host, shown) => {
    vi.stubGlobal("ovrinHost", host);
    await renderTab();
    expect(screen.queryByRole("button", { name: "Choose folder" }) !== null).toBe(shown);
  });

  it("puts the chosen folder into the field", async () => {
    const chooseFolder = vi.fn(async () => "/home/me/chrome-profile");
    vi.stubGlobal("ovrinHost", { openURL: () => {}, chooseFolder });
    await renderTab();
    fireEvent.click(screen.getByRole("button", { name: "Choose folder" }));
    await vi.advanceTimersByTimeAsync(0);
    expect(chooseFolder).toHaveBeenCalledWith("Select Chrome Data Directory", "/home/me/.config/chromium");
    expect(field("Chrome Data Directory").value).toBe("/home/me/chrome-profile");
  });
});
