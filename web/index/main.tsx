// The page's boot: one script for the main window and the PDF preview window, in a browser
// as well as in the desktop app.
import "@/styles/app.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installApiProxy, setSessionRefresher } from "@/api/client";
import { installExportRouting } from "@/export/routing";
import { LocaleProvider } from "@/i18n/locale_provider";
import { AppRoot } from "@/signin/app_root";
import { PreviewPage } from "@/export/preview/preview_page";
import { LocalFontSync } from "@/typography/local_fonts";
import { hostDrawsOverlayTitleBar, isDesktopApp, loadNativeLog } from "@/shell/bridge";
import { CrashBoundary } from "@/shell/crash_boundary";
import { bootDiagnostics } from "@/shell/diagnostics";
import { installContextMenuSuppression, installLinkRouting } from "@/shell/link_routing";
import { SignInSdkProvider } from "@/shell/sign_in_sdk";
import { signInInstance, signInPublishableKey } from "@/signin/config";
import { refreshSessionToken } from "@/signin/session";

function attachConsoleToHostLog(): void {
  void loadNativeLog().then((log) => log.attachConsole());
}

export function bootPage(): void {
  void bootDiagnostics(signInInstance);
  const previewWindowId = new URLSearchParams(window.location.search).get("preview");
  const root = createRoot(document.getElementById("root")!);

  if (previewWindowId !== null) {
    attachConsoleToHostLog();
    root.render(
      <StrictMode>
        <LocaleProvider>
          <PreviewPage id={previewWindowId} />
        </LocaleProvider>
      </StrictMode>,
    );
    return;
  }

  if (isDesktopApp) {
    const html = document.documentElement;
    html.classList.add("quorvel-native");
    if (hostDrawsOverlayTitleBar()) html.classList.add("quorvel-overlay-titlebar");
    installLinkRouting();
    installContextMenuSuppression();
    attachConsoleToHostLog();
    installApiProxy();
    // Wraps fetch after the proxy: export requests meet the export routing first.
    installExportRouting();
    // Last: its first font lookups wait for nothing the rest of the set-up does.
    LocalFontSync();
  }

  // The workspace's polls and the editor's resends freshen the web sign-in SDK's session first.
  setSessionRefresher(refreshSessionToken);
  root.render(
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

bootPage();
