// @vitest-environment happy-dom
import { render, screen } from "@testing-library/preact";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { emitServiceEvent } from "../service/event_bus";
import { appStore, followAppEvents, initialAppState, startUp } from "../state/app";
import { type Handlers, fakeService, pending } from "../testing/fake_service";
import { App } from "./App";

function service(overrides: Handlers = {}) {
  return fakeService({
    IsLoggedIn: () => true,
    GetConfig: () => ({ SetupCompleted: true }),
    IsChromeInstalled: () => true,
    IsConnected: () => false,
    FetchUser: () => ({ user: { email: "jane@example.com" } }),
    UpdateState: () => "idle",
    ...overrides,
  });
}

const noticeTexts = () => screen.queryAllByRole("alert").map((notice) => notice.querySelector(".notice__text")?.textContent);

beforeAll(followAppEvents);
beforeEach(() => appStore.set(initialAppState));

describe("start-up", () => {
  it.each<[string, Handlers, string]>([
    ["signed out", { IsLoggedIn: () => false }, "Sign in to Ovrin"],
    ["signed in, setup not finished", { GetConfig: () => ({ SetupCompleted: false }) }, "Welcome to Ovrin"],
    ["signed in and set up", {}, "Get Started"],
  ])("%s: shows %s", async (_case, overrides, heading) => {
    service(overrides);
    render(<App />);
    await startUp();
    expect(await screen.findByRole("heading", { name: heading })).toBeTruthy();
  });

  it("shows nothing until the checks have finished", async () => {
    const loggedIn = pending<boolean>();
    service({ IsLoggedIn: () => loggedIn.promise });
    render(<App />);
    const started = startUp();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryAllByRole("heading")).toEqual([]);
    loggedIn.resolve(false);
    await started;
    expect(await screen.findByRole("heading", { name: "Sign in to Ovrin" })).toBeTruthy();
  });

  it("asks for the user when signed in and says so when the server is lost", async () => {
    const calls = service({ FetchUser: () => Promise.reject(new Error("network down")) });
    render(<App />);
    await startUp();
    expect(calls.callsOf("FetchUser")).toHaveLength(1);
    expect(noticeTexts()).toEqual(["Connection to Ovrin server lost"]);
    expect(await screen.findByRole("heading", { name: "Get Started" })).toBeTruthy();
  });

  it("shows any other failure as it is and then goes on", async () => {
    service({ IsLoggedIn: () => Promise.reject(new Error("missing or wrong secret")) });
    render(<App />);
    await startUp();
    expect(noticeTexts()).toEqual(["missing or wrong secret"]);
    expect(await screen.findByRole("heading", { name: "Sign in to Ovrin" })).toBeTruthy();
  });
});

describe("events", () => {
  it("auth:unauthorized returns to the sign-in screen at once", async () => {
    service();
    render(<App />);
    await startUp();
    await screen.findByRole("heading", { name: "Get Started" });
    emitServiceEvent("auth:unauthorized", null);
    expect(await screen.findByRole("heading", { name: "Sign in to Ovrin" })).toBeTruthy();
    expect(appStore.get().email).toBeNull();
  });

  it("browser:disconnected falls back to Get Started", async () => {
    service({ IsConnected: () => true, ListMCPClients: () => [], Tabs: () => [] });
    render(<App />);
    await startUp();
    await screen.findByText("Chrome connected");
    emitServiceEvent("browser:disconnected", null);
    expect(await screen.findByRole("heading", { name: "Get Started" })).toBeTruthy();
  });
});
