// The animated splash shown while the app starts and the workspace loads. Its texts are fixed
// English: it shows before anything else of the app has loaded.
import { useEffect, useState } from "react";
import { cn } from "./ui/cn";

/** The least time the splash stays on screen, from its owner's mount. */
export const splashMinimumMs = 3450;
/** The leaving animation's length; the owner removes the splash once it is over. */
export const splashLeavingMs = 240;

/** The product mark's body: a disc of radius 55 that runs on at the lower left into a comma's tail. */
export const productMarkBodyPath = "M85.5 172.3A55 55 0 1 1 110.7 191.5C106 216 98 238 87 256C80 232 79 200 85.5 172.3Z";
// The pen's way along the tail, drawn in before the body fills.
const tailPath = "M150 96C176 120 172 168 136 186C112 198 100 222 87 256";
const bodyPath = productMarkBodyPath;

export function SplashScreen({ leaving = false }: { leaving?: boolean }) {
  return (
    <div
      role="status"
      aria-label="Opening Quorvel"
      className={cn("quorvel-splash fixed inset-0 z-60 flex items-center justify-center bg-background", leaving && "is-leaving")}
    >
      <div className="quorvel-splash-lockup flex flex-col items-center">
        <svg className="quorvel-splash-mark" viewBox="0 0 260 260" width="100" fill="none" aria-hidden>
          <defs>
            <filter id="quorvel-splash-blur" x="-20%" y="-20%" width="140%" height="140%">
              <feGaussianBlur stdDeviation="3.2" />
            </filter>
          </defs>
          <path className="quorvel-splash-wash" d={bodyPath} fill="currentColor" />
          <path className="quorvel-splash-ink" d={bodyPath} fill="currentColor" />
          {(
            [
              ["quorvel-splash-ghost", 5.4],
              ["quorvel-splash-trace", 7.2],
              ["quorvel-splash-head", 11],
            ] as const
          ).map(([name, width]) => (
            <path
              key={name}
              className={name}
              d={tailPath}
              pathLength={1}
              stroke="currentColor"
              strokeWidth={width}
              strokeLinecap="round"
              strokeLinejoin="round"
              filter={name === "quorvel-splash-ghost" ? "url(#quorvel-splash-blur)" : undefined}
            />
          ))}
          <circle className="quorvel-splash-dot quorvel-splash-dot-left" cx="53" cy="57" r="29" fill="currentColor" />
          <circle className="quorvel-splash-dot quorvel-splash-dot-center" cx="129.5" cy="31.5" r="31.5" fill="currentColor" />
          <circle className="quorvel-splash-dot quorvel-splash-dot-right" cx="207" cy="57" r="29" fill="currentColor" />
        </svg>
        <p className="quorvel-splash-name">Quorvel</p>
        <p className="quorvel-splash-claim">Write quietly</p>
      </div>
    </div>
  );
}

export interface SplashGate {
  /** Pass to `SplashScreen`'s leaving. */
  leaving: boolean;
  /** Stop rendering the splash. */
  gone: boolean;
}

/**
 * Keeps a splash up for at least `splashMinimumMs` from mount (or from the last change of
 * `run`, which plays it again), then, once `ready`, lets it leave and reports it gone
 * `splashLeavingMs` later.
 */
export function useSplashGate(ready: boolean, run: unknown = 0): SplashGate {
  const [minimumElapsed, setMinimumElapsed] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [gone, setGone] = useState(false);

  useEffect(() => {
    setMinimumElapsed(false);
    setLeaving(false);
    setGone(false);
    const timer = window.setTimeout(() => setMinimumElapsed(true), splashMinimumMs);
    return () => window.clearTimeout(timer);
  }, [run]);

  useEffect(() => {
    if (!leaving && ready && minimumElapsed) setLeaving(true);
  }, [ready, minimumElapsed, leaving]);

  useEffect(() => {
    if (!leaving) return;
    const timer = window.setTimeout(() => setGone(true), splashLeavingMs);
    return () => window.clearTimeout(timer);
  }, [leaving]);

  return { leaving, gone };
}
