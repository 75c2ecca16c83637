// The updater's events reduced to its five notifications: check started,
// update available, update ready, no update, failure.

export type UpdateSignal = "checking" | "available" | "ready" | "up-to-date" | "error";

const byEvent = new Map<string, UpdateSignal>([
  ["update:checking", "checking"],
  ["update:available", "available"],
  // Progress only comes while an available update downloads.
  ["update:progress", "available"],
  ["update:ready", "ready"],
  ["update:up-to-date", "up-to-date"],
  ["update:error", "error"],
]);

// update:state names every step; the steps between "available" and "ready"
// all mean the update is on its way.
const byState = new Map<string, UpdateSignal>([
  ["checking", "checking"],
  ["available", "available"],
  ["downloading", "available"],
  ["verifying", "available"],
  ["installing", "available"],
  ["ready", "ready"],
  ["up-to-date", "up-to-date"],
  ["error", "error"],
]);

export function updateSignal(event: string, data: unknown): UpdateSignal | null {
  if (event !== "update:state") return byEvent.get(event) ?? null;
  const state = (data as { state?: unknown } | null)?.state;
  return typeof state === "string" ? (byState.get(state) ?? null) : null;
}
