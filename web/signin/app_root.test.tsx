// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/api/client";
import type { WorkspaceSnapshot } from "@/api/model";
import { splashLeavingMs, splashMinimumMs } from "@/shell/splash";
import { LocaleProvider } from "@/i18n/locale_provider";
import { project } from "../../tests/support/projects";

const session = vi.hoisted(() => ({
  ServiceUnreachable: class ServiceUnreachable extends Error {},
  sessionEnded: "Your session has ended. Sign in again.",
  refreshAccessToken: vi.fn(async () => "token"),
  restore: vi.fn<() => Promise<boolean>>(),
  signIn: vi.fn<() => Promise<void>>(),
  signOut: vi.fn(async () => {}),
  readAccessToken: vi.fn(async () => "token"),
  getUserProfile: vi.fn(async () => null),
}));
const routes = vi.hoisted(() => ({ fetchWorkspace: vi.fn<() => Promise<WorkspaceSnapshot>>() }));
vi.mock("./session", () => session);
// The workspace has tests of its own; here it only shows which projects it was given.
vi.mock("@/workspace/workspace", () => ({
  Workspace: ({ initialProjects }: { initialProjects: { name: string }[] }) => initialProjects.map((p) => p.name).join(", "),
}));
vi.mock("@/api/routes", () => routes);
vi.mock("./config", () => ({
  signInClientId: "qvtestclient0001",
  signInPublishableKey: "pk_live_cXVvcnZlbC5zdGFuZGluLmwk",
  accountPagesOrigin: "https://accounts.example.org",
}));

const { AppRoot } = await import("./app_root");
const { AccountMenu } = await import("./account_menu");
const { readApiToken } = await import("@/api/client");

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const snapshot = (names: string[]): WorkspaceSnapshot => ({
  projects: names.map((name, i) => project(`p${i}`, [], { name })),
  userSettings: null,
  announcements: [],
  ownerId: "u1",
});

let root: Root;
let host: HTMLDivElement;
const splash = () => document.querySelector('[aria-label="Opening Quorvel"]');
const text = () => host.textContent ?? "";
const settle = () => act(async () => {});
const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const button = (label: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === label)!;

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe("the app root", () => {
  it("with a stored session goes checking, splash, workspace, and keeps the splash its minimum time", async () => {
    session.restore.mockResolvedValue(true);
    routes.fetchWorkspace.mockResolvedValue(snapshot(["Novel", "Essays"]));
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AppRoot />
        </LocaleProvider>,
      ),
    );
    expect(splash()).not.toBeNull();
    await settle();
    expect(text()).toContain("Novel");
    expect(text()).not.toContain("Enter your writing room.");
    await wait(splashMinimumMs - 1);
    expect(splash()?.className).not.toContain("is-leaving");
    await wait(1);
    expect(splash()?.className).toContain("is-leaving");
    await wait(splashLeavingMs);
    expect(splash()).toBeNull();
  });

  it("the loader installs the token getter before its first request", async () => {
    session.restore.mockResolvedValue(true);
    let tokenAtRequest: string | null = null;
    routes.fetchWorkspace.mockImplementation(async () => {
      tokenAtRequest = await readApiToken();
      return snapshot([]);
    });
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AppRoot />
        </LocaleProvider>,
      ),
    );
    await settle();
    expect(tokenAtRequest).toBe("token");
  });

  it.each([
    ["answers false", () => session.restore.mockResolvedValue(false)],
    ["cannot read the keychain", () => session.restore.mockRejectedValue("could not read the keychain: locked")],
  ])("shows the sign-in screen without a splash when restore %s", async (_name, arrange) => {
    arrange();
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AppRoot />
        </LocaleProvider>,
      ),
    );
    await settle();
    expect(text()).toContain("Enter your writing room.");
    expect(splash()).toBeNull();
  });

  it("with the service out of reach at start shows why, keeps the session and tries again by itself", async () => {
    session.restore.mockRejectedValueOnce(new session.ServiceUnreachable("The service could not be reached: connection refused"));
    session.restore.mockResolvedValue(true);
    routes.fetchWorkspace.mockResolvedValue(snapshot(["Novel"]));
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AppRoot />
        </LocaleProvider>,
      ),
    );
    await settle();
    expect(host.querySelector('[role="alert"]')?.textContent).toBe("The service could not be reached: connection refused");
    expect(button("Try again")).toBeDefined();
    expect(text()).not.toContain("Enter your writing room.");
    expect(session.signOut).not.toHaveBeenCalled();
    await wait(5_000);
    expect(session.restore).toHaveBeenCalledTimes(2);
    expect(text()).toContain("Novel");
  });

  it("plays the splash again after signing in, for at least its minimum time", async () => {
    session.restore.mockResolvedValue(false);
    session.signIn.mockResolvedValue();
    routes.fetchWorkspace.mockResolvedValue(snapshot(["Novel"]));
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AppRoot />
        </LocaleProvider>,
      ),
    );
    await settle();
    await wait(splashMinimumMs * 2);
    await act(async () => button("Sign in").click());
    expect(splash()).not.toBeNull();
    expect(text()).toContain("Novel");
    await wait(splashMinimumMs - 1);
    expect(splash()?.className).not.toContain("is-leaving");
    await wait(1);
    await wait(splashLeavingMs);
    expect(splash()).toBeNull();
  });

  it("shows a failed sign-in under the button and lets the user try again at once", async () => {
    session.restore.mockResolvedValue(false);
    session.signIn.mockRejectedValue(new Error("The browser sign-in timed out."));
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AppRoot />
        </LocaleProvider>,
      ),
    );
    await settle();
    await act(async () => button("Sign in").click());
    expect(text()).toContain("The browser sign-in timed out.");
    expect(button("Sign in").disabled).toBe(false);
  });

  it("shows a refused workspace load with Try again, lets the splash leave, and loads again on request", async () => {
    session.restore.mockResolvedValue(true);
    routes.fetchWorkspace.mockRejectedValueOnce(new ApiError(401, "No session"));
    routes.fetchWorkspace.mockResolvedValueOnce(snapshot(["Back again"]));
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AppRoot />
        </LocaleProvider>,
      ),
    );
    await settle();
    expect(text()).toContain("401 — No session");
    await wait(splashMinimumMs);
    await wait(splashLeavingMs);
    expect(splash()).toBeNull();
    await act(async () => button("Try again").click());
    expect(text()).toContain("Back again");
    expect(routes.fetchWorkspace).toHaveBeenCalledTimes(2);
  });
});

