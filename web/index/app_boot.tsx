// The main window's React tree: the workspace behind its sign-in.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { setSessionRefresher } from "@/api/client";
import { LocaleProvider } from "@/i18n/locale_provider";
import { AppRoot } from "@/signin/app_root";
import { LocalFontSync } from "@/typography/local_fonts";
import { isDesktopApp } from "@/shell/bridge";
import { CrashBoundary } from "@/shell/crash_boundary";
import { SignInSdkProvider } from "@/shell/sign_in_sdk";
import { signInPublishableKey } from "@/signin/config";
import { refreshSessionToken } from "@/signin/session";

export function renderMainPage(): void {
  // Before the tree: its first font lookups wait for nothing the tree does.
  if (isDesktopApp) LocalFontSync();
  // The workspace's polls and the editor's resends freshen the web sign-in SDK's session first.
  setSessionRefresher(refreshSessionToken);
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <SignInSdkProvider publishableKey={signInPublishableKey} afterSignOutUrl="/">
        <LocaleProvider>
          <CrashBoundary>
            <AppRoot />
          </CrashBoundary>
        </LocaleProvider>
      </SignInSdkProvider>
    </StrictMode>,
  );
}
