import { describe, expect, it, vi } from "vitest";
import { takeSecret } from "./secret";

function sources(hash: string, stored: string | null = null) {
  const storage = new Map<string, string>();
  if (stored !== null) storage.set("ovrin.secret", stored);
  return {
    location: { hash, pathname: "/settings/agent", search: "" },
    history: { state: null, replaceState: vi.fn() },
    storage: {
      getItem: (key: string) => storage.get(key) ?? null,
      setItem: (key: string, value: string) => void storage.set(key, value),
    },
  };
}

describe("takeSecret", () => {
  it("takes the token from the fragment, keeps it and clears the address", () => {
    const s = sources("#token=abc123");
    expect(takeSecret(s)).toBe("abc123");
    expect(s.storage.getItem("ovrin.secret")).toBe("abc123");
    expect(s.history.replaceState).toHaveBeenCalledWith(null, "", "/settings/agent");
  });

  it("prefers a new fragment over the stored secret", () => {
    expect(takeSecret(sources("#token=new", "old"))).toBe("new");
  });

  it.each([
    ["no fragment", "", "kept", "kept"],
    ["a fragment without a token", "#other=1", "kept", "kept"],
    ["an empty token", "#token=", "kept", "kept"],
    ["nothing anywhere", "", null, null],
  ])("falls back to the stored secret with %s", (_case, hash, stored, secret) => {
    const s = sources(hash, stored);
    expect(takeSecret(s)).toBe(secret);
    expect(s.history.replaceState).not.toHaveBeenCalled();
  });
});
