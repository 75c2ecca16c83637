import { describe, expect, it } from "vitest";
import type { MCPClientStatus } from "../service/records";
import { sortClients } from "./client_order";

const client = (ID: string, Name = ID): MCPClientStatus => ({ ID, Name, MCPInstalled: false });

describe("sortClients", () => {
  it.each([
    ["none", [], []],
    ["all three shuffled", ["codex", "claude-desktop", "claude-code"], ["claude-desktop", "claude-code", "codex"]],
    ["two of them", ["codex", "claude-code"], ["claude-code", "codex"]],
    ["an unknown client last", ["zed", "codex", "claude-desktop"], ["claude-desktop", "codex", "zed"]],
    ["unknown clients by name", ["b", "a", "claude-code"], ["claude-code", "a", "b"]],
  ])("%s", (_case, ids, sorted) => {
    expect(sortClients(ids.map((id) => client(id))).map((c) => c.ID)).toEqual(sorted);
  });

  it("leaves the given list as it was", () => {
    const clients = [client("codex"), client("claude-desktop")];
    sortClients(clients);
    expect(clients.map((c) => c.ID)).toEqual(["codex", "claude-desktop"]);
  });
});
