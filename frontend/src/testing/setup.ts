// What every test starts from, whatever the one before it did: real timers,
// the real globals, nothing rendered and no notice showing.
import { cleanup } from "@testing-library/preact";
import { afterEach, vi } from "vitest";
import { noticeStore } from "../state/notices";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  noticeStore.set([]);
});
