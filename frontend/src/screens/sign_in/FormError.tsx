/** The failure of the last attempt, above the form; nothing when there is none. */
export function FormError({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div class="form-error" role="alert">
      {text}
    </div>
  );
}
