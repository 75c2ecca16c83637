import { Switch } from "../../components/Switch";
import { fileName } from "../../lib/file_name";
import type { PolicyEntry } from "../../service/records";

interface PolicyRowProps {
  policy: PolicyEntry;
  onToggle: () => void;
}

export function PolicyRow({ policy, onToggle }: PolicyRowProps) {
  return (
    <li class="row">
      <span class="row__main">
        <span class="policy-name">{policy.displayName}</span>
        <span class="policy-file">{fileName(policy.path)}</span>
      </span>
      <Switch checked={policy.enabled} label={policy.displayName} onToggle={onToggle} />
    </li>
  );
}
