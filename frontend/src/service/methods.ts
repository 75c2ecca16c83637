import { callService } from "./client";
import type {
  Config,
  LogsResponse,
  MCPClientStatus,
  MCPServerInfo,
  PolicyEntry,
  TabInfo,
  UserResponse,
} from "./records";

// The service's methods, with their argument order and results. Methods
// whose only result is an error resolve to null or reject with its text.
export const service = {
  ActivateTab: (tabID: string) => callService<null>("ActivateTab", [tabID]),
  CheckForUpdate: () => callService<null>("CheckForUpdate"),
  Connect: () => callService<null>("Connect"),
  Disconnect: () => callService<null>("Disconnect"),
  FetchUser: () => callService<UserResponse>("FetchUser"),
  GetConfig: () => callService<Config>("GetConfig"),
  GetDefaultConfig: () => callService<Config>("GetDefaultConfig"),
  GetLog: () => callService<LogsResponse>("GetLog"),
  GetMCPServerInfo: () => callService<MCPServerInfo>("GetMCPServerInfo"),
  GetPolicies: () => callService<PolicyEntry[]>("GetPolicies"),
  GetUser: () => callService<UserResponse | null>("GetUser"),
  GetVersion: () => callService<string>("GetVersion"),
  InstallMCPClient: (clientID: string) => callService<null>("InstallMCPClient", [clientID]),
  IsChromeInstalled: () => callService<boolean>("IsChromeInstalled"),
  IsConnected: () => callService<boolean>("IsConnected"),
  IsLoggedIn: () => callService<boolean>("IsLoggedIn"),
  ListMCPClients: () => callService<MCPClientStatus[]>("ListMCPClients"),
  Logout: () => callService<null>("Logout"),
  MarkSetupCompleted: (completed: boolean) => callService<null>("MarkSetupCompleted", [completed]),
  OpenChromeDebuggingSettings: () => callService<null>("OpenChromeDebuggingSettings"),
  OpenPolicyDir: () => callService<null>("OpenPolicyDir"),
  RequestSignInCode: (email: string) => callService<null>("RequestSignInCode", [email]),
  RestartForUpdate: () => callService<null>("RestartForUpdate"),
  SaveConfig: (config: Config) => callService<null>("SaveConfig", [config]),
  SetPolicyEnabled: (path: string, enabled: boolean) => callService<null>("SetPolicyEnabled", [path, enabled]),
  Tabs: () => callService<TabInfo[]>("Tabs"),
  UninstallMCPClient: (clientID: string) => callService<null>("UninstallMCPClient", [clientID]),
  UpdateState: () => callService<string>("UpdateState"),
  VerifySignInCode: (email: string, code: string) => callService<null>("VerifySignInCode", [email, code]),
};
