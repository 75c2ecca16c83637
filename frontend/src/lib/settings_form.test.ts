import { describe, expect, it } from "vitest";
import type { Config } from "../service/records";
import { configWithForm, formFromConfig } from "./settings_form";

const saved: Config = {
  ChromeDataDir: "/home/me/.config/chromium",
  CDPUrl: "ws://127.0.0.1:9222",
  CDPToken: "t",
  MaxOutput: 5000,
  Timeout: 30_000_000_000,
  MaxWorkers: 4,
  SetupCompleted: true,
  Policies: [{ Path: "/p/a.yml", Enabled: false }],
  DemoMode: false,
};

describe("formFromConfig", () => {
  it.each([
    ["whole seconds", 30_000_000_000, "30"],
    ["a fraction of a second", 1_500_000_000, "1.5"],
    ["no time limit", 0, "0"],
  ])("shows %s", (_case, Timeout, seconds) => {
    expect(formFromConfig({ ...saved, Timeout })).toEqual({
      chromeDataDir: "/home/me/.config/chromium",
      maxOutput: "5000",
      timeoutSeconds: seconds,
    });
  });
});

describe("configWithForm", () => {
  it.each([
    ["seconds as nanoseconds", { chromeDataDir: "/d", maxOutput: "100", timeoutSeconds: "45" }, "/d", 100, 45_000_000_000],
    ["a fraction of a second", { chromeDataDir: "", maxOutput: "0", timeoutSeconds: "0.25" }, "", 0, 250_000_000],
    ["empty fields as 0", { chromeDataDir: " ", maxOutput: "", timeoutSeconds: "" }, "", 0, 0],
    ["a fractional output limit rounded", { chromeDataDir: "/d ", maxOutput: "10.6", timeoutSeconds: "1" }, "/d", 11, 1e9],
  ])("takes %s", (_case, form, ChromeDataDir, MaxOutput, Timeout) => {
    expect(configWithForm(saved, form)).toEqual({ ...saved, ChromeDataDir, MaxOutput, Timeout });
  });

  it("round-trips what it shows", () => {
    expect(configWithForm(saved, formFromConfig(saved))).toEqual(saved);
  });
});
