import { describe, expect, it } from "vitest";
import { resolveRoute } from "./routes";

describe("resolveRoute", () => {
  it.each([
    ["/", { screen: "dashboard" }],
    ["/logs", { screen: "logs" }],
    ["/logs/", { screen: "logs" }],
    ["/security", { screen: "security" }],
    ["/settings", { redirect: "/settings/agent" }],
    ["/settings/", { redirect: "/settings/agent" }],
    ["/settings/agent", { screen: "settings", tab: "agent" }],
    ["/settings/mcp", { screen: "settings", tab: "mcp" }],
    ["/settings/account", { screen: "settings", tab: "account" }],
    ["/settings/other", { redirect: "/" }],
    ["/settings/mcp/more", { redirect: "/" }],
    ["/index.html", { redirect: "/" }],
  ])("%s", (path, route) => {
    expect(resolveRoute(path)).toEqual(route);
  });
});
