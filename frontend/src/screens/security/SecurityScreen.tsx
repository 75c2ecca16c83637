import { useEffect, useState } from "preact/hooks";
import { docsWebsitePage } from "../../build_settings";
import { ExternalIcon, FolderIcon } from "../../components/Icons";
import { useServiceEvent } from "../../service/event_bus";
import { service } from "../../service/methods";
import type { PolicyEntry } from "../../service/records";
import { openURL } from "../../shell";
import { showFailure } from "../../state/notices";
import { PolicyRow } from "./PolicyRow";

export function SecurityScreen() {
  const [policies, setPolicies] = useState<PolicyEntry[]>([]);

  const loadPolicies = () => service.GetPolicies().then(setPolicies, showFailure);
  useEffect(() => void loadPolicies(), []);
  useServiceEvent("policies:changed", () => void loadPolicies());

  const setEnabled = async (policy: PolicyEntry, enabled: boolean) => {
    try {
      await service.SetPolicyEnabled(policy.path, enabled);
      setPolicies((shown) => shown.map((p) => (p.path === policy.path ? { ...p, enabled } : p)));
    } catch (failure) {
      showFailure(failure);
    }
  };

  return (
    <div class="page">
      <div class="page__head">
        <h1 class="page__title">Security Policies</h1>
        <div class="page__actions">
          <button type="button" class="button" onClick={() => openURL(docsWebsitePage("/docs/security/"))}>
            Documentation
            <ExternalIcon />
          </button>
          <button type="button" class="button" onClick={() => void service.OpenPolicyDir().catch(showFailure)}>
            <FolderIcon />
            Open Policy Directory
          </button>
        </div>
      </div>
      {policies.length === 0 ? (
        <p class="empty">
          No policy files found. Add <code>.yml</code> files to the policy directory.
        </p>
      ) : (
        <ul class="rows">
          {policies.map((policy) => (
            <PolicyRow key={policy.path} policy={policy} onToggle={() => void setEnabled(policy, !policy.enabled)} />
          ))}
        </ul>
      )}
    </div>
  );
}
