import { useStore } from "../../lib/store";
import { appStore, markSetupCompleted, toggleConnection } from "../../state/app";

export function GetStarted() {
  const { toggling: connecting, chromeInstalled } = useStore(appStore);
  return (
    <div class="get-started">
      <div class="get-started__mark" aria-hidden="true" data-connecting={connecting} />
      <h1>{connecting ? "Connecting…" : "Get Started"}</h1>
      <p class="muted">{connecting ? "Click Allow in your Chrome window" : "Connect to let AI agents control your browser."}</p>
      {chromeInstalled ? (
        <>
          <button
            type="button"
            class="button button--primary button--large"
            disabled={connecting}
            onClick={() => void toggleConnection()}
          >
            {connecting ? "Connecting…" : "Connect to Chrome"}
          </button>
          {!connecting && (
            <p class="muted get-started__help">
              Trouble connecting?{" "}
              <button type="button" class="link-button" onClick={() => void markSetupCompleted(false)}>
                Run setup again
              </button>
            </p>
          )}
        </>
      ) : (
        <p class="form-error">Chrome is not installed. Please install a Chromium-based browser to continue.</p>
      )}
    </div>
  );
}
