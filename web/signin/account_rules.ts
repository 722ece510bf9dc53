// The small rules behind the app root and the account menu, kept apart from the components.

import { ApiError } from "@/api/client";

export interface ProfileNames {
  name?: string | null;
  email?: string | null;
}

/** Up to two upper-cased initials of the name, else of the email, else "?". */
export function profileInitials(profile: ProfileNames | null | undefined): string {
  const source = profile?.name?.trim() || profile?.email?.trim() || "";
  const initials = source
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => [...word][0]?.toUpperCase() ?? "")
    .join("");
  return initials || "?";
}

// The sign-in vendor's publishable keys begin with one of these.
const PUBLISHABLE_KEY_PREFIXES = ["pk_test_", "pk_live_"];

/**
 * Whether the web sign-in SDK's publishable key can be used: tolerant of one pair of quotation
 * marks left around it by a configuration file, never of an elided placeholder ("...").
 */
export function isUsablePublishableKey(key: string | null | undefined): boolean {
  const value = (key ?? "").trim().replace(/^["']/, "").replace(/["']$/, "");
  return !value.includes("...") && PUBLISHABLE_KEY_PREFIXES.some((prefix) => value.startsWith(prefix)) && value.length > 20;
}

/** "{status} — {message}" for a refused request, the error as text otherwise. */
export function workspaceErrorText(error: unknown): string {
  if (error instanceof ApiError) return `${error.status} — ${error.message}`;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** What a failed sign-in shows: the error's message, or a native command's rejected text. */
export function signInErrorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
