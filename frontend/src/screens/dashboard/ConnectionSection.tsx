import { useEffect, useState } from "preact/hooks";
import { ClientLogo } from "../../components/ClientLogo";
import { sortClients } from "../../lib/client_order";
import { useStore } from "../../lib/store";
import { Link } from "../../router";
import { service } from "../../service/methods";
import type { MCPClientStatus } from "../../service/records";
import { appStore, toggleConnection } from "../../state/app";

export function ConnectionSection() {
  const { toggling } = useStore(appStore);
  return (
    <section class="section" aria-labelledby="connection-heading">
      <h2 id="connection-heading">Connection</h2>
      <div class="cards">
        <div class="card">
          <div class="card__head">
            <h3>Agents</h3>
            <Link href="/settings/mcp" class="text-link">
              Manage
            </Link>
          </div>
          <InstalledAgents />
        </div>
        <div class="card">
          <div class="card__head">
            <h3>Browser</h3>
          </div>
          <p class="connected-line">
            <span class="dot dot--on" aria-hidden="true" />
            Chrome connected
          </p>
          <button type="button" class="button" disabled={toggling} onClick={() => void toggleConnection()}>
            {toggling ? "Disconnecting…" : "Disconnect"}
          </button>
        </div>
      </div>
    </section>
  );
}

function InstalledAgents() {
  const [clients, setClients] = useState<MCPClientStatus[]>([]);
  useEffect(() => {
    service.ListMCPClients().then(
      (list) => setClients(sortClients(list.filter((client) => client.MCPInstalled))),
      () => setClients([]),
    );
  }, []);

  if (clients.length === 0) return <p class="muted">No MCP clients installed.</p>;
  return (
    <ul class="agent-chips">
      {clients.map((client) => (
        <li key={client.ID} class="agent-chip">
          <ClientLogo clientID={client.ID} name={client.Name} />
          {client.Name}
        </li>
      ))}
    </ul>
  );
}
