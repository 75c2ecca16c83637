import { logStatus } from "../../lib/log_status";
import type { LogEntry } from "../../service/records";

export function StatusBadge({ entry }: { entry: LogEntry }) {
  const { label, message } = logStatus(entry);
  return (
    <span class={`badge badge--${label.toLowerCase()}`} title={message}>
      {label}
    </span>
  );
}
