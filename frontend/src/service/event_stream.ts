import { SseParser } from "./sse_parser";

// Reads `GET /api/events` with fetch, since EventSource cannot send the
// secret in a header, and opens it again shortly after it ends.

export interface EventStreamOptions {
  headers: () => Record<string, string>;
  onEvent: (name: string, data: unknown) => void;
}

const firstRetryMs = 500;
const longestRetryMs = 5000;

export function reconnectDelay(attempt: number): number {
  return Math.min(firstRetryMs * 2 ** attempt, longestRetryMs);
}

/** Starts reading; the returned function stops for good. */
export function startEventStream(options: EventStreamOptions): () => void {
  const stop = new AbortController();
  void readForever(options, stop.signal);
  return () => stop.abort();
}

async function readForever(options: EventStreamOptions, signal: AbortSignal): Promise<void> {
  const parser = new SseParser((name, data) => {
    const payload = eventPayload(data);
    if (payload.ok) options.onEvent(name, payload.value);
  });
  for (let attempt = 0; !signal.aborted; attempt++) {
    try {
      const response = await fetch("/api/events", { headers: options.headers(), signal });
      if (response.ok && response.body) {
        attempt = 0;
        await readBody(response.body, parser);
      }
    } catch {
      // Ended or refused: try again below.
    }
    await sleep(reconnectDelay(attempt), signal);
  }
}

async function readBody(body: ReadableStream<Uint8Array>, parser: SseParser): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    // A character cut between two chunks waits for its second half.
    parser.push(decoder.decode(value, { stream: true }));
  }
}

// Each event's data is a JSON array with exactly one item.
function eventPayload(data: string): { ok: true; value: unknown } | { ok: false } {
  try {
    const parsed: unknown = JSON.parse(data);
    return Array.isArray(parsed) && parsed.length === 1 ? { ok: true, value: parsed[0] } : { ok: false };
  } catch {
    return { ok: false };
  }
}

function sleep(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener("abort", () => (clearTimeout(timer), resolve()), { once: true });
  });
}
