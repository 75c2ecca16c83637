import { useEffect, useState } from "preact/hooks";
import { accountWebsitePage } from "../../build_settings";
import { ExternalIcon } from "../../components/Icons";
import { useServiceEvent } from "../../service/event_bus";
import { service } from "../../service/methods";
import type { LogEntry } from "../../service/records";
import { openURL } from "../../shell";
import { showError } from "../../state/notices";
import { LogTable } from "./LogTable";

export function LogsScreen() {
  const [entries, setEntries] = useState<LogEntry[]>([]);

  useEffect(() => {
    service.GetLog().then(
      // Entries that arrived live while the log loaded stay on top.
      ({ entries: stored }) => setEntries((live) => [...live, ...(stored ?? [])]),
      () => showError("Connection to Ovrin server lost"),
    );
  }, []);

  useServiceEvent("logs:new-entry", (entry) => setEntries((shown) => [entry as LogEntry, ...shown]));

  return (
    <div class="page">
      <div class="page__head">
        <h1 class="page__title">Logs</h1>
        <button type="button" class="button" onClick={() => openURL(accountWebsitePage("/logs"))}>
          See all
          <ExternalIcon />
        </button>
      </div>
      {entries.length === 0 ? <p class="empty">No log entries yet.</p> : <LogTable entries={entries} />}
    </div>
  );
}
