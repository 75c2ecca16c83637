import picture from "../../assets/remote-debugging.svg";
import { service } from "../../service/methods";
import { showFailure } from "../../state/notices";

export function DebuggingStep() {
  const openSettings = () => service.OpenChromeDebuggingSettings().catch(showFailure);
  return (
    <div class="debugging-step">
      <img class="debugging-step__picture" src={picture} alt="Enable remote debugging in Chrome" />
      <ol class="instructions">
        <li>
          Open Chrome and navigate to <code>chrome://inspect/#remote-debugging</code>
        </li>
        <li>Check the box to enable remote debugging</li>
      </ol>
      <button type="button" class="button" onClick={openSettings}>
        Open Chrome Debugging Settings
      </button>
    </div>
  );
}
