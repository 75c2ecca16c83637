import { describe, expect, it } from "vitest";
import { describeFailure, errorMessage } from "./error_message";

describe("errorMessage", () => {
  it.each([
    ["a JSON object with message", '{"message":"already connected"}', "already connected"],
    ["message beside other members", '{"code":3,"message":"bad code"}', "bad code"],
    ["an empty message", '{"message":""}', ""],
    ["plain text", "connection refused", "connection refused"],
    ["an object without message", '{"error":"x"}', '{"error":"x"}'],
    ["a message that is not text", '{"message":42}', '{"message":42}'],
    ["a JSON array", '[{"message":"x"}]', '[{"message":"x"}]'],
    ["a JSON string", '"just text"', '"just text"'],
    ["JSON null", "null", "null"],
    ["broken JSON", '{"message":', '{"message":'],
    ["empty text", "", ""],
  ])("%s", (_case, text, shown) => {
    expect(errorMessage(text)).toBe(shown);
  });
});

describe("describeFailure", () => {
  it.each([
    ["an Error shows its message", new Error("offline"), "offline"],
    ["a thrown JSON text shows its message", '{"message":"denied"}', "denied"],
    ["anything else shows as text", 404, "404"],
  ])("%s", (_case, failure, shown) => {
    expect(describeFailure(failure)).toBe(shown);
  });
});
