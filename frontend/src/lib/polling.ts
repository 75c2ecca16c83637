/**
 * Calls load at once and then every intervalMs, handing each answer to
 * deliver until stopped. A tick is skipped while the last call still runs,
 * and an answer that arrives after the stop is dropped.
 */
export function startPolling<T>(load: () => Promise<T>, deliver: (value: T) => void, intervalMs: number): () => void {
  let stopped = false;
  let running = false;
  const tick = async () => {
    if (running) return;
    running = true;
    try {
      const value = await load();
      if (!stopped) deliver(value);
    } finally {
      running = false;
    }
  };
  void tick();
  const timer = setInterval(() => void tick(), intervalMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
