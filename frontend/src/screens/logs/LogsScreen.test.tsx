// @vitest-environment happy-dom
import { act, render, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { NoticeList } from "../../components/NoticeList";
import { emitServiceEvent } from "../../service/event_bus";
import type { LogEntry } from "../../service/records";
import { fakeService } from "../../testing/fake_service";
import { LogsScreen } from "./LogsScreen";

const entry = (action_name: string, error?: LogEntry["error"]): LogEntry => ({
  ts: "2025-06-01T12:03:04.123456789Z",
  action_name,
  target: `target of ${action_name}`,
  error,
});

function renderLogs() {
  render(
    <>
      <LogsScreen />
      <NoticeList />
    </>,
  );
}

const rows = () =>
  screen
    .getAllByRole("row")
    .slice(1)
    .map((row) => [...row.querySelectorAll("td")].slice(1).map((cell) => cell.textContent));

describe("LogsScreen", () => {
  it("shows the stored log with a status badge per entry", async () => {
    fakeService({
      GetLog: () => ({
        entries: [
          entry("open"),
          entry("click", { kind: "blocked", message: "blocked by policy" }),
          entry("type", { kind: "timeout", message: "took too long" }),
        ],
      }),
    });
    renderLogs();
    await screen.findByText("open");
    expect(rows()).toEqual([
      ["open", "target of open", "OK"],
      ["click", "target of click", "Blocked"],
      ["type", "target of type", "Error"],
    ]);
    expect(screen.getByText("Blocked").getAttribute("title")).toBe("blocked by policy");
    expect(screen.getByText("Error").getAttribute("title")).toBe("took too long");
    expect(screen.getByRole("columnheader", { name: "Time" })).toBeTruthy();
  });

  it("puts live entries on top", async () => {
    fakeService({ GetLog: () => ({ entries: [entry("open")] }) });
    renderLogs();
    await screen.findByText("open");
    act(() => emitServiceEvent("logs:new-entry", entry("scroll")));
    act(() => emitServiceEvent("logs:new-entry", entry("key")));
    expect(rows().map(([action]) => action)).toEqual(["key", "scroll", "open"]);
  });

  it("says the server is lost when the log cannot be read", async () => {
    fakeService({ GetLog: () => Promise.reject(new Error("unauthorized")) });
    renderLogs();
    expect((await screen.findByRole("alert")).textContent).toContain("Connection to Ovrin server lost");
    expect(screen.getByText("No log entries yet.")).toBeTruthy();
  });
});
