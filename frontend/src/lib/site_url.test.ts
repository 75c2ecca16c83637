import { describe, expect, it } from "vitest";
import { sitePage } from "./site_url";

describe("sitePage", () => {
  it.each([
    ["http://127.0.0.1:8787", "/logs", "http://127.0.0.1:8787/logs"],
    ["http://127.0.0.1:8787/", "/settings", "http://127.0.0.1:8787/settings"],
    ["https://ovrin.app", "/docs/security/", "https://ovrin.app/docs/security/"],
    ["https://example.com/ovrin/", "logs", "https://example.com/ovrin/logs"],
  ])("%s + %s", (base, path, url) => {
    expect(sitePage(base, path)).toBe(url);
  });
});
