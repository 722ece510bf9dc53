// Loads the signed-in user's workspace snapshot and hands it on. The splash stays over this
// until the first load has finished, so onReady fires on success and on failure alike.

import { useEffect, useRef, useState } from "react";
import { setApiTokenGetter } from "@/api/client";
import type { WorkspaceSnapshot } from "@/api/model";
import { fetchWorkspace } from "@/api/routes";
import { isDesktopApp, loadNativeLog } from "@/shell/bridge";
import { TextAction } from "@/shell/ui";
import { Workspace } from "@/workspace/workspace";
import { AccountMenuButton } from "./account_menu";
import { workspaceErrorText } from "./account_rules";
import { readAccessToken } from "./session";

export function WorkspaceLoader({ onReady }: { onReady: () => void }) {
  const [snapshot, setSnapshot] = useState<WorkspaceSnapshot | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    // The REST client asks this getter for its bearer token, so it goes in before any request.
    setApiTokenGetter(readAccessToken);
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
  }, [attempt]);

  const readyTold = useRef(false);
  const done = snapshot !== null || error !== null;
  useEffect(() => {
    if (!done || readyTold.current) return;
    readyTold.current = true;
    onReady();
  }, [done, onReady]);

  if (error !== null) {
    return (
      <div className="mx-auto flex w-full max-w-[32rem] flex-col items-start gap-3 px-6 pt-24">
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
        <TextAction
          onClick={() => {
            setError(null);
            setAttempt((n) => n + 1);
          }}
        >
          Try again
        </TextAction>
      </div>
    );
  }
  if (snapshot === null) return null;
  return (
    <Workspace
      initialProjects={snapshot.projects}
      initialUserSettings={snapshot.userSettings}
      initialAnnouncements={snapshot.announcements}
      ownerId={snapshot.ownerId}
      openingAlreadyShown
      accountMenu={<AccountMenuButton />}
    />
  );
}
