import { useState } from "preact/hooks";
import logo from "../../assets/icon.svg";
import { CodeStep } from "./CodeStep";
import { EmailStep } from "./EmailStep";

/** Sign-in in two steps: the address, then the code mailed to it. */
export function SignInScreen() {
  const [email, setEmail] = useState("");
  const [codeSentTo, setCodeSentTo] = useState<string | null>(null);

  return (
    <main class="auth-screen">
      <div class="auth-card">
        <img class="auth-card__logo" src={logo} alt="" width="40" height="40" />
        {codeSentTo === null ? (
          <EmailStep email={email} onEmailChange={setEmail} onCodeSent={setCodeSentTo} />
        ) : (
          <CodeStep email={codeSentTo} onUseDifferentEmail={() => setCodeSentTo(null)} />
        )}
      </div>
    </main>
  );
}
