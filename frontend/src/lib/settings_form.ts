import type { Config } from "../service/records";

const nanosecondsPerSecond = 1e9;

/** The agent settings as their fields hold them. */
export interface SettingsForm {
  chromeDataDir: string;
  maxOutput: string;
  timeoutSeconds: string;
}

export function formFromConfig(config: Config): SettingsForm {
  return {
    chromeDataDir: config.ChromeDataDir,
    maxOutput: String(config.MaxOutput),
    timeoutSeconds: String(config.Timeout / nanosecondsPerSecond),
  };
}

/** The record with the form's three settings in place; empty fields count as 0. */
export function configWithForm(config: Config, form: SettingsForm): Config {
  return {
    ...config,
    ChromeDataDir: form.chromeDataDir.trim(),
    MaxOutput: Math.round(Number(form.maxOutput) || 0),
    Timeout: Math.round((Number(form.timeoutSeconds) || 0) * nanosecondsPerSecond),
  };
}
