import { describe, expect, it } from "vitest";
import { SseParser } from "./sse_parser";

function parse(chunks: string[]): [string, string][] {
  const events: [string, string][] = [];
  const parser = new SseParser((name, data) => events.push([name, data]));
  for (const chunk of chunks) parser.push(chunk);
  return events;
}

describe("SseParser", () => {
  it.each([
    ["one event", ["event: policies:changed\ndata: [null]\n\n"], [["policies:changed", "[null]"]]],
    [
      "two events in one chunk",
      ["event: a\ndata: [1]\n\nevent: b\ndata: [2]\n\n"],
      [
        ["a", "[1]"],
        ["b", "[2]"],
      ],
    ],
    ["an unnamed event", ["data: [3]\n\n"], [["message", "[3]"]]],
    ["data lines joined by a line break", ["event: x\ndata: [1,\ndata: 2]\n\n"], [["x", "[1,\n2]"]]],
    ["a value without the space after the colon", ["event:x\ndata:[4]\n\n"], [["x", "[4]"]]],
    ["only one leading space removed", ["data:  two\n\n"], [["message", " two"]]],
    ["a colon inside the data", ['data: {"a":"b:c"}\n\n'], [["message", '{"a":"b:c"}']]],
    ["comments skipped", [": keep-alive\n\n", "event: x\n: note\ndata: [5]\n\n"], [["x", "[5]"]]],
    ["unknown fields skipped", ["id: 7\nretry: 10\nevent: x\ndata: [6]\n\n"], [["x", "[6]"]]],
    ["a block without data ignored", ["event: x\n\n", "data: [7]\n\n"], [["message", "[7]"]]],
    ["an event not yet ended held back", ["event: x\ndata: [8]\n"], []],
    ["CRLF line ends", ["event: x\r\ndata: [9]\r\n\r\n"], [["x", "[9]"]]],
    ["CR line ends", ["event: x\rdata: [9]\r\rdata: [10]"], [["x", "[9]"]]],
  ])("%s", (_case, chunks, events) => {
    expect(parse(chunks)).toEqual(events);
  });

  it("gives the same events however the stream is cut", () => {
    const stream = 'event: logs:new-entry\r\ndata: [{"ts":"t"}]\r\n\r\n: ping\n\nevent: b\ndata: [null]\n\n';
    const whole = parse([stream]);
    for (let cut = 1; cut < stream.length; cut++) {
      expect(parse([stream.slice(0, cut), stream.slice(cut)]), `cut at ${cut}`).toEqual(whole);
    }
    expect(parse([...stream])).toEqual(whole);
    expect(whole).toEqual([
      ["logs:new-entry", '[{"ts":"t"}]'],
      ["b", "[null]"],
    ]);
  });
});
