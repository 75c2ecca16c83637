import { formatLogTime } from "../../lib/log_time";
import type { LogEntry } from "../../service/records";
import { StatusBadge } from "./StatusBadge";

export function LogTable({ entries }: { entries: LogEntry[] }) {
  return (
    <div class="table-frame">
      <table class="log-table">
        <thead>
          <tr>
            <th scope="col">Time</th>
            <th scope="col">Action</th>
            <th scope="col">Target</th>
            <th scope="col">Status</th>
          </tr>
        </thead>
        <tbody>
          {entries.map((entry, index) => (
            <tr key={`${entry.ts}-${index}`}>
              <td class="log-table__time">{formatLogTime(entry.ts)}</td>
              <td class="log-table__action">{entry.action_name}</td>
              <td class="log-table__target" title={entry.url || undefined}>
                {entry.target}
              </td>
              <td>
                <StatusBadge entry={entry} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
