// @vitest-environment happy-dom
import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { NoticeList } from "../../components/NoticeList";
import { emitServiceEvent } from "../../service/event_bus";
import type { PolicyEntry } from "../../service/records";
import { fakeService } from "../../testing/fake_service";
import { SecurityScreen } from "./SecurityScreen";

const policy = (path: string, displayName: string, enabled: boolean): PolicyEntry => ({ path, displayName, enabled });
const windowsPolicy = policy("C:\\Users\\me\\Ovrin\\policy\\no-social.yml", "No social media", true);

function renderScreen() {
  render(
    <>
      <SecurityScreen />
      <NoticeList />
    </>,
  );
}

const switchOf = (name: string) => screen.findByRole("switch", { name });

describe("SecurityScreen", () => {
  it("lists the policies with their file names and switches", async () => {
    fakeService({ GetPolicies: () => [windowsPolicy, policy("/p/strict.yml", "Strict", false)] });
    renderScreen();
    expect((await switchOf("No social media")).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByText("no-social.yml")).toBeTruthy();
    expect((await switchOf("Strict")).getAttribute("aria-checked")).toBe("false");
  });

  it("says how to add policies when there are none", async () => {
    fakeService({ GetPolicies: () => [] });
    renderScreen();
    const line = await screen.findByText("No policy files found.", { exact: false });
    expect(line.textContent).toBe("No policy files found. Add .yml files to the policy directory.");
  });

  it("flips a switch through the service", async () => {
    const service = fakeService({ GetPolicies: () => [windowsPolicy], SetPolicyEnabled: () => null });
    renderScreen();
    fireEvent.click(await switchOf("No social media"));
    await vi.waitFor(async () => expect((await switchOf("No social media")).getAttribute("aria-checked")).toBe("false"));
    expect(service.callsOf("SetPolicyEnabled")).toEqual([[windowsPolicy.path, false]]);
  });

  it("leaves the switch as it was when flipping fails", async () => {
    fakeService({
      GetPolicies: () => [windowsPolicy],
      SetPolicyEnabled: () => Promise.reject(new Error("config.yml: read-only file system")),
    });
    renderScreen();
    fireEvent.click(await switchOf("No social media"));
    expect((await screen.findByRole("alert")).textContent).toContain("config.yml: read-only file system");
    expect((await switchOf("No social media")).getAttribute("aria-checked")).toBe("true");
  });

  it("asks again on policies:changed", async () => {
    const answers = [[windowsPolicy], [windowsPolicy, policy("/p/new.yml", "Added later", true)]];
    fakeService({ GetPolicies: () => answers.shift() });
    renderScreen();
    await switchOf("No social media");
    emitServiceEvent("policies:changed", null);
    expect(await switchOf("Added later")).toBeTruthy();
  });
});
