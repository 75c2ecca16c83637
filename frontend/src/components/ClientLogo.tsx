import { mcpClientIDs } from "../service/records";

// Neutral marks of our own for the agent clients: letters on a tinted tile,
// coloured by the style sheet per client.

const letters = new Map<string, string>([
  [mcpClientIDs.claudeDesktop, "CD"],
  [mcpClientIDs.claudeCode, "CC"],
  [mcpClientIDs.codex, "Cx"],
  ["other", "{ }"],
]);

interface ClientLogoProps {
  /** A client's id, or "other" for any other MCP client. */
  clientID: string;
  name: string;
}

export function ClientLogo({ clientID, name }: ClientLogoProps) {
  const known = letters.get(clientID);
  return (
    <svg
      class={`client-logo client-logo--${known ? clientID : "unknown"}`}
      width="32"
      height="32"
      viewBox="0 0 32 32"
      aria-hidden="true"
    >
      <rect width="32" height="32" rx="8" />
      <text x="16" y="16" dy="0.35em" text-anchor="middle">
        {known ?? name.slice(0, 1).toUpperCase()}
      </text>
    </svg>
  );
}