describe("the account menu", () => {
  it("opens upward into the body, lists extra actions before Sign out, and signs out then reloads", async () => {
    const reload = vi.fn();
    vi.stubGlobal("location", { ...window.location, reload });
    session.getUserProfile.mockResolvedValue({ name: "Ada King Lovelace", email: "ada@example.org", picture: null } as never);
    const extra = vi.fn();
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AccountMenu>
            <AccountMenu.MenuItems>
              <div>
                <AccountMenu.Action label="Extra" onClick={extra} />
              </div>
            </AccountMenu.MenuItems>
          </AccountMenu>
        </LocaleProvider>,
      ),
    );
    await settle();
    expect(text()).toBe("AK");
    await act(async () => host.querySelector("button")!.click());
    const menu = document.body.querySelector('[role="menu"]')!;
    expect(host.contains(menu)).toBe(false);
    expect([...menu.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent)).toEqual([
      "Manage account",
      "Extra",
      "Sign out",
    ]);
    await act(async () => document.body.click());
    expect(document.body.querySelector('[role="menu"]')).toBeNull();
    await act(async () => host.querySelector("button")!.click());
    const signOutItem = [...document.body.querySelectorAll('[role="menuitem"]')].at(-1) as HTMLButtonElement;
    await act(async () => signOutItem.click());
    expect(session.signOut).toHaveBeenCalled();
    expect(reload).toHaveBeenCalled();
    vi.unstubAllGlobals();
  });

  it("falls back to the initials when the picture fails to load", async () => {
    session.getUserProfile.mockResolvedValue({ name: "Zoe", email: "", picture: "https://pictures.example.org/z.png" } as never);
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AccountMenu />
        </LocaleProvider>,
      ),
    );
    await settle();
    const image = host.querySelector("img")!;
    act(() => image.dispatchEvent(new Event("error")));
    expect(host.querySelector("img")).toBeNull();
    expect(text()).toBe("Z");
  });

  it("without a readable profile shows ? and Signed in", async () => {
    session.getUserProfile.mockRejectedValue(new Error("offline"));
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <AccountMenu />
        </LocaleProvider>,
      ),
    );
    await settle();
    expect(text()).toBe("?");
    await act(async () => host.querySelector("button")!.click());
    expect(document.body.querySelector('[role="menu"]')!.textContent).toContain("Signed in");
    await act(async () => document.body.click());
  });
});
