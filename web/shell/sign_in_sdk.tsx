// The slot of the web sign-in SDK's provider at the root of the main page.
//
// The vendor's React SDK downloads its browser script from the vendor's servers when its
// provider mounts. In this app that script would run in the same window as the host's bridge,
// with every native command in reach, and it would not be pinned by our lock file. The desktop
// flow never needs it: sign-in runs through the system browser and the loopback listener
// (web/signin), and the session lives in the keychain. So the provider slot stays where the
// boot order puts it, but renders its children only and loads nothing.
import type { ReactNode } from "react";

export interface SignInSdkProviderProps {
  publishableKey: string;
  afterSignOutUrl: string;
  children: ReactNode;
}

export function SignInSdkProvider({ children }: SignInSdkProviderProps) {
  return <>{children}</>;
}

/** What the SDK's global object would tell; without the SDK loaded: not loaded, no user. */
export interface SignInSdkState {
  loaded: boolean;
  userId: string | null;
  sessionId: string | null;
}

interface SdkGlobal {
  loaded?: boolean;
  user?: { id?: string } | null;
  session?: { id?: string } | null;
}

export function signInSdkState(): SignInSdkState {
  const sdk = (globalThis as { Clerk?: SdkGlobal }).Clerk;
  return {
    loaded: sdk?.loaded === true,
    userId: sdk?.user?.id ?? null,
    sessionId: sdk?.session?.id ?? null,
  };
}

// The SDK draws its account widgets (cards, the user button's popover, the profile pages) in
// portals of their own. A panel that closes on outside clicks must not take a click in one of
// them for a click elsewhere, or the widget vanishes under the pointer with the panel.
const signInWidgetSelector = [
  ".cl-rootBox",
  ".cl-card",
  ".cl-userButtonPopoverCard",
  ".cl-userButtonPopoverActionButton",
  ".cl-userPreview",
  ".cl-userProfile",
  "[data-clerk-user-button]",
  "[data-localization-key]",
].join(", ");

/** The event target is one of the sign-in SDK's widgets or lies inside one. */
export function isInsideSignInUi(target: EventTarget | null): boolean {
  if (typeof Node === "undefined" || !(target instanceof Node)) return false;
  const element = target instanceof Element ? target : target.parentElement;
  return element?.closest(signInWidgetSelector) != null;
}
