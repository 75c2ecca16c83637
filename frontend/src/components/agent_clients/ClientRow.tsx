import type { MCPClientStatus } from "../../service/records";
import { ClientLogo } from "../ClientLogo";
import { CheckIcon } from "../Icons";

interface ClientRowProps {
  client: MCPClientStatus;
  /** Its install or uninstall is running. */
  busy: boolean;
  onInstall: () => void;
  onUninstall: () => void;
}

export function ClientRow({ client, busy, onInstall, onUninstall }: ClientRowProps) {
  return (
    <li class="row">
      <ClientLogo clientID={client.ID} name={client.Name} />
      <span class="row__main">{client.Name}</span>
      {client.MCPInstalled ? (
        <>
          <span class="installed">
            <CheckIcon />
            Installed
          </span>
          <button type="button" class="button" disabled={busy} onClick={onUninstall}>
            Uninstall
          </button>
        </>
      ) : (
        <button type="button" class="button button--primary" disabled={busy} onClick={onInstall}>
          Install
        </button>
      )}
    </li>
  );
}
