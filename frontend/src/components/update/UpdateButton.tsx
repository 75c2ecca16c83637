import type { UpdateStatus } from "../../lib/update_status";
import { checkForUpdate, restartForUpdate, useUpdateStatus } from "../../state/updates";

const labels: Record<UpdateStatus, string> = {
  idle: "Check for Updates",
  working: "Checking…",
  ready: "Relaunch to update",
  "up-to-date": "Up to date",
  error: "Check for Updates",
};

export function UpdateButton() {
  const status = useUpdateStatus();
  const press = () => void (status === "ready" ? restartForUpdate() : checkForUpdate());
  return (
    <button
      type="button"
      class={status === "ready" ? "button button--primary" : "button"}
      disabled={status === "working"}
      onClick={press}
    >
      {labels[status]}
    </button>
  );
}
