import { describe, expect, it } from "vitest";
import { cutURL } from "./url_cut";

const url = (length: number) => "https://example.com/".padEnd(length, "a");

describe("cutURL", () => {
  it.each([
    ["an empty URL", "", ""],
    ["a short URL", "https://example.com/", "https://example.com/"],
    ["79 characters", url(79), url(79)],
    ["80 characters", url(80), url(80)],
    ["81 characters", url(81), url(79) + "…"],
    ["200 characters", url(200), url(79) + "…"],
    ["81 characters ending in emoji", url(79) + "😀😀", url(79) + "…"],
    ["an emoji across the cut", url(78) + "😀😀😀", url(78) + "😀…"],
    ["80 characters with emoji", url(78) + "😀😀", url(78) + "😀😀"],
  ])("%s", (_case, input, shown) => {
    expect(cutURL(input)).toBe(shown);
  });
});
