import { beforeEach, describe, expect, it, vi } from "vitest";
import { startPolling } from "./polling";

beforeEach(() => vi.useFakeTimers());

describe("startPolling", () => {
  it("loads at once and then every interval", async () => {
    let n = 0;
    const delivered: number[] = [];
    const stop = startPolling(async () => ++n, (v) => delivered.push(v), 2000);
    await vi.advanceTimersByTimeAsync(0);
    expect(delivered).toEqual([1]);
    await vi.advanceTimersByTimeAsync(1999);
    expect(delivered).toEqual([1]);
    await vi.advanceTimersByTimeAsync(1);
    expect(delivered).toEqual([1, 2]);
    await vi.advanceTimersByTimeAsync(4000);
    expect(delivered).toEqual([1, 2, 3, 4]);
    stop();
  });

  it("skips ticks while a call runs", async () => {
    const load = vi.fn(() => new Promise<string>((resolve) => setTimeout(() => resolve("slow"), 5000)));
    const stop = startPolling(load, () => {}, 2000);
    await vi.advanceTimersByTimeAsync(4000);
    expect(load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(load).toHaveBeenCalledTimes(2);
    stop();
  });

  it("neither calls nor delivers after the stop", async () => {
    let finish: (v: string) => void = () => {};
    const load = vi.fn(() => new Promise<string>((resolve) => (finish = resolve)));
    const deliver = vi.fn();
    const stop = startPolling(load, deliver, 2000);
    stop();
    finish("late");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(load).toHaveBeenCalledTimes(1);
    expect(deliver).not.toHaveBeenCalled();
  });
});
