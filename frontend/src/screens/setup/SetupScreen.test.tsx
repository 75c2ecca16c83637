// @vitest-environment happy-dom
import { fireEvent, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { NoticeList } from "../../components/NoticeList";
import { appStore } from "../../state/app";
import { type Handlers, fakeService } from "../../testing/fake_service";
import { SetupScreen } from "./SetupScreen";

function renderSetup(handlers: Handlers = {}) {
  const service = fakeService({
    GetMCPServerInfo: () => ({ URL: "http://127.0.0.1:16767/mcp", Token: "t" }),
    ListMCPClients: () => [],
    ...handlers,
  });
  render(
    <>
      <SetupScreen />
      <NoticeList />
    </>,
  );
  return service;
}

const heading = () => screen.getByRole("heading", { level: 1 }).textContent;
const buttons = () => screen.getAllByRole("button").map((b) => b.textContent);
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

beforeEach(() => appStore.set((state) => ({ ...state, setupCompleted: false })));

describe("SetupScreen", () => {
  it("walks welcome, debugging and agents forth and back", () => {
    renderSetup();
    const progress = screen.getByRole("progressbar");
    expect([heading(), buttons(), progress.getAttribute("aria-valuenow")]).toEqual([
      "Welcome to Ovrin",
      ["Next"],
      "1",
    ]);
    press("Next");
    expect([heading(), progress.getAttribute("aria-valuenow")]).toEqual(["Enable Remote Debugging", "2"]);
    expect(buttons()).toEqual(["Open Chrome Debugging Settings", "Back", "Next"]);
    expect(screen.getByRole("img", { name: "Enable remote debugging in Chrome" })).toBeTruthy();
    expect(screen.getByText("chrome://inspect/#remote-debugging")).toBeTruthy();
    press("Next");
    expect(heading()).toBe("Install in AI Agents");
    expect(buttons()).toEqual(["Show config", "Back", "Finish"]);
    press("Back");
    expect(heading()).toBe("Enable Remote Debugging");
  });

  it("opens Chrome's debugging settings", async () => {
    const service = renderSetup({ OpenChromeDebuggingSettings: () => null });
    press("Next");
    press("Open Chrome Debugging Settings");
    await vi.waitFor(() => expect(service.callsOf("OpenChromeDebuggingSettings")).toEqual([[]]));
  });

  it("finishes by marking the setup completed", async () => {
    const service = renderSetup({ MarkSetupCompleted: () => null });
    press("Next");
    press("Next");
    press("Finish");
    await vi.waitFor(() => expect(appStore.get().setupCompleted).toBe(true));
    expect(service.callsOf("MarkSetupCompleted")).toEqual([[true]]);
  });

  it("stays when finishing fails", async () => {
    renderSetup({ MarkSetupCompleted: () => Promise.reject(new Error("config.yml: permission denied")) });
    press("Next");
    press("Next");
    press("Finish");
    expect((await screen.findByRole("alert")).textContent).toContain("config.yml: permission denied");
    expect(appStore.get().setupCompleted).toBe(false);
  });
});
