import { useEffect, useState } from "preact/hooks";
import { mcpConfigText } from "../../lib/mcp_config";
import type { MCPServerInfo } from "../../service/records";
import { copyText } from "../../shell";
import { showFailure } from "../../state/notices";
import { Modal } from "../Modal";

const copiedMs = 1500;

interface OtherClientPanelProps {
  serverInfo: MCPServerInfo;
  onClose: () => void;
}

export function OtherClientPanel({ serverInfo, onClose }: OtherClientPanelProps) {
  const [copied, setCopied] = useState(false);
  const text = mcpConfigText(serverInfo);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), copiedMs);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = () => copyText(text).then(() => setCopied(true), showFailure);

  return (
    <Modal title="Other MCP client" onClose={onClose}>
      <p class="modal__text">Paste this into your MCP client's configuration.</p>
      <pre class="code-block">
        <code>{text}</code>
      </pre>
      <div class="modal__actions">
        <button type="button" class="button" onClick={copy}>
          {copied ? "Copied ✓" : "Copy"}
        </button>
        <button type="button" class="button button--primary" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
