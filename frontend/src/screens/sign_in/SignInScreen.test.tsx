// @vitest-environment happy-dom
import { fireEvent, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { appStore } from "../../state/app";
import { fakeService, pending } from "../../testing/fake_service";
import { SignInScreen } from "./SignInScreen";

const emailField = () => screen.getByPlaceholderText("you@example.com");
const codeField = () => screen.getByPlaceholderText("123456");
const button = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });

async function reachCodeStep() {
  render(<SignInScreen />);
  fireEvent.input(emailField(), { target: { value: "  jane@example.com " } });
  fireEvent.click(button("Continue"));
  await screen.findByText("We sent a 6-digit code to", { exact: false });
}

beforeEach(() => appStore.set((state) => ({ ...state, signedIn: false, email: null })));

describe("the e-mail step", () => {
  it.each([
    ["empty", "", true],
    ["only spaces", "   ", true],
    ["an address", "jane@example.com", false],
  ])("Continue with %s: disabled %s", (_case, value, disabled) => {
    fakeService({});
    render(<SignInScreen />);
    fireEvent.input(emailField(), { target: { value } });
    expect(button("Continue").disabled).toBe(disabled);
  });

  it("asks for a code for the trimmed address, reading Sending… meanwhile", async () => {
    const answer = pending();
    const service = fakeService({ RequestSignInCode: () => answer.promise });
    render(<SignInScreen />);
    fireEvent.input(emailField(), { target: { value: "  jane@example.com " } });
    fireEvent.click(button("Continue"));
    expect((await screen.findByRole<HTMLButtonElement>("button", { name: "Sending…" })).disabled).toBe(true);
    answer.resolve(null);
    const line = await screen.findByText("We sent a 6-digit code to", { exact: false });
    expect(line.textContent).toBe("We sent a 6-digit code to jane@example.com.");
    expect(service.callsOf("RequestSignInCode")).toEqual([["jane@example.com"]]);
  });

  it("shows a failure above the form and clears it on the next attempt", async () => {
    const second = pending();
    const answers = [() => Promise.reject(new Error("too many requests")), () => second.promise];
    fakeService({ RequestSignInCode: () => answers.shift()!() });
    render(<SignInScreen />);
    fireEvent.input(emailField(), { target: { value: "jane@example.com" } });
    fireEvent.click(button("Continue"));
    expect((await screen.findByRole("alert")).textContent).toBe("too many requests");
    fireEvent.click(button("Continue"));
    await screen.findByRole("button", { name: "Sending…" });
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("the code step", () => {
  it.each([
    ["five digits", "12345", true],
    ["six characters not all digits", "12a456", true],
    ["six digits", "123456", false],
  ])("Verify with %s: disabled %s", async (_case, value, disabled) => {
    fakeService({ RequestSignInCode: () => null });
    await reachCodeStep();
    fireEvent.input(codeField(), { target: { value } });
    expect(button("Verify").disabled).toBe(disabled);
  });

  it("limits the field to six characters", async () => {
    fakeService({ RequestSignInCode: () => null });
    await reachCodeStep();
    expect(codeField().getAttribute("maxlength")).toBe("6");
  });

  it("verifies, signs in and fetches the user", async () => {
    const service = fakeService({
      RequestSignInCode: () => null,
      VerifySignInCode: () => null,
      FetchUser: () => ({ user: { email: "jane@example.com" } }),
    });
    await reachCodeStep();
    fireEvent.input(codeField(), { target: { value: "123456" } });
    fireEvent.click(button("Verify"));
    await vi.waitFor(() => expect(appStore.get().email).toBe("jane@example.com"));
    expect(appStore.get().signedIn).toBe(true);
    expect(service.callsOf("VerifySignInCode")).toEqual([["jane@example.com", "123456"]]);
  });

  it("shows a rejected code and goes back to the e-mail step clearing code and error", async () => {
    fakeService({ RequestSignInCode: () => null, VerifySignInCode: () => Promise.reject(new Error("invalid code")) });
    await reachCodeStep();
    fireEvent.input(codeField(), { target: { value: "000000" } });
    fireEvent.click(button("Verify"));
    expect((await screen.findByRole("alert")).textContent).toBe("invalid code");
    expect(appStore.get().signedIn).toBe(false);

    fireEvent.click(button("Use a different email"));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(emailField()).toBeTruthy();
    fireEvent.click(button("Continue"));
    await screen.findByText("We sent a 6-digit code to", { exact: false });
    expect((codeField() as HTMLInputElement).value).toBe("");
  });
});
