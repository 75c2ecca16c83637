// Reads a Server-Sent Events stream as it arrives, in chunks cut anywhere,
// and hands over each complete event: its name ("message" when unnamed) and
// its data lines joined by "\n". Comments and other fields are skipped.

export type SseHandler = (name: string, data: string) => void;

export class SseParser {
  private buffer = "";
  private name = "";
  private dataLines: string[] = [];

  constructor(private readonly onEvent: SseHandler) {}

  push(chunk: string): void {
    this.buffer += chunk;
    for (;;) {
      const end = this.buffer.search(/\r\n|\r|\n/);
      // A lone "\r" at the end may be the first half of "\r\n".
      if (end < 0 || (end === this.buffer.length - 1 && this.buffer[end] === "\r")) return;
      const line = this.buffer.slice(0, end);
      const terminator = this.buffer.startsWith("\r\n", end) ? 2 : 1;
      this.buffer = this.buffer.slice(end + terminator);
      this.readLine(line);
    }
  }

  private readLine(line: string): void {
    if (line === "") return this.dispatch();
    if (line.startsWith(":")) return;
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    const value = colon < 0 ? "" : line.slice(colon + 1).replace(/^ /, "");
    if (field === "event") this.name = value;
    else if (field === "data") this.dataLines.push(value);
  }

  private dispatch(): void {
    const name = this.name || "message";
    const data = this.dataLines;
    this.name = "";
    this.dataLines = [];
    if (data.length > 0) this.onEvent(name, data.join("\n"));
  }
}
