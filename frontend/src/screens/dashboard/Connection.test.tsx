// @vitest-environment happy-dom
import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { NoticeList } from "../../components/NoticeList";
import { appStore } from "../../state/app";
import { type Handlers, fakeService, pending } from "../../testing/fake_service";
import { Sidebar } from "../main/Sidebar";
import { Dashboard } from "./Dashboard";

function renderDashboard(handlers: Handlers, state: { connected?: boolean; chromeInstalled?: boolean } = {}) {
  appStore.set({
    ready: true,
    signedIn: true,
    setupCompleted: true,
    chromeInstalled: true,
    connected: false,
    toggling: false,
    email: "jane@example.com",
    ...state,
  });
  const service = fakeService({ UpdateState: () => "idle", ListMCPClients: () => [], Tabs: () => [], ...handlers });
  render(
    <>
      <Sidebar path="/" />
      <Dashboard />
      <NoticeList />
    </>,
  );
  return service;
}

const status = () => screen.getByRole("status").textContent;
const connectionSwitch = () => screen.getByRole<HTMLButtonElement>("switch", { name: "Chrome connection" });

describe("connecting", () => {
  it("shows the connect under way everywhere, then the connected dashboard", async () => {
    const connect = pending();
    const service = renderDashboard({ Connect: () => connect.promise });
    expect(status()).toBe("Disconnected");
    fireEvent.click(screen.getByRole("button", { name: "Connect to Chrome" }));
    expect(await screen.findByRole("heading", { name: "Connecting…" })).toBeTruthy();
    expect(screen.getByText("Click Allow in your Chrome window")).toBeTruthy();
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Connecting…" }).disabled).toBe(true);
    expect(screen.queryByText("Trouble connecting?")).toBeNull();
    expect(status()).toBe("Connecting...");
    expect(connectionSwitch().disabled).toBe(true);
    connect.resolve(null);
    expect(await screen.findByText("Chrome connected")).toBeTruthy();
    expect(status()).toBe("Connected");
    expect(connectionSwitch().getAttribute("aria-checked")).toBe("true");
    expect(service.callsOf("Connect")).toEqual([[]]);
  });

  it("shows a failed connect and stays disconnected", async () => {
    renderDashboard({ Connect: () => Promise.reject(new Error("connect: browser rejected the connection")) });
    fireEvent.click(connectionSwitch());
    expect((await screen.findByRole("alert")).textContent).toContain("connect: browser rejected the connection");
    expect(screen.getByRole("heading", { name: "Get Started" })).toBeTruthy();
    expect(status()).toBe("Disconnected");
  });

  it("says so when no browser is installed", () => {
    renderDashboard({}, { chromeInstalled: false });
    expect(screen.getByText("Chrome is not installed. Please install a Chromium-based browser to continue.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Connect to Chrome" })).toBeNull();
  });

  it("runs setup again", async () => {
    const service = renderDashboard({ MarkSetupCompleted: () => null });
    fireEvent.click(screen.getByRole("button", { name: "Run setup again" }));
    await vi.waitFor(() => expect(appStore.get().setupCompleted).toBe(false));
    expect(service.callsOf("MarkSetupCompleted")).toEqual([[false]]);
  });
});

describe("connected", () => {
  it("lists the installed agents and disconnects at once", async () => {
    const disconnect = pending();
    const service = renderDashboard(
      {
        ListMCPClients: () => [
          { ID: "codex", Name: "Codex", MCPInstalled: true },
          { ID: "claude-desktop", Name: "Claude Desktop", MCPInstalled: false },
          { ID: "claude-code", Name: "Claude Code", MCPInstalled: true },
        ],
        Disconnect: () => disconnect.promise,
      },
      { connected: true },
    );
    await screen.findByText("Codex");
    expect(screen.getAllByRole("listitem").map((item) => item.lastChild?.textContent)).toEqual(["Claude Code", "Codex"]);
    expect(screen.getByRole("link", { name: "Manage" }).getAttribute("href")).toBe("/settings/mcp");

    fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    await vi.waitFor(() => expect(status()).toBe("Connecting..."));
    expect(connectionSwitch().getAttribute("aria-checked")).toBe("false");
    disconnect.resolve(null);
    expect(await screen.findByRole("heading", { name: "Get Started" })).toBeTruthy();
    expect(status()).toBe("Disconnected");
    expect(service.callsOf("Disconnect")).toEqual([[]]);
  });

  it("says when no agent has Ovrin installed", async () => {
    renderDashboard({ ListMCPClients: () => Promise.reject(new Error("x")) }, { connected: true });
    expect(await screen.findByText("No MCP clients installed.")).toBeTruthy();
  });
});
