import { vi } from "vitest";

// Stands in for the service behind `POST /api/<Method>`: each handler gets
// the call's arguments and returns the result, or throws to fail the call
// with its message, as the service answers.

export type Handlers = Record<string, (...args: never[]) => unknown>;

export interface FakeService {
  /** The calls made so far, as [method, ...arguments]. */
  calls: unknown[][];
  callsOf(method: string): unknown[][];
}

export function fakeService(handlers: Handlers): FakeService {
  const calls: unknown[][] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const method = url.replace("/api/", "");
      const args = JSON.parse(String(init.body)) as never[];
      calls.push([method, ...args]);
      const handler = handlers[method];
      if (!handler) return new Response(JSON.stringify({ message: `unknown method "${method}"` }), { status: 404 });
      try {
        return new Response(JSON.stringify((await handler(...args)) ?? null), { status: 200 });
      } catch (failure) {
        return new Response(JSON.stringify({ message: (failure as Error).message }), { status: 400 });
      }
    }),
  );
  return {
    calls,
    callsOf: (method) => calls.filter(([name]) => name === method).map(([, ...args]) => args),
  };
}

/** A promise and the functions that settle it, to hold a call open. */
export function pending<T = null>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: Error) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}
