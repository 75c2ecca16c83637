import { errorMessage } from "./error_message";

// Every method is `POST /api/<Method>` with the arguments as a JSON array;
// the answer is the result as JSON, or a non-2xx status with the failure.

let secret = "";

export function setServiceSecret(value: string): void {
  secret = value;
}

export function serviceHeaders(): Record<string, string> {
  return { Authorization: `Bearer ${secret}` };
}

export class ServiceError extends Error {
  override name = "ServiceError";
}

export async function callService<T>(method: string, args: unknown[] = []): Promise<T> {
  const response = await fetch(`/api/${method}`, {
    method: "POST",
    headers: { ...serviceHeaders(), "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  const text = await response.text();
  if (!response.ok) throw new ServiceError(errorMessage(text) || `${method} failed (HTTP ${response.status})`);
  return JSON.parse(text) as T;
}
