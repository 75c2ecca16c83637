import type { ComponentType } from "preact";
import logo from "../../assets/icon.svg";
import { DashboardIcon, GearIcon, LogsIcon, ShieldIcon } from "../../components/Icons";
import { Switch } from "../../components/Switch";
import { UpdateBadge } from "../../components/update/UpdateBadge";
import { isNavActive } from "../../lib/nav";
import { useStore } from "../../lib/store";
import { Link } from "../../router";
import { appStore, toggleConnection } from "../../state/app";

const entries: { label: string; path: string; Icon: ComponentType }[] = [
  { label: "Dashboard", path: "/", Icon: DashboardIcon },
  { label: "Logs", path: "/logs", Icon: LogsIcon },
  { label: "Security", path: "/security", Icon: ShieldIcon },
  { label: "Settings", path: "/settings", Icon: GearIcon },
];

export function Sidebar({ path }: { path: string }) {
  const { ready, connected, toggling, email } = useStore(appStore);
  const status = toggling || !ready ? "Connecting..." : connected ? "Connected" : "Disconnected";

  return (
    <aside class="sidebar">
      <div class="sidebar__head">
        <img class="sidebar__logo" src={logo} alt="" width="28" height="28" />
        <div class="sidebar__title">
          <span class="sidebar__name">Ovrin</span>
          <span class={`sidebar__status${connected ? " sidebar__status--on" : ""}`} role="status">
            {status}
          </span>
        </div>
        <Switch checked={connected} label="Chrome connection" disabled={toggling} onToggle={() => void toggleConnection()} />
      </div>
      <nav class="sidebar__nav" aria-label="Sections">
        {entries.map(({ label, path: entryPath, Icon }) => {
          const active = isNavActive(path, entryPath);
          return (
            <Link
              key={entryPath}
              href={entryPath}
              class={active ? "nav-entry nav-entry--active" : "nav-entry"}
              aria-current={active ? "page" : undefined}
            >
              <Icon />
              {label}
            </Link>
          );
        })}
      </nav>
      <div class="sidebar__foot">
        <UpdateBadge />
        {email && <span class="sidebar__email">{email}</span>}
      </div>
    </aside>
  );
}
