// The run's secret arrives in the address's fragment (#token=…), which
// browsers never send to a server. It is kept in sessionStorage so a reload
// still works, and taken out of the address bar at once.

const storageKey = "ovrin.secret";

export interface SecretSources {
  location: Pick<Location, "hash" | "pathname" | "search">;
  history: Pick<History, "replaceState" | "state">;
  storage: Pick<Storage, "getItem" | "setItem">;
}

export function takeSecret({ location, history, storage }: SecretSources): string | null {
  const token = new URLSearchParams(location.hash.replace(/^#/, "")).get("token");
  if (!token) return storage.getItem(storageKey);
  storage.setItem(storageKey, token);
  history.replaceState(history.state, "", location.pathname + location.search);
  return token;
}
