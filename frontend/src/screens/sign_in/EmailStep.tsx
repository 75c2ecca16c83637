import { useState } from "preact/hooks";
import { describeFailure } from "../../service/error_message";
import { service } from "../../service/methods";
import { FormError } from "./FormError";

interface EmailStepProps {
  email: string;
  onEmailChange: (email: string) => void;
  /** The code went out to this (trimmed) address. */
  onCodeSent: (email: string) => void;
}

export function EmailStep({ email, onEmailChange, onCodeSent }: EmailStepProps) {
  const [sending, setSending] = useState(false);
  const [error, setError] = useState("");
  const address = email.trim();

  const submit = async (event: Event) => {
    event.preventDefault();
    if (!address || sending) return;
    setError("");
    setSending(true);
    try {
      await service.RequestSignInCode(address);
      onCodeSent(address);
    } catch (failure) {
      setError(describeFailure(failure));
      setSending(false);
    }
  };

  return (
    <form class="auth-form" onSubmit={submit}>
      <h1>Sign in to Ovrin</h1>
      <p class="muted">Enter your email to sign in or sign up.</p>
      <FormError text={error} />
      <label class="field">
        <span class="field__label">Email</span>
        <input
          type="email"
          name="email"
          autocomplete="email"
          placeholder="you@example.com"
          value={email}
          onInput={(event) => onEmailChange(event.currentTarget.value)}
          required
          autofocus
        />
      </label>
      <button type="submit" class="button button--primary button--wide" disabled={!address || sending}>
        {sending ? "Sending…" : "Continue"}
      </button>
    </form>
  );
}
