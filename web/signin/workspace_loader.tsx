// Loads the signed-in user's workspace snapshot and hands it on. The splash stays over this
// until the first load has finished, so onReady fires on success and on failure alike.

import { useEffect, useRef, useState } from "react";
import { setApiTokenGetter, setTokenRenewal } from "@/api/client";
import type { WorkspaceSnapshot } from "@/api/model";
import { fetchWorkspace } from "@/api/routes";
import { isDesktopApp, loadNativeLog } from "@/shell/bridge";
import { UpdateNotifier } from "@/shell/update_notifier";
import { TextAction } from "@/shell/ui";
import { Workspace } from "@/workspace/workspace";
import { AccountMenuButton } from "./account_menu";
import { workspaceErrorText } from "./account_rules";
import { getUserProfile, readAccessToken, refreshAccessToken, sessionEnded, signOut } from "./session";

/** A load that failed: its text and Try again. */
export function LoadError({ text, onTryAgain }: { text: string; onTryAgain: () => void }) {
  return (
    <div className="mx-auto flex w-full max-w-[32rem] flex-col items-start gap-3 px-6 pt-24">
      <p role="alert" className="text-sm text-destructive">
        {text}
      </p>
      <TextAction onClick={onTryAgain}>Try again</TextAction>
    </div>
  );
}

export function WorkspaceLoader({ onReady, onSessionEnded }: { onReady: () => void; onSessionEnded: () => void }) {
  const [snapshot, setSnapshot] = useState<WorkspaceSnapshot | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [userName, setUserName] = useState("");

  useEffect(() => {
    let current = true;
    getUserProfile().then(
      (profile) => current && setUserName(profile?.name ?? ""),
      () => {},
    );
    return () => {
      current = false;
    };
  }, []);

  useEffect(() => {
    // The REST client asks this getter for its bearer token, so it goes in before any request.
    // A refused refresh, or a renewed token refused again, ends the session here and now: the
    // keychain item is gone, and the sign-in screen says so.
    const endedBy = (error: unknown) => {
      if (error instanceof Error && error.message === sessionEnded) onSessionEnded();
      throw error;
    };
    setApiTokenGetter(() => readAccessToken().catch(endedBy));
    setTokenRenewal({
      renew: () => refreshAccessToken().catch(endedBy),
      end: async () => {
        await signOut().catch(() => undefined);
        onSessionEnded();
      },
    });
    let current = true;
    const started = performance.now();
    fetchWorkspace().then(
      (loaded) => {
        if (!current) return;
        setSnapshot(loaded);
        if (isDesktopApp) {
          const ms = Math.round(performance.now() - started);
          void loadNativeLog().then((log) => log.info(`workspace: loaded in ${ms}ms`));
        }
      },
      (failure: unknown) => {
        if (current) setError(workspaceErrorText(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [attempt, onSessionEnded]);

  const readyTold = useRef(false);
  const done = snapshot !== null || error !== null;
  useEffect(() => {
    if (!done || readyTold.current) return;
    readyTold.current = true;
    onReady();
  }, [done, onReady]);

  if (error !== null) {
    return (
      <LoadError
        text={error}
        onTryAgain={() => {
          setError(null);
          setAttempt((n) => n + 1);
        }}
      />
    );
  }
  if (snapshot === null) return null;
  return (
    <>
      <Workspace
        initialProjects={snapshot.projects}
        initialUserSettings={snapshot.userSettings}
        initialAnnouncements={snapshot.announcements}
        ownerId={snapshot.ownerId}
        openingAlreadyShown
        accountMenu={<AccountMenuButton />}
        userName={userName}
      />
      {/* The updater is the host's: a page in a plain browser has nothing to update. */}
      {isDesktopApp && <UpdateNotifier />}
    </>
  );
}
