import { useEffect } from "preact/hooks";
import { type ScreenRoute, resolveRoute } from "../../lib/routes";
import { navigate, usePath } from "../../router";
import { Dashboard } from "../dashboard/Dashboard";
import { LogsScreen } from "../logs/LogsScreen";
import { SecurityScreen } from "../security/SecurityScreen";
import { SettingsScreen } from "../settings/SettingsScreen";
import { Sidebar } from "./Sidebar";

export function MainLayout() {
  const path = usePath();
  const route = resolveRoute(path);

  useEffect(() => {
    if ("redirect" in route) navigate(route.redirect, { replace: true });
  }, [path]);

  return (
    <div class="layout">
      <Sidebar path={path} />
      <main class="content">{"screen" in route && <Section route={route} />}</main>
    </div>
  );
}

function Section({ route }: { route: ScreenRoute }) {
  switch (route.screen) {
    case "dashboard":
      return <Dashboard />;
    case "logs":
      return <LogsScreen />;
    case "security":
      return <SecurityScreen />;
    case "settings":
      return <SettingsScreen tab={route.tab} />;
  }
}
