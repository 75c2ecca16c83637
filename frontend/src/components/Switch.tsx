interface SwitchProps {
  checked: boolean;
  /** Names the switch for assistive technology. */
  label: string;
  disabled?: boolean;
  onToggle: () => void;
}

export function Switch({ checked, label, disabled, onToggle }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={onToggle}
    >
      <span class="switch__thumb" aria-hidden="true" />
    </button>
  );
}
