import { useEffect, useState } from "preact/hooks";
import { Field } from "../../components/Field";
import { UpdateButton } from "../../components/update/UpdateButton";
import { type SettingsForm, configWithForm, formFromConfig } from "../../lib/settings_form";
import { service } from "../../service/methods";
import { showFailure } from "../../state/notices";
import { ChromeDataDirField } from "./ChromeDataDirField";

const savedMs = 2000;

export function AgentTab() {
  const [form, setForm] = useState<SettingsForm | null>(null);
  const [demoMode, setDemoMode] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [version, setVersion] = useState("");

  useEffect(() => {
    service.GetConfig().then((config) => {
      setForm(formFromConfig(config));
      setDemoMode(config.DemoMode);
    }, showFailure);
    service.GetVersion().then(setVersion, showFailure);
  }, []);

  useEffect(() => {
    if (!saved) return;
    const timer = setTimeout(() => setSaved(false), savedMs);
    return () => clearTimeout(timer);
  }, [saved]);

  if (!form) return null;
  const change = (changes: Partial<SettingsForm>) => setForm({ ...form, ...changes });

  const save = async (event: Event) => {
    event.preventDefault();
    setSaved(false);
    setSaving(true);
    try {
      // The rest of the record as the service holds it now, not as it was.
      await service.SaveConfig(configWithForm(await service.GetConfig(), form));
      setSaved(true);
    } catch (failure) {
      showFailure(failure);
    }
    setSaving(false);
  };

  const resetToDefaults = () => service.GetDefaultConfig().then((config) => setForm(formFromConfig(config)), showFailure);

  return (
    <>
      <form class="settings-form" onSubmit={save}>
        {demoMode && <p class="demo-note">Running in demo mode</p>}
        <ChromeDataDirField value={form.chromeDataDir} onChange={(chromeDataDir) => change({ chromeDataDir })} />
        <NumberField
          label="Max Output (characters)"
          placeholder="0"
          help="Truncate page content output. 0 = no limit."
          value={form.maxOutput}
          onChange={(maxOutput) => change({ maxOutput })}
        />
        <NumberField
          label="Timeout (seconds)"
          placeholder="30"
          help="Per-command timeout in seconds."
          value={form.timeoutSeconds}
          onChange={(timeoutSeconds) => change({ timeoutSeconds })}
        />
        <div class="form-actions">
          <button type="submit" class="button button--primary" disabled={saving}>
            {saving ? "Saving..." : "Save"}
          </button>
          <button type="button" class="button" onClick={() => void resetToDefaults()}>
            Reset to Defaults
          </button>
          {saved && (
            <span class="saved" role="status">
              Saved
            </span>
          )}
        </div>
      </form>
      <div class="about">
        <span class="muted">Ovrin v{version}</span>
        <UpdateButton />
      </div>
    </>
  );
}

interface NumberFieldProps {
  label: string;
  placeholder: string;
  help: string;
  value: string;
  onChange: (value: string) => void;
}

function NumberField({ label, placeholder, help, value, onChange }: NumberFieldProps) {
  return (
    <Field label={label} help={help}>
      {(control) => (
        <input
          {...control}
          type="number"
          min={0}
          step="any"
          placeholder={placeholder}
          value={value}
          onInput={(event) => onChange(event.currentTarget.value)}
        />
      )}
    </Field>
  );
}
