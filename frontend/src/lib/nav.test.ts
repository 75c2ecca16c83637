import { describe, expect, it } from "vitest";
import { isNavActive } from "./nav";

describe("isNavActive", () => {
  it.each([
    ["/", "/", true],
    ["/logs", "/", false],
    ["/logs", "/logs", true],
    ["/settings/mcp", "/settings", true],
    ["/settings", "/settings", true],
    ["/settingsx", "/settings", false],
    ["/security", "/settings", false],
  ])("route %s, entry %s: %s", (route, path, active) => {
    expect(isNavActive(route, path)).toBe(active);
  });
});
