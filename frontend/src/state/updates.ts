import { useEffect } from "preact/hooks";
import { createStore, useStore } from "../lib/store";
import { updateSignal } from "../lib/update_signal";
import { type UpdateStatus, UpdateStatusMachine } from "../lib/update_status";
import { type ServiceEventName, onServiceEvent } from "../service/event_bus";
import { service } from "../service/methods";
import { showError } from "./notices";

const updateStatusStore = createStore<UpdateStatus>("idle");

// Why the last check failed when the user can act on it: a newer version
// that this installation leaves to its package manager.
let byPackage = false;
let packageUpdate: string | null = null;

const machine = new UpdateStatusMachine({
  onChange: (status) => updateStatusStore.set(status),
  onUserCheckFailed: () => {
    showError("Error checking for updates");
    if (packageUpdate) showError(packageUpdate);
  },
});

function noteUpdateByPackage(name: ServiceEventName, data: unknown): void {
  if (name === "update:state") {
    byPackage = (data as { state?: unknown } | null)?.state === "by-package";
    packageUpdate = null;
  } else if (name === "update:error" && byPackage) {
    const message = (data as { message?: unknown } | null)?.message;
    packageUpdate = typeof message === "string" ? message : null;
  }
}

const updaterEvents: ServiceEventName[] = [
  "update:state",
  "update:checking",
  "update:available",
  "update:progress",
  "update:ready",
  "update:up-to-date",
  "update:error",
];

export function followUpdateEvents(): void {
  for (const name of updaterEvents) {
    onServiceEvent(name, (data) => {
      noteUpdateByPackage(name, data);
      const signal = updateSignal(name, data);
      if (signal) machine.notify(signal);
    });
  }
}

let stateAsked = false;

/** The shared status; the first control that shows asks the updater once. */
export function useUpdateStatus(): UpdateStatus {
  useEffect(() => {
    if (stateAsked) return;
    stateAsked = true;
    service.UpdateState().then(
      (state) => machine.knownState(state),
      () => {},
    );
  }, []);
  return useStore(updateStatusStore);
}

export async function checkForUpdate(): Promise<void> {
  packageUpdate = null;
  machine.userCheckStarted();
  try {
    await service.CheckForUpdate();
  } catch {
    machine.userCheckFailed();
  }
}

export async function restartForUpdate(): Promise<void> {
  try {
    await service.RestartForUpdate();
  } catch {
    showError("Could not restart to apply the update");
  }
}
