// Desktop-only page behaviour: links leave the app for the system browser, and the web view's
// own context menu shows only in form fields.
import { isHttpUrl, openExternal } from "./bridge";
import { hostedAppOrigin } from "./service_origin";

/**
 * Where a click on an anchor should go, or null when the page handles it itself.
 * A same-origin link to a new tab opens the hosted application in the browser, never the
 * loopback page, whose origin means nothing outside this window.
 */
export function externalTarget(href: string | null, target: string, page: Location | URL): string | null {
  if (!href || href.startsWith("#")) return null;
  let url: URL;
  try {
    url = new URL(href, page.href);
  } catch {
    return null;
  }
  if (!isHttpUrl(url)) return null;
  const crossOrigin = url.origin !== page.origin;
  if (crossOrigin) return url.href;
  if (target !== "_blank") return null;
  return `${hostedAppOrigin}${url.pathname}${url.search}${url.hash}`;
}

export function installLinkRouting(): void {
  document.addEventListener(
    "click",
    (event) => {
      if (event.defaultPrevented || event.button !== 0) return;
      if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
      const start = event.target instanceof Element ? event.target : (event.target as Node | null)?.parentElement;
      const anchor = start?.closest("a[href]") as HTMLAnchorElement | null | undefined;
      if (!anchor) return;
      const destination = externalTarget(anchor.getAttribute("href"), anchor.target, window.location);
      if (!destination) return;
      event.preventDefault();
      void openExternal(destination);
    },
    true,
  );

  const pageOpen = window.open.bind(window);
  window.open = (...args: Parameters<typeof window.open>) => {
    const [first] = args;
    if (typeof first === "string" || first instanceof URL) {
      try {
        const url = new URL(first, window.location.href);
        if (isHttpUrl(url)) {
          void openExternal(url.href);
          return null;
        }
      } catch {
        // Not a URL: the page's own window.open decides.
      }
    }
    return pageOpen(...args);
  };
}

export function installContextMenuSuppression(): void {
  window.addEventListener("contextmenu", (event) => {
    const target = event.target;
    if (target instanceof Element && target.closest("input, textarea")) return;
    event.preventDefault();
  });
}
