// The PDF preview window's React tree: the viewer alone, without the workspace and its sign-in.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { PreviewPage } from "@/export/preview/preview_page";
import { LocaleProvider } from "@/i18n/locale_provider";

export function renderPreviewPage(id: string): void {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <LocaleProvider>
        <PreviewPage id={id} />
      </LocaleProvider>
    </StrictMode>,
  );
}
