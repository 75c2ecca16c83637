import { useEffect, useState } from "preact/hooks";
import { sortClients } from "../../lib/client_order";
import { service } from "../../service/methods";
import type { MCPClientStatus, MCPServerInfo } from "../../service/records";
import { showFailure, showInfo } from "../../state/notices";
import { ClientLogo } from "../ClientLogo";
import { ConfirmDialog } from "../ConfirmDialog";
import { ClientRow } from "./ClientRow";
import { OtherClientPanel } from "./OtherClientPanel";

const noticeMs = 10_000;

/** The agent clients found on this computer, to install Ovrin into. */
export function AgentClientList() {
  const [serverInfo, setServerInfo] = useState<MCPServerInfo | null>(null);
  const [clients, setClients] = useState<MCPClientStatus[]>([]);
  const [busyIDs, setBusyIDs] = useState<ReadonlySet<string>>(new Set());
  const [uninstalling, setUninstalling] = useState<MCPClientStatus | null>(null);
  const [configShown, setConfigShown] = useState(false);

  const listClients = () => service.ListMCPClients().then((list) => setClients(sortClients(list)), showFailure);

  useEffect(() => {
    service.GetMCPServerInfo().then(setServerInfo, showFailure);
    void listClients();
  }, []);

  const whileBusy = async (client: MCPClientStatus, operation: () => Promise<void>) => {
    setBusyIDs((ids) => new Set(ids).add(client.ID));
    try {
      await operation();
      await listClients();
    } catch (failure) {
      showFailure(failure);
    }
    setBusyIDs((ids) => new Set([...ids].filter((id) => id !== client.ID)));
  };

  const install = (client: MCPClientStatus) =>
    whileBusy(client, async () => {
      await service.InstallMCPClient(client.ID);
      showInfo("Ovrin MCP installed", `Restart ${client.Name} to use Ovrin MCP.`, noticeMs);
    });

  const uninstall = (client: MCPClientStatus) => {
    setUninstalling(null);
    void whileBusy(client, async () => {
      await service.UninstallMCPClient(client.ID);
      showInfo("Ovrin MCP uninstalled", `${client.Name} can no longer control your browser through Ovrin.`, noticeMs);
    });
  };

  return (
    <div class="client-list">
      <ul class="rows">
        {clients.map((client) => (
          <ClientRow
            key={client.ID}
            client={client}
            busy={busyIDs.has(client.ID)}
            onInstall={() => void install(client)}
            onUninstall={() => setUninstalling(client)}
          />
        ))}
        <li class="row">
          <ClientLogo clientID="other" name="Other MCP client" />
          <span class="row__main">Other MCP client</span>
          <button type="button" class="button" disabled={!serverInfo} onClick={() => setConfigShown(true)}>
            Show config
          </button>
        </li>
      </ul>
      {uninstalling && (
        <ConfirmDialog
          title={`Uninstall Ovrin MCP from ${uninstalling.Name}?`}
          text={`Are you sure? ${uninstalling.Name} will no longer be able to control your browser through Ovrin.`}
          confirmLabel="Uninstall"
          onConfirm={() => uninstall(uninstalling)}
          onCancel={() => setUninstalling(null)}
        />
      )}
      {configShown && serverInfo && <OtherClientPanel serverInfo={serverInfo} onClose={() => setConfigShown(false)} />}
    </div>
  );
}
