// Reading a request's body and refusing it: a route throws a refusal wherever it finds the
// request wrong, and the route wrapper turns it into the answer.
import type { ServiceRequest } from "../server";

export const v1 = "/api/v1";

export class Refusal extends Error {
  constructor(
    readonly status: number,
    readonly answer: unknown,
  ) {
    super(typeof answer === "object" && answer && "error" in answer ? String(answer.error) : `status ${status}`);
  }
}

export const refuse = (status: number, error: string, more: Record<string, unknown> = {}): never => {
  throw new Refusal(status, { error, ...more });
};

export function parseBody(request: ServiceRequest): Record<string, unknown> {
  if (request.body.length === 0) return {};
  try {
    const value: unknown = JSON.parse(request.body.toString("utf8"));
    if (value && typeof value === "object" && !Array.isArray(value)) return value as Record<string, unknown>;
  } catch {
    // fall through
  }
  return refuse(400, "The body is not a JSON object.");
}

export function recordedBody(request: ServiceRequest): unknown {
  if (request.body.length === 0) return undefined;
  const text = request.body.toString("utf8");
  const type = String(request.headers["content-type"] ?? "");
  if (type.startsWith("multipart/")) return { multipart: true, bytes: request.body.length };
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export const text = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);

export const instantOf = (value: unknown): number | null => {
  const ms = typeof value === "number" ? value : typeof value === "string" ? Date.parse(value) : Number.NaN;
  return Number.isFinite(ms) ? ms : null;
};
