import { restartForUpdate, useUpdateStatus } from "../../state/updates";

/** Shown in the side bar once an update waits for a restart. */
export function UpdateBadge() {
  const status = useUpdateStatus();
  if (status !== "ready") return null;
  return (
    <button type="button" class="update-badge" onClick={() => void restartForUpdate()}>
      Relaunch to update
    </button>
  );
}
