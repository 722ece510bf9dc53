// The main window's top component: checking the stored session, then the sign-in screen or the
// workspace, with the splash kept over the page until the workspace is ready to be seen.

import { useCallback, useEffect, useState } from "react";
import { SplashScreen, splashLeavingMs, splashMinimumMs } from "@/shell/splash";
import { workspaceErrorText } from "./account_rules";
import { restore, ServiceUnreachable, sessionEnded } from "./session";
import { SignInScreen } from "./sign_in_screen";
import { LoadError, WorkspaceLoader } from "./workspace_loader";

const unreachableRetryMs = 5_000;

export type SessionState = "checking" | "in" | "out";

export function AppRoot() {
  const [sessionState, setSessionState] = useState<SessionState>("checking");
  const [workspaceReady, setWorkspaceReady] = useState(false);
  const [minimumElapsed, setMinimumElapsed] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [gone, setGone] = useState(false);

  const [unreachable, setUnreachable] = useState<string | null>(null);
  const [restoreAttempt, setRestoreAttempt] = useState(0);
  const [endedNotice, setEndedNotice] = useState<string | null>(null);

  useEffect(() => {
    let mounted = true;
    // A keychain that cannot be read counts as signed out: the user can still sign in. A
    // service that cannot be reached says nothing about the session, which is kept.
    restore().then(
      (signedIn) => {
        if (!mounted) return;
        setUnreachable(null);
        setSessionState(signedIn ? "in" : "out");
      },
      (error: unknown) => {
        if (!mounted) return;
        if (error instanceof ServiceUnreachable) setUnreachable(workspaceErrorText(error));
        else setSessionState("out");
      },
    );
    return () => {
      mounted = false;
    };
  }, [restoreAttempt]);

  // While the service is out of reach, try again by itself: at once when the system reports the
  // network back, else every few seconds.
  useEffect(() => {
    if (unreachable === null) return;
    const again = () => setRestoreAttempt((n) => n + 1);
    const timer = setInterval(again, unreachableRetryMs);
    window.addEventListener("online", again);
    return () => {
      clearInterval(timer);
      window.removeEventListener("online", again);
    };
  }, [unreachable]);

  // The splash plays at start and again after each sign-in, at least splashMinimumMs each time.
  const splashOwed = sessionState !== "out" && unreachable === null;
  useEffect(() => {
    if (!splashOwed) {
      setWorkspaceReady(false);
      setLeaving(false);
      setGone(false);
      return;
    }
    setMinimumElapsed(false);
    const timer = setTimeout(() => setMinimumElapsed(true), splashMinimumMs);
    return () => clearTimeout(timer);
  }, [splashOwed]);

  const readyToLeave = sessionState === "in" && workspaceReady && minimumElapsed;
  useEffect(() => {
    if (!readyToLeave || gone) return;
    setLeaving(true);
    const timer = setTimeout(() => setGone(true), splashLeavingMs);
    return () => clearTimeout(timer);
  }, [readyToLeave, gone]);

  const signedIn = useCallback(() => {
    setEndedNotice(null);
    setSessionState("in");
  }, []);
  const workspaceLoaded = useCallback(() => setWorkspaceReady(true), []);
  const sessionHasEnded = useCallback(() => {
    setEndedNotice(sessionEnded);
    setSessionState("out");
  }, []);

  return (
    <>
      {unreachable !== null && sessionState === "checking" && (
        <LoadError text={unreachable} onTryAgain={() => setRestoreAttempt((n) => n + 1)} />
      )}
      {sessionState === "out" && <SignInScreen onSignedIn={signedIn} notice={endedNotice} />}
      {sessionState === "in" && <WorkspaceLoader onReady={workspaceLoaded} onSessionEnded={sessionHasEnded} />}
      {splashOwed && !gone && <SplashScreen leaving={leaving} />}
    </>
  );
}
