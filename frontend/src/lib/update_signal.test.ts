import { describe, expect, it } from "vitest";
import { updateSignal } from "./update_signal";

describe("updateSignal", () => {
  it.each([
    ["update:checking", { currentVersion: "0.6.0" }, "checking"],
    ["update:available", { version: "0.7.0" }, "available"],
    ["update:progress", { downloaded: 10, total: -1 }, "available"],
    ["update:ready", { version: "0.7.0" }, "ready"],
    ["update:up-to-date", { currentVersion: "0.6.0" }, "up-to-date"],
    ["update:error", { message: "offline" }, "error"],
    ["update:state", { state: "checking" }, "checking"],
    ["update:state", { state: "downloading" }, "available"],
    ["update:state", { state: "verifying" }, "available"],
    ["update:state", { state: "installing" }, "available"],
    ["update:state", { state: "ready" }, "ready"],
    ["update:state", { state: "up-to-date" }, "up-to-date"],
    ["update:state", { state: "error" }, "error"],
    ["update:state", { state: "idle" }, null],
    ["update:state", { state: "toString" }, null],
    ["update:state", null, null],
    ["update:state", { state: 3 }, null],
    ["policies:changed", null, null],
  ])("%s %j → %s", (event, data, signal) => {
    expect(updateSignal(event, data)).toBe(signal);
  });
});
