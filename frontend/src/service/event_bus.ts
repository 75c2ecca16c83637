import { useEffect, useRef } from "preact/hooks";

// The service's events, delivered to whoever listens at the moment.

export type ServiceEventName =
  | "browser:disconnected"
  | "auth:unauthorized"
  | "logs:new-entry"
  | "policies:changed"
  | "update:state"
  | "update:checking"
  | "update:available"
  | "update:progress"
  | "update:ready"
  | "update:up-to-date"
  | "update:error";

type Handler = (data: unknown) => void;

const handlers = new Map<string, Set<Handler>>();

export function onServiceEvent(name: ServiceEventName, handler: Handler): () => void {
  const set = handlers.get(name) ?? new Set<Handler>();
  handlers.set(name, set);
  set.add(handler);
  return () => set.delete(handler);
}

export function emitServiceEvent(name: string, data: unknown): void {
  for (const handler of [...(handlers.get(name) ?? [])]) handler(data);
}

/** Listens while the component is shown; the latest handler is called. */
export function useServiceEvent(name: ServiceEventName, handler: Handler): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => onServiceEvent(name, (data) => latest.current(data)), [name]);
}
