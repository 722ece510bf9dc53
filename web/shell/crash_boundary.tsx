// The crash screen. Its texts are fixed English on purpose: it must still draw when the
// message catalogs are what failed.
import { Component, type ErrorInfo, type ReactNode } from "react";

interface CrashBoundaryState {
  error: Error | null;
}

export class CrashBoundary extends Component<{ children: ReactNode }, CrashBoundaryState> {
  state: CrashBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): CrashBoundaryState {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("Quorvel crashed while rendering", error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div role="alert" className="mx-auto flex w-full max-w-lg flex-col gap-3 px-6 py-16">
        <p className="text-[11px] tracking-widest text-muted-foreground uppercase">Quorvel</p>
        <h1 className="font-heading text-[17px] font-semibold">Something in the app stopped drawing.</h1>
        <p className="text-sm text-muted-foreground">
          Your writing is safe — this is the interface, not your work. The error below is the whole of what happened, and it is worth
          sending on.
        </p>
        <pre className="overflow-x-auto rounded-md bg-foreground/[.04] p-3 text-xs">{error.message}</pre>
        <div className="flex gap-4">
          <button
            type="button"
            className="text-sm font-medium text-teal-600 hover:underline dark:text-teal-400"
            onClick={() => this.setState({ error: null })}
          >
            Try again
          </button>
          <button
            type="button"
            className="text-sm font-medium text-muted-foreground hover:underline"
            onClick={() => window.location.reload()}
          >
            Reload
          </button>
        </div>
      </div>
    );
  }
}
