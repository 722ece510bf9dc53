// The offer of a new version of the application: a small box beside the writing area that
// installs the update through the host's updater and starts the new version. A check at start
// waits until no other notice is on the page; a check asked for from the menu answers at once,
// and says so when the check itself failed rather than calling the application up to date.

import { useEffect, useRef, useState } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import { invoke, openExternal } from "./bridge";
import { productSiteOrigin } from "./service_origin";
import { Button } from "./ui/button";

export interface AvailableUpdate {
  version: string;
  /** The release notes. */
  notes: string;
  /** Downloads, verifies and installs the update, then starts the new version. */
  install(): Promise<void>;
}

/** What the host's updater answers for a release newer than this one. */
interface UpdaterAnswer {
  rid?: number;
  version?: unknown;
  body?: unknown;
}

export type UpdateCheck = { kind: "update"; update: AvailableUpdate } | { kind: "none" } | { kind: "failed"; error: unknown };

export const firstUpdateCheckMs = 4_000;
export const messageWaitMs = 6_000;
export const toastAnchorMs = 400;
export const checkUpdatesEvent = "quorvel:check-updates";
/** Notice cards of the workspace and the editor carry this; the offer never covers one. */
const appMessageSelector = "[data-app-message]";

export async function lookForUpdate(): Promise<UpdateCheck> {
  try {
    const answer = await invoke<UpdaterAnswer | null>("plugin:updater|check");
    if (!answer || typeof answer.version !== "string" || answer.version === "") return { kind: "none" };
    const { rid } = answer;
    return {
      kind: "update",
      update: {
        version: answer.version,
        notes: typeof answer.body === "string" ? answer.body : "",
        install: async () => {
          await invoke("plugin:updater|download_and_install", { rid });
          await invoke("plugin:process|restart");
        },
      },
    };
  } catch (error) {
    return { kind: "failed", error };
  }
}

/** Null when there is no update and when the check failed. */
export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  const found = await lookForUpdate();
  return found.kind === "update" ? found.update : null;
}

/** The first line of the notes' first paragraph; empty when the notes open with a blank line. */
export function updateSummary(notes: string): string {
  return (notes.split(/\r?\n/, 1)[0] ?? "").trim();
}

export interface ToastAnchor {
  left: number;
  bottom: number;
}

/** Just inside the writing area's lower left corner, or the window's without one. */
export function useUpdateToastAnchor(): ToastAnchor {
  const [anchor, setAnchor] = useState<ToastAnchor>({ left: 16, bottom: 16 });
  useEffect(() => {
    const measure = () => {
      const area = document.querySelector("[data-writing-area]")?.getBoundingClientRect();
      const next = area
        ? { left: Math.round(area.left) + 16, bottom: Math.round(window.innerHeight - area.bottom) + 16 }
        : { left: 16, bottom: 16 };
      setAnchor((current) => (current.left === next.left && current.bottom === next.bottom ? current : next));
    };
    measure();
    const timer = window.setInterval(measure, toastAnchorMs);
    window.addEventListener("resize", measure);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("resize", measure);
    };
  }, []);
  return anchor;
}

type Notice = "up-to-date" | "check-failed";

export function UpdateNotifier() {
  const { t } = useLingui();
  const anchor = useUpdateToastAnchor();
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [installing, setInstalling] = useState(false);
  const [installFailed, setInstallFailed] = useState(false);
  const menuCheck = useRef<() => void>(() => {});
  const installingRef = useRef(false);
  useEffect(() => {
    installingRef.current = installing;
  }, [installing]);

  useEffect(() => {
    let alive = true;
    // Only the newest menu check may answer; an older one arriving late is dropped.
    let menuGeneration = 0;
    let wait: number | undefined;
    const show = (found: AvailableUpdate) => {
      setNotice(null);
      setInstallFailed(false);
      setUpdate(found);
    };
    const showWhenNoMessage = (found: AvailableUpdate) => {
      if (!alive) return;
      if (document.querySelector(appMessageSelector)) {
        wait = window.setTimeout(() => showWhenNoMessage(found), messageWaitMs);
        return;
      }
      show(found);
    };
    const first = window.setTimeout(() => {
      void checkForUpdate().then((found) => found && showWhenNoMessage(found));
    }, firstUpdateCheckMs);

    const checkFromMenu = () => {
      const mine = ++menuGeneration;
      window.clearTimeout(wait);
      setNotice(null);
      void lookForUpdate().then((found) => {
        if (!alive || mine !== menuGeneration) return;
        if (found.kind === "update") return show(found.update);
        // The answer replaces an earlier offer, except one being installed.
        if (installingRef.current) return;
        setUpdate(null);
        setNotice(found.kind === "none" ? "up-to-date" : "check-failed");
      });
    };
    menuCheck.current = checkFromMenu;
    window.addEventListener(checkUpdatesEvent, checkFromMenu);
    return () => {
      alive = false;
      window.clearTimeout(first);
      window.clearTimeout(wait);
      window.removeEventListener(checkUpdatesEvent, checkFromMenu);
    };
  }, []);

  const install = async (chosen: AvailableUpdate) => {
    setInstalling(true);
    setInstallFailed(false);
    try {
      await chosen.install();
    } catch {
      setInstalling(false);
      setInstallFailed(true);
    }
  };

  const box = "fixed z-[400] w-max max-w-[22rem] rounded-xl border border-border bg-paper p-3 text-[13px] text-foreground shadow-lg";
  const position = { left: anchor.left, bottom: anchor.bottom };

  if (update) {
    const summary = updateSummary(update.notes);
    return (
      <div role="status" data-testid="update-toast" className={box} style={position}>
        <p className="font-semibold">{t`Quorvel ${update.version} is ready`}</p>
        {summary && <p className="mt-1 text-muted-foreground">{summary}</p>}
        <p className="mt-1 text-muted-foreground">
          {installFailed ? (
            <Trans>The update could not be installed. Quorvel is still running the version you had.</Trans>
          ) : (
            <Trans>Installing takes a moment and restarts Quorvel. Save what you are writing first.</Trans>
          )}
        </p>
        <div className="mt-3 flex items-center gap-2">
          <Button size="sm" disabled={installing} onClick={() => void install(update)}>
            {installing ? t`Installing…` : t`Install and restart`}
          </Button>
          <Button size="sm" variant="ghost" disabled={installing} onClick={() => setUpdate(null)}>
            <Trans>Not now</Trans>
          </Button>
          <Button size="sm" variant="link" className="ml-auto" onClick={() => void openExternal(`${productSiteOrigin}/changelog`)}>
            <Trans>What's new</Trans>
          </Button>
        </div>
      </div>
    );
  }
  if (!notice) return null;
  return (
    <div role="status" data-testid="update-notice" className={box} style={position}>
      <p className="font-semibold">{notice === "up-to-date" ? t`Quorvel is up to date` : t`Could not check for updates.`}</p>
      <div className="mt-3 flex items-center gap-2">
        {notice === "check-failed" && (
          <Button size="sm" onClick={() => menuCheck.current()}>
            <Trans>Try again</Trans>
          </Button>
        )}
        <Button size="sm" variant="ghost" onClick={() => setNotice(null)}>
          <Trans>Close</Trans>
        </Button>
      </div>
    </div>
  );
}
