// The main window's top component: checking the stored session, then the sign-in screen or the
// workspace, with the splash kept over the page until the workspace is ready to be seen.

import { useCallback, useEffect, useState } from "react";
import { SplashScreen, splashLeavingMs, splashMinimumMs } from "@/shell/splash";
import { restore } from "./session";
import { SignInScreen } from "./sign_in_screen";
import { WorkspaceLoader } from "./workspace_loader";

export type SessionState = "checking" | "in" | "out";

export function AppRoot() {
  const [sessionState, setSessionState] = useState<SessionState>("checking");
  const [workspaceReady, setWorkspaceReady] = useState(false);
  const [minimumElapsed, setMinimumElapsed] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [gone, setGone] = useState(false);

  useEffect(() => {
    let mounted = true;
    // A keychain that cannot be read counts as signed out: the user can still sign in.
    restore().then(
      (signedIn) => mounted && setSessionState(signedIn ? "in" : "out"),
      () => mounted && setSessionState("out"),
    );
    return () => {
      mounted = false;
    };
  }, []);

  // The splash plays at start and again after each sign-in, at least splashMinimumMs each time.
  const splashOwed = sessionState !== "out";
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

  const signedIn = useCallback(() => setSessionState("in"), []);
  const workspaceLoaded = useCallback(() => setWorkspaceReady(true), []);

  return (
    <>
      {sessionState === "out" && <SignInScreen onSignedIn={signedIn} />}
      {sessionState === "in" && <WorkspaceLoader onReady={workspaceLoaded} />}
      {splashOwed && !gone && <SplashScreen leaving={leaving} />}
    </>
  );
}
