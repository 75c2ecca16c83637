// @vitest-environment happy-dom
import { fireEvent, render, screen, within } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { appStore } from "../../state/app";
import { fakeService } from "../../testing/fake_service";
import { AccountTab } from "./AccountTab";

beforeEach(() => appStore.set((state) => ({ ...state, signedIn: true, email: "jane@example.com" })));

describe("AccountTab", () => {
  it("names the cached user", async () => {
    fakeService({ GetUser: () => ({ user: { email: "jane@example.com" } }) });
    render(<AccountTab />);
    const line = await screen.findByText("jane@example.com");
    expect(line.parentElement?.textContent).toBe("Logged in as jane@example.com");
  });

  it("opens the account website's settings page", async () => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    fakeService({ GetUser: () => null });
    render(<AccountTab />);
    fireEvent.click(screen.getByRole("button", { name: "Manage Account" }));
    expect(open).toHaveBeenCalledWith("http://127.0.0.1:8787/settings", "_blank", "noopener,noreferrer");
  });

  it("does nothing when the sign-out is cancelled", () => {
    const service = fakeService({ GetUser: () => null });
    render(<AccountTab />);
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    const dialog = screen.getByRole("dialog", { name: "Sign out of Ovrin?" });
    expect(within(dialog).getByText("You'll need to sign in again to use Ovrin on this device.")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(service.callsOf("Logout")).toEqual([]);
    expect(appStore.get().signedIn).toBe(true);
  });

  it.each([
    ["succeeds", () => null],
    ["fails", () => Promise.reject(new Error("network down"))],
  ])("signs out once confirmed, whether Logout %s", async (_case, logout) => {
    const service = fakeService({ GetUser: () => null, Logout: logout });
    render(<AccountTab />);
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Sign out" }));
    expect(screen.getByRole("button", { name: "Signing out…" })).toBeTruthy();
    await vi.waitFor(() => expect(appStore.get().signedIn).toBe(false));
    expect(service.callsOf("Logout")).toEqual([[]]);
  });
});
