import { describe, expect, it, vi } from "vitest";
import { callService, setServiceSecret } from "./client";

function answer(status: number, body: string) {
  const fetch = vi.fn(async () => new Response(body, { status }));
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

describe("callService", () => {
  it("posts the arguments as a JSON array with the secret", async () => {
    setServiceSecret("s3cret");
    const fetch = answer(200, "null");
    await callService("VerifySignInCode", ["a@b.c", "123456"]);
    expect(fetch).toHaveBeenCalledWith("/api/VerifySignInCode", {
      method: "POST",
      headers: { Authorization: "Bearer s3cret", "Content-Type": "application/json" },
      body: '["a@b.c","123456"]',
    });
  });

  it.each([
    ["a boolean", "true", true],
    ["null for an error-only method", "null", null],
    ["a record", '{"URL":"http://x","Token":"t"}', { URL: "http://x", Token: "t" }],
  ])("answers %s", async (_case, body, result) => {
    answer(200, body);
    await expect(callService("Any")).resolves.toEqual(result);
  });

  it.each([
    ["the message of a JSON failure", 400, '{"message":"already connected"}', "already connected"],
    ["a plain text failure as it is", 502, "bad gateway", "bad gateway"],
    ["the status when the body is empty", 500, "", "Connect failed (HTTP 500)"],
  ])("fails with %s", async (_case, status, body, message) => {
    answer(status, body);
    await expect(callService("Connect")).rejects.toMatchObject({ name: "ServiceError", message });
  });
});
