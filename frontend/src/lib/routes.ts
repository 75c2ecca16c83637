// The client-side routes and where other addresses lead.

export type SettingsTab = "agent" | "mcp" | "account";

export type ScreenRoute =
  | { screen: "dashboard" }
  | { screen: "logs" }
  | { screen: "security" }
  | { screen: "settings"; tab: SettingsTab };

export type Route = ScreenRoute | { redirect: string };

const settingsTabs: readonly string[] = ["agent", "mcp", "account"];

export function resolveRoute(path: string): Route {
  const trimmed = path.length > 1 ? path.replace(/\/+$/, "") : path;
  switch (trimmed) {
    case "/":
      return { screen: "dashboard" };
    case "/logs":
      return { screen: "logs" };
    case "/security":
      return { screen: "security" };
    case "/settings":
      return { redirect: "/settings/agent" };
  }
  const tab = trimmed.match(/^\/settings\/([^/]+)$/)?.[1];
  if (tab && settingsTabs.includes(tab)) return { screen: "settings", tab: tab as SettingsTab };
  return { redirect: "/" };
}
