import { AgentClientList } from "../../components/agent_clients/AgentClientList";
import type { SettingsTab } from "../../lib/routes";
import { Link } from "../../router";
import { AccountTab } from "./AccountTab";
import { AgentTab } from "./AgentTab";

const tabs: { tab: SettingsTab; label: string }[] = [
  { tab: "agent", label: "Agent" },
  { tab: "mcp", label: "MCP" },
  { tab: "account", label: "Account" },
];

export function SettingsScreen({ tab }: { tab: SettingsTab }) {
  return (
    <div class="page">
      <h1 class="page__title">Settings</h1>
      <div class="tabs" role="tablist" aria-label="Settings">
        {tabs.map(({ tab: t, label }) => (
          <Link
            key={t}
            href={`/settings/${t}`}
            role="tab"
            id={`settings-tab-${t}`}
            aria-selected={t === tab}
            aria-controls="settings-panel"
            class={t === tab ? "tabs__tab tabs__tab--active" : "tabs__tab"}
          >
            {label}
          </Link>
        ))}
      </div>
      <div class="tab-panel" role="tabpanel" id="settings-panel" aria-labelledby={`settings-tab-${tab}`}>
        {tab === "agent" && <AgentTab />}
        {tab === "mcp" && <AgentClientList />}
        {tab === "account" && <AccountTab />}
      </div>
    </div>
  );
}
