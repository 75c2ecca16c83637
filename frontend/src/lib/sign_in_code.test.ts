import { describe, expect, it } from "vitest";
import { isSixDigitCode } from "./sign_in_code";

describe("isSixDigitCode", () => {
  it.each([
    ["123456", true],
    ["000000", true],
    ["", false],
    ["12345", false],
    ["1234567", false],
    ["12345a", false],
    ["12 456", false],
    [" 12345", false],
    ["12345 ", false],
    ["1234.5", false],
    ["-12345", false],
    ["１２３４５６", false],
    ["١٢٣٤٥٦", false],
  ])("%j is accepted: %s", (code, accepted) => {
    expect(isSixDigitCode(code)).toBe(accepted);
  });
});
