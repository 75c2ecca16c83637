import { Field } from "../../components/Field";
import { FolderIcon } from "../../components/Icons";
import { canChooseFolder, chooseFolder } from "../../shell";
import { showFailure } from "../../state/notices";

interface ChromeDataDirFieldProps {
  value: string;
  onChange: (value: string) => void;
}

export function ChromeDataDirField({ value, onChange }: ChromeDataDirFieldProps) {
  const browse = () =>
    chooseFolder("Select Chrome Data Directory", value).then((folder) => folder !== null && onChange(folder), showFailure);

  return (
    <Field label="Chrome Data Directory" help="Leave empty to use the system default.">
      {(control) => (
        <div class="field__row">
          <input
            {...control}
            type="text"
            placeholder="Platform default"
            spellcheck={false}
            value={value}
            onInput={(event) => onChange(event.currentTarget.value)}
          />
          {canChooseFolder() && (
            <button type="button" class="button button--icon" aria-label="Choose folder" onClick={() => void browse()}>
              <FolderIcon />
            </button>
          )}
        </div>
      )}
    </Field>
  );
}
