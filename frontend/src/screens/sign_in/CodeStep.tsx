import { useState } from "preact/hooks";
import { isSixDigitCode } from "../../lib/sign_in_code";
import { describeFailure } from "../../service/error_message";
import { service } from "../../service/methods";
import { completeSignIn } from "../../state/app";
import { FormError } from "./FormError";

interface CodeStepProps {
  email: string;
  onUseDifferentEmail: () => void;
}

export function CodeStep({ email, onUseDifferentEmail }: CodeStepProps) {
  const [code, setCode] = useState("");
  const [verifying, setVerifying] = useState(false);
  const [error, setError] = useState("");

  const submit = async (event: Event) => {
    event.preventDefault();
    if (!isSixDigitCode(code) || verifying) return;
    setError("");
    setVerifying(true);
    try {
      await service.VerifySignInCode(email, code.trim());
    } catch (failure) {
      setError(describeFailure(failure));
      setVerifying(false);
      return;
    }
    await completeSignIn();
  };

  return (
    <form class="auth-form" onSubmit={submit}>
      <h1>Sign in to Ovrin</h1>
      <p class="muted">
        We sent a 6-digit code to <strong>{email}</strong>.
      </p>
      <FormError text={error} />
      <label class="field">
        <span class="field__label">Code</span>
        <input
          class="code-input"
          type="text"
          name="code"
          inputMode="numeric"
          autocomplete="one-time-code"
          maxLength={6}
          placeholder="123456"
          value={code}
          onInput={(event) => setCode(event.currentTarget.value)}
          autofocus
        />
      </label>
      <button type="submit" class="button button--primary button--wide" disabled={!isSixDigitCode(code) || verifying}>
        {verifying ? "Verifying…" : "Verify"}
      </button>
      <button type="button" class="link-button" onClick={onUseDifferentEmail}>
        Use a different email
      </button>
    </form>
  );
}
