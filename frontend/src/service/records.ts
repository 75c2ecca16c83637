// The records the service's methods and events carry, member names as sent.

export interface PolicyState {
  Path: string;
  Enabled: boolean;
}

export interface Config {
  ChromeDataDir: string;
  CDPUrl: string;
  CDPToken: string;
  MaxOutput: number;
  /** Nanoseconds. */
  Timeout: number;
  MaxWorkers: number;
  SetupCompleted: boolean;
  Policies: PolicyState[];
  DemoMode: boolean;
}

export interface TabInfo {
  /** The tab's id. */
  Prefix: string;
  Title: string;
  URL: string;
  Attached: boolean;
}

export interface PolicyEntry {
  path: string;
  displayName: string;
  enabled: boolean;
}

/** The ids of the agent clients Ovrin knows how to set up. */
export const mcpClientIDs = {
  claudeDesktop: "claude-desktop",
  claudeCode: "claude-code",
  codex: "codex",
} as const;

export interface MCPClientStatus {
  ID: string;
  Name: string;
  MCPInstalled: boolean;
}

export interface MCPServerInfo {
  URL: string;
  Token: string;
}

export interface UserResponse {
  user: { email: string };
}

export interface LogEntryError {
  kind?: string;
  message?: string;
}

export interface LogEntry {
  ts: string;
  version?: string;
  action_name: string;
  target?: string;
  url?: string;
  data?: string;
  error?: LogEntryError;
}

export interface LogsResponse {
  entries: LogEntry[];
}
