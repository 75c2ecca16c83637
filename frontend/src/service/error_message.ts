// What a failure shows: the `message` member when the text is a JSON object
// holding one, the text itself otherwise.
export function errorMessage(text: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return text;
  }
  if (parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)) {
    const message = (parsed as { message?: unknown }).message;
    if (typeof message === "string") return message;
  }
  return text;
}

/** The text to show for anything a call or an action threw. */
export function describeFailure(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return errorMessage(String(failure));
}
