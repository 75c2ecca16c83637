import type { ComponentChildren } from "preact";
import { useId } from "preact/hooks";

export interface FieldControlProps {
  id: string;
  "aria-describedby": string;
}

interface FieldProps {
  label: string;
  help: string;
  /** The control, given the attributes that tie it to the label and help. */
  children: (control: FieldControlProps) => ComponentChildren;
}

/** A labelled form control with a line of help below it. */
export function Field({ label, help, children }: FieldProps) {
  const id = useId();
  const helpID = `${id}-help`;
  return (
    <div class="field">
      <label class="field__label" for={id}>
        {label}
      </label>
      {children({ id, "aria-describedby": helpID })}
      <span class="field__help" id={helpID}>
        {help}
      </span>
    </div>
  );
}
