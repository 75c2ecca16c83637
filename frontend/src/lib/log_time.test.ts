import { describe, expect, it } from "vitest";
import { formatLogTime, parseLogTime } from "./log_time";

describe("parseLogTime", () => {
  it.each([
    ["nanoseconds", "2025-06-01T12:03:04.123456789Z", "2025-06-01T12:03:04.123Z"],
    ["milliseconds", "2025-06-01T12:03:04.5Z", "2025-06-01T12:03:04.500Z"],
    ["no fraction", "2025-06-01T12:03:04Z", "2025-06-01T12:03:04.000Z"],
    ["an offset", "2025-06-01T14:03:04.987654321+02:00", "2025-06-01T12:03:04.987Z"],
  ])("reads %s", (_case, ts, iso) => {
    expect(parseLogTime(ts)?.toISOString()).toBe(iso);
  });

  it.each(["", "yesterday"])("refuses %j", (ts) => {
    expect(parseLogTime(ts)).toBeNull();
  });
});

describe("formatLogTime", () => {
  it.each([
    ["en-GB", "UTC", "2025-06-01T09:03:04.123456789Z", "01/06/2025, 09:03:04"],
    ["en-US", "UTC", "2025-06-01T09:03:04Z", "06/01/2025, 09:03:04 AM"],
    ["en-GB", "Asia/Tokyo", "2025-06-01T23:00:05Z", "02/06/2025, 08:00:05"],
  ])("in %s, %s", (locale, timeZone, ts, shown) => {
    expect(formatLogTime(ts, locale, timeZone)).toBe(shown);
  });

  it("shows a time it cannot read as it came", () => {
    expect(formatLogTime("not a time")).toBe("not a time");
  });
});
