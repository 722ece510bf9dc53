// The signed-out screen: one button that signs in through the system browser, and the few
// lines that say what happens there.

import { useRef, useState, type ReactNode } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import { ProductLogo } from "@/shell/product_logo";
import { signInErrorText } from "./account_rules";
import { signInClientId } from "./config";
import { signIn } from "./session";
import { productSiteOrigin } from "@/shell/service_origin";

export function SignInFrame({ children }: { children: ReactNode }) {
  return (
    <div className="flex min-h-full flex-1 items-center justify-center bg-background p-4">
      <div className="flex w-full max-w-[560px] flex-col overflow-hidden rounded-xl border shadow-sm sm:min-h-[380px] sm:flex-row">
        <div className="flex shrink-0 items-center gap-2 bg-[#f2efe9] px-5 py-3 sm:w-[180px] sm:flex-col sm:items-start sm:justify-between sm:py-5 dark:bg-[#211f1c]">
          <ProductLogo decorative className="size-7" />
          <div>
            <p className="text-[13px] font-bold">Quorvel</p>
            <p className="hidden text-[11.5px] text-[#a49c8f] sm:block">
              <Trans>Write quietly.</Trans>
            </p>
          </div>
        </div>
        <div className="flex flex-1 flex-col justify-center bg-[#fbfaf8] px-6 py-6 sm:px-8 dark:bg-[#1c1a18]">{children}</div>
      </div>
    </div>
  );
}

/** `notice` opens as the last error: why the session ended, when it did. */
export function SignInScreen({ onSignedIn, notice = null }: { onSignedIn: () => void; notice?: string | null }) {
  const { t } = useLingui();
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState<string | null>(notice);
  // A sign-in the service refused on its own page never comes back, and the listener waits
  // minutes for it; clicking again starts afresh, and only the latest attempt speaks.
  const attempt = useRef(0);

  const start = async () => {
    const mine = ++attempt.current;
    setWaiting(true);
    setError(null);
    try {
      await signIn();
      if (attempt.current === mine) onSignedIn();
    } catch (failure) {
      if (attempt.current === mine) setError(signInErrorText(failure));
    } finally {
      if (attempt.current === mine) setWaiting(false);
    }
  };

  const quiet = "text-[11px] text-muted-foreground/80";
  return (
    <SignInFrame>
      <div className="flex flex-col gap-3">
        <h1 className="text-[19px] font-bold leading-tight">
          <Trans>Enter your writing room.</Trans>
        </h1>
        <p className="max-w-[270px] text-[12.5px] text-muted-foreground">
          <Trans>Sign in to keep your projects separate and your workspace where you left it.</Trans>
        </p>
        <button
          type="button"
          disabled={!signInClientId}
          onClick={() => void start()}
          className="h-[34px] self-start rounded-md bg-teal-600 px-4 text-[12.5px] font-semibold text-white transition-colors hover:bg-teal-700 disabled:opacity-60"
        >
          {waiting ? t`Waiting…` : t`Sign in`}
        </button>
        {waiting && (
          <p role="status" className="text-[11px] text-muted-foreground">
            <Trans>Finish signing in in your browser. If it shows an error instead, click the button to start again.</Trans>
          </p>
        )}
        <p className={quiet}>
          <Trans>New to Quorvel? Sign in opens the browser, where you can create an account too.</Trans>
        </p>
        <p className={quiet}>
          <Trans>
            This opens your browser at quorvel.com. Your password, your passkey and your password manager stay there — this window never
            sees them.
          </Trans>
        </p>
        {!signInClientId && <p className="text-[11px] text-destructive">This build has no OAuth client id, so it cannot sign in.</p>}
        {error && (
          <p role="alert" className="text-[11px] text-destructive">
            {error}
          </p>
        )}
        <div className={`${quiet} flex flex-col gap-0.5`}>
          <p>
            <Trans>Your projects are scoped to your account.</Trans>
          </p>
          <p>
            <Trans>AI providers still use your own keys.</Trans>
          </p>
        </div>
        <p className={`${quiet} flex gap-1.5`}>
          <a href={`${productSiteOrigin}/terms`} className="hover:underline">
            <Trans>Terms</Trans>
          </a>
          <span aria-hidden>·</span>
          <a href={`${productSiteOrigin}/privacy`} className="hover:underline">
            <Trans>Privacy</Trans>
          </a>
        </p>
      </div>
    </SignInFrame>
  );
}
