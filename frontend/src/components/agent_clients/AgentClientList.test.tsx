// @vitest-environment happy-dom
import { fireEvent, render, screen, within } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import type { MCPClientStatus } from "../../service/records";
import { fakeService } from "../../testing/fake_service";
import { NoticeList } from "../NoticeList";
import { AgentClientList } from "./AgentClientList";

const desktop: MCPClientStatus = { ID: "claude-desktop", Name: "Claude Desktop", MCPInstalled: false };
const code: MCPClientStatus = { ID: "claude-code", Name: "Claude Code", MCPInstalled: true };
const codex: MCPClientStatus = { ID: "codex", Name: "Codex", MCPInstalled: false };
const serverInfo = { URL: "http://127.0.0.1:16767/mcp", Token: "tok" };

function renderList() {
  render(
    <>
      <AgentClientList />
      <NoticeList />
    </>,
  );
}

const rowOf = async (name: string) => (await screen.findByText(name)).closest("li") as HTMLElement;

describe("AgentClientList", () => {
  it("lists the clients in the fixed order, then the other client", async () => {
    fakeService({ GetMCPServerInfo: () => serverInfo, ListMCPClients: () => [codex, code, desktop] });
    renderList();
    await screen.findByText("Codex");
    const names = screen.getAllByRole("listitem").map((row) => row.querySelector(".row__main")?.textContent);
    expect(names).toEqual(["Claude Desktop", "Claude Code", "Codex", "Other MCP client"]);
    expect(within(await rowOf("Claude Code")).getByText("Installed")).toBeTruthy();
    expect(within(await rowOf("Claude Code")).getByRole("button", { name: "Uninstall" })).toBeTruthy();
    expect(within(await rowOf("Codex")).getByRole("button", { name: "Install" })).toBeTruthy();
  });

  it("installs, tells to restart the client for 10 seconds and lists again", async () => {
    vi.useFakeTimers();
    let installed = false;
    const service = fakeService({
      GetMCPServerInfo: () => serverInfo,
      ListMCPClients: () => [{ ...codex, MCPInstalled: installed }],
      InstallMCPClient: () => void (installed = true),
    });
    renderList();
    await vi.advanceTimersByTimeAsync(0);
    fireEvent.click(within(await rowOf("Codex")).getByRole("button", { name: "Install" }));
    await vi.advanceTimersByTimeAsync(0);
    const notice = screen.getByRole("status");
    expect(notice.textContent).toContain("Ovrin MCP installed");
    expect(notice.textContent).toContain("Restart Codex to use Ovrin MCP.");
    expect(within(await rowOf("Codex")).getByText("Installed")).toBeTruthy();
    expect(service.callsOf("InstallMCPClient")).toEqual([["codex"]]);
    expect(service.callsOf("ListMCPClients")).toHaveLength(2);

    await vi.advanceTimersByTimeAsync(9_900);
    expect(screen.queryByRole("status")).not.toBeNull();
    await vi.advanceTimersByTimeAsync(200);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("asks before uninstalling and does nothing when cancelled", async () => {
    const service = fakeService({ GetMCPServerInfo: () => serverInfo, ListMCPClients: () => [code] });
    renderList();
    fireEvent.click(within(await rowOf("Claude Code")).getByRole("button", { name: "Uninstall" }));
    const dialog = screen.getByRole("dialog", { name: "Uninstall Ovrin MCP from Claude Code?" });
    expect(
      within(dialog).getByText(
        "Are you sure? Claude Code will no longer be able to control your browser through Ovrin.",
      ),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(service.callsOf("UninstallMCPClient")).toEqual([]);
  });

  it("uninstalls once confirmed", async () => {
    let installed = true;
    const service = fakeService({
      GetMCPServerInfo: () => serverInfo,
      ListMCPClients: () => [{ ...code, MCPInstalled: installed }],
      UninstallMCPClient: () => void (installed = false),
    });
    renderList();
    fireEvent.click(within(await rowOf("Claude Code")).getByRole("button", { name: "Uninstall" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Uninstall" }));
    const notice = await screen.findByRole("status");
    expect(notice.textContent).toContain("Ovrin MCP uninstalled");
    expect(notice.textContent).toContain("Claude Code can no longer control your browser through Ovrin.");
    await within(await rowOf("Claude Code")).findByRole("button", { name: "Install" });
    expect(service.callsOf("UninstallMCPClient")).toEqual([["claude-code"]]);
  });

  it("disables a client's button while its operation runs and shows a failure", async () => {
    let fail: (error: Error) => void = () => {};
    fakeService({
      GetMCPServerInfo: () => serverInfo,
      ListMCPClients: () => [codex],
      InstallMCPClient: () => new Promise((_resolve, reject) => (fail = reject)),
    });
    renderList();
    const install = within(await rowOf("Codex")).getByRole<HTMLButtonElement>("button", { name: "Install" });
    fireEvent.click(install);
    await vi.waitFor(() => expect(install.disabled).toBe(true));
    fail(new Error("cannot write config.toml"));
    expect((await screen.findByRole("alert")).textContent).toContain("cannot write config.toml");
    expect(install.disabled).toBe(false);
  });

  it("shows the configuration for another client and closes it on a click beside it", async () => {
    fakeService({ GetMCPServerInfo: () => serverInfo, ListMCPClients: () => [] });
    renderList();
    const show = await screen.findByRole<HTMLButtonElement>("button", { name: "Show config" });
    await vi.waitFor(() => expect(show.disabled).toBe(false));
    fireEvent.click(show);
    const dialog = screen.getByRole("dialog", { name: "Other MCP client" });
    expect(JSON.parse(dialog.querySelector("code")!.textContent!)).toEqual({
      mcpServers: { ovrin: { type: "http", url: serverInfo.URL, headers: { Authorization: "Bearer tok" } } },
    });
    fireEvent.click(dialog.parentElement!);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("copies the configuration and reads Copied ✓ for 1.5 seconds", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    fakeService({ GetMCPServerInfo: () => serverInfo, ListMCPClients: () => [] });
    renderList();
    await vi.advanceTimersByTimeAsync(0);
    fireEvent.click(screen.getByRole("button", { name: "Show config" }));
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await vi.advanceTimersByTimeAsync(0);
    expect(writeText).toHaveBeenCalledWith(screen.getByRole("dialog").querySelector("code")!.textContent);
    // The label's timer starts after the next frame.
    await vi.advanceTimersByTimeAsync(1400);
    expect(screen.getByRole("button", { name: "Copied ✓" })).toBeTruthy();
    await vi.advanceTimersByTimeAsync(200);
    expect(screen.getByRole("button", { name: "Copy" })).toBeTruthy();
  });
});
