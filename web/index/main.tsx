// The page's boot: one script for the main window and the PDF preview window, in a browser as
// well as in the desktop app. The desktop set-up runs here, before the page has loaded, as it
// always has; each window's React tree then comes as its own chunk, so the preview window never
// compiles the workspace and starts on its PDF before its viewer's script has arrived.
import "@/styles/app.css";
import { installApiProxy } from "@/api/client";
import { preloadPreview } from "@/export/preview/preload";
import { installExportRouting } from "@/export/routing";
import { hostDrawsOverlayTitleBar, isDesktopApp, loadNativeLog } from "@/shell/bridge";
import { bootDiagnostics } from "@/shell/diagnostics";
import { installContextMenuSuppression, installLinkRouting } from "@/shell/link_routing";
import { signInInstance } from "@/signin/config";

function attachConsoleToHostLog(): void {
  void loadNativeLog().then((log) => log.attachConsole());
}

function bootPage(): Promise<void> {
  void bootDiagnostics(signInInstance);
  const previewId = new URLSearchParams(window.location.search).get("preview");

  if (previewId !== null) {
    attachConsoleToHostLog();
    preloadPreview(previewId);
    return import("./preview_boot").then(({ renderPreviewPage }) => renderPreviewPage(previewId));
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
  }
  return import("./app_boot").then(({ renderMainPage }) => renderMainPage());
}

bootPage().catch((error: unknown) => console.error("Could not start the page", error));
