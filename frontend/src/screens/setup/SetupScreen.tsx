import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { AgentClientList } from "../../components/agent_clients/AgentClientList";
import { markSetupCompleted } from "../../state/app";
import { DebuggingStep } from "./DebuggingStep";

interface SetupStep {
  heading: string;
  text: string;
  content?: () => ComponentChildren;
}

const steps: SetupStep[] = [
  {
    heading: "Welcome to Ovrin",
    text: "Ovrin lets AI agents control your Chrome browser. This setup will walk you through enabling remote debugging and installing Ovrin in your AI agents.",
  },
  {
    heading: "Enable Remote Debugging",
    text: "Ovrin connects to Chrome through the DevTools Protocol. You need to enable remote debugging in Chrome for this to work.",
    content: () => <DebuggingStep />,
  },
  {
    heading: "Install in AI Agents",
    text: "Install Ovrin in your AI agents so they can control your browser.",
    content: () => <AgentClientList />,
  },
];

export function SetupScreen() {
  const [index, setIndex] = useState(0);
  const step = steps[index];
  const last = index === steps.length - 1;

  return (
    <main class="setup-screen">
      <div class="setup-card">
        <div
          class="progress"
          role="progressbar"
          aria-label="Setup progress"
          aria-valuemin={1}
          aria-valuemax={steps.length}
          aria-valuenow={index + 1}
        >
          {steps.map((s, i) => (
            <span key={s.heading} class={i <= index ? "progress__mark progress__mark--done" : "progress__mark"} />
          ))}
        </div>
        <h1>{step.heading}</h1>
        <p class="muted setup-card__text">{step.text}</p>
        {step.content?.()}
        <div class="setup-card__actions">
          {index > 0 && (
            <button type="button" class="button" onClick={() => setIndex(index - 1)}>
              Back
            </button>
          )}
          <span class="spacer" />
          {last ? (
            <button type="button" class="button button--primary" onClick={() => void markSetupCompleted(true)}>
              Finish
            </button>
          ) : (
            <button type="button" class="button button--primary" onClick={() => setIndex(index + 1)}>
              Next
            </button>
          )}
        </div>
      </div>
    </main>
  );
}
