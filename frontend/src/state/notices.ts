import { createStore } from "../lib/store";
import { describeFailure } from "../service/error_message";

// Notices at the top right: errors stay until closed, information leaves
// by itself.

export interface Notice {
  id: number;
  kind: "error" | "info";
  title?: string;
  text: string;
}

export const noticeStore = createStore<Notice[]>([]);

let lastID = 0;

function add(notice: Omit<Notice, "id">): number {
  const id = ++lastID;
  noticeStore.set((notices) => [...notices, { ...notice, id }]);
  return id;
}

export function dismissNotice(id: number): void {
  noticeStore.set((notices) => notices.filter((notice) => notice.id !== id));
}

export function showError(text: string): void {
  add({ kind: "error", text });
}

/** Shows what a failed call or action threw. */
export function showFailure(failure: unknown): void {
  showError(describeFailure(failure));
}

export function showInfo(title: string, text: string, durationMs: number): void {
  const id = add({ kind: "info", title, text });
  setTimeout(() => dismissNotice(id), durationMs);
}
