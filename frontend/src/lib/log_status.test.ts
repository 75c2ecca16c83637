import { describe, expect, it } from "vitest";
import type { LogEntry } from "../service/records";
import { logStatus } from "./log_status";

describe("logStatus", () => {
  it.each<[string, LogEntry["error"], ReturnType<typeof logStatus>]>([
    ["no error", undefined, { label: "OK" }],
    ["an empty error", {}, { label: "OK" }],
    [
      "a blocked action",
      { kind: "blocked", message: "blocked by policy" },
      { label: "Blocked", message: "blocked by policy" },
    ],
    ["another kind", { kind: "timeout", message: "took too long" }, { label: "Error", message: "took too long" }],
    ["an error without a kind", { message: "failed" }, { label: "Error", message: "failed" }],
    ["a kind that only looks alike", { kind: "Blocked", message: "m" }, { label: "Error", message: "m" }],
    ["an error without a message", { kind: "blocked" }, { label: "Blocked", message: "" }],
  ])("%s", (_case, error, status) => {
    expect(logStatus({ error })).toEqual(status);
  });
});
