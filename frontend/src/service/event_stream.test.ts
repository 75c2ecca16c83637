import { beforeEach, describe, expect, it, vi } from "vitest";
import { reconnectDelay, startEventStream } from "./event_stream";

function streamOf(chunks: string[]): Response {
  const bytes = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(bytes.encode(chunk));
      controller.close();
    },
  });
  return new Response(body, { headers: { "Content-Type": "text/event-stream" } });
}

beforeEach(() => vi.useFakeTimers());

describe("startEventStream", () => {
  it("sends the secret, hands over each event's one item and reconnects when the stream ends", async () => {
    const answers = [
      () => streamOf(["event: policies:changed\nda", "ta: [null]\n\nevent: logs:new-entry\n", 'data: [{"ts":"t"}]\n\n']),
      () => Promise.reject(new TypeError("Failed to fetch")),
      () => streamOf(["event: browser:disconnected\ndata: [null]\n\n"]),
    ];
    const fetch = vi.fn(async () => answers.shift()!());
    vi.stubGlobal("fetch", fetch);
    const events: [string, unknown][] = [];

    const stop = startEventStream({
      headers: () => ({ Authorization: "Bearer s" }),
      onEvent: (name, data) => events.push([name, data]),
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual([
      ["policies:changed", null],
      ["logs:new-entry", { ts: "t" }],
    ]);
    expect(fetch).toHaveBeenLastCalledWith("/api/events", expect.objectContaining({ headers: { Authorization: "Bearer s" } }));

    // The clean end retries after the first delay, the refusal after the second.
    await vi.advanceTimersByTimeAsync(reconnectDelay(0));
    expect(fetch).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(reconnectDelay(1));
    expect(fetch).toHaveBeenCalledTimes(3);
    expect(events.at(-1)).toEqual(["browser:disconnected", null]);

    // Stopped while waiting to reconnect after the third stream ended.
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fetch).toHaveBeenCalledTimes(3);
  });

  it("skips events whose data is not a one-item JSON array", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => streamOf(["data: [1,2]\n\ndata: {}\n\ndata: nope\n\ndata: [3]\n\n"])));
    const events: unknown[] = [];
    const stop = startEventStream({ headers: () => ({}), onEvent: (_name, data) => events.push(data) });
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(events).toEqual([3]);
  });
});

describe("reconnectDelay", () => {
  it.each([
    [0, 500],
    [1, 1000],
    [3, 4000],
    [4, 5000],
    [30, 5000],
  ])("attempt %i waits %i ms", (attempt, ms) => {
    expect(reconnectDelay(attempt)).toBe(ms);
  });
});
