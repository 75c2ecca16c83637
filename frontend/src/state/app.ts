import { createStore } from "../lib/store";
import { onServiceEvent } from "../service/event_bus";
import { service } from "../service/methods";
import { showError, showFailure } from "./notices";

// What the whole application knows: where start-up is, the sign-in, the
// setup, the browser and its connection.

export interface AppState {
  /** Start-up checks have finished. */
  ready: boolean;
  signedIn: boolean;
  setupCompleted: boolean;
  chromeInstalled: boolean;
  connected: boolean;
  /** A connect or disconnect is under way. */
  toggling: boolean;
  email: string | null;
}

/** Before start-up has asked the service anything. */
export const initialAppState: AppState = {
  ready: false,
  signedIn: false,
  setupCompleted: false,
  chromeInstalled: false,
  connected: false,
  toggling: false,
  email: null,
};

export const appStore = createStore<AppState>(initialAppState);

const serverLost = "Connection to Ovrin server lost";

function update(changes: Partial<AppState>): void {
  appStore.set((state) => ({ ...state, ...changes }));
}

export async function startUp(): Promise<void> {
  try {
    const signedIn = await service.IsLoggedIn();
    // fetchUser reports its own failure and never throws.
    const userFetched = signedIn ? fetchUser() : Promise.resolve();
    const [config, chromeInstalled, connected] = await Promise.all([
      service.GetConfig(),
      service.IsChromeInstalled(),
      service.IsConnected(),
    ]);
    await userFetched;
    update({ signedIn, setupCompleted: config.SetupCompleted, chromeInstalled, connected });
  } catch (failure) {
    showFailure(failure);
  }
  update({ ready: true });
}

/** Asks the account service for the user; a failure says the server is lost. */
export async function fetchUser(): Promise<void> {
  try {
    const { user } = await service.FetchUser();
    update({ email: user.email });
  } catch {
    showError(serverLost);
  }
}

export async function completeSignIn(): Promise<void> {
  update({ signedIn: true });
  await fetchUser();
}

export async function signOut(): Promise<void> {
  try {
    await service.Logout();
  } catch {
    // Signed out here whatever the service answered.
  }
  update({ signedIn: false, email: null });
}

export async function toggleConnection(): Promise<void> {
  const { connected, toggling } = appStore.get();
  if (toggling) return;
  update({ toggling: true });
  try {
    if (connected) {
      update({ connected: false });
      await service.Disconnect();
    } else {
      await service.Connect();
      update({ connected: true });
    }
  } catch (failure) {
    showFailure(failure);
  }
  update({ toggling: false });
}

export async function markSetupCompleted(completed: boolean): Promise<void> {
  try {
    await service.MarkSetupCompleted(completed);
    update({ setupCompleted: completed });
  } catch (failure) {
    showFailure(failure);
  }
}

/** The service's events and the window's focus, for as long as the page lives. */
export function followAppEvents(): void {
  onServiceEvent("browser:disconnected", () => update({ connected: false }));
  onServiceEvent("auth:unauthorized", () => update({ signedIn: false, email: null }));
  window.addEventListener("focus", () => {
    if (!appStore.get().signedIn) return;
    service.FetchUser().then(
      ({ user }) => update({ email: user.email }),
      () => {},
    );
  });
}
