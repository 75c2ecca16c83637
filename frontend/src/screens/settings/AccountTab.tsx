import { useEffect, useState } from "preact/hooks";
import { accountWebsitePage } from "../../build_settings";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { ExternalIcon } from "../../components/Icons";
import { service } from "../../service/methods";
import { openURL } from "../../shell";
import { signOut } from "../../state/app";
import { showFailure } from "../../state/notices";

export function AccountTab() {
  const [email, setEmail] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [signingOut, setSigningOut] = useState(false);

  useEffect(() => {
    service.GetUser().then((user) => setEmail(user?.user.email ?? ""), showFailure);
  }, []);

  const confirmSignOut = () => {
    setConfirming(false);
    setSigningOut(true);
    void signOut();
  };

  return (
    <div class="account">
      <p>
        Logged in as <strong>{email}</strong>
      </p>
      <div class="form-actions">
        <button type="button" class="button" onClick={() => openURL(accountWebsitePage("/settings"))}>
          Manage Account
          <ExternalIcon />
        </button>
        <button type="button" class="button button--danger" disabled={signingOut} onClick={() => setConfirming(true)}>
          {signingOut ? "Signing out…" : "Sign out"}
        </button>
      </div>
      {confirming && (
        <ConfirmDialog
          title="Sign out of Ovrin?"
          text="You'll need to sign in again to use Ovrin on this device."
          confirmLabel="Sign out"
          onConfirm={confirmSignOut}
          onCancel={() => setConfirming(false)}
        />
      )}
    </div>
  );
}
