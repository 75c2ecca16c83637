import type { LogEntry } from "../service/records";

export type LogStatusLabel = "OK" | "Blocked" | "Error";

export interface LogStatus {
  label: LogStatusLabel;
  /** The error's message, shown on hover; none for "OK". */
  message?: string;
}

export function logStatus(entry: Pick<LogEntry, "error">): LogStatus {
  const error = entry.error;
  if (!error || Object.keys(error).length === 0) return { label: "OK" };
  return { label: error.kind === "blocked" ? "Blocked" : "Error", message: error.message ?? "" };
}
