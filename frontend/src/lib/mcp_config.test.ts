import { describe, expect, it } from "vitest";
import { mcpConfigText } from "./mcp_config";

describe("mcpConfigText", () => {
  it("holds the endpoint and the bearer token, indented by two spaces", () => {
    expect(mcpConfigText({ URL: "http://127.0.0.1:16767/mcp", Token: "abc" })).toBe(
      [
        "{",
        '  "mcpServers": {',
        '    "ovrin": {',
        '      "type": "http",',
        '      "url": "http://127.0.0.1:16767/mcp",',
        '      "headers": {',
        '        "Authorization": "Bearer abc"',
        "      }",
        "    }",
        "  }",
        "}",
      ].join("\n"),
    );
  });

  it.each([
    ["quotes and backslashes", 'http://h/"x"\\', 't"\\'],
    ["an empty token", "http://h/mcp", ""],
  ])("stays valid JSON with %s", (_case, URL, Token) => {
    expect(JSON.parse(mcpConfigText({ URL, Token }))).toEqual({
      mcpServers: { ovrin: { type: "http", url: URL, headers: { Authorization: `Bearer ${Token}` } } },
    });
  });
});
