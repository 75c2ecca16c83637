// Log times arrive as RFC 3339 with up to nanoseconds; Date reads at most
// milliseconds reliably, so the fraction is cut first.
export function parseLogTime(ts: string): Date | null {
  const date = new Date(ts.replace(/(\.\d{3})\d+/, "$1"));
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The user's local date and time, with two-digit hours, minutes and seconds. */
export function formatLogTime(ts: string, locale?: string, timeZone?: string): string {
  const date = parseLogTime(ts);
  if (!date) return ts;
  return date.toLocaleString(locale, {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
    timeZone,
  });
}
