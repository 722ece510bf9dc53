// The real app against a certified OpenID Connect provider instead of the stand-in's sign-in
// half: the browser sign-in with its login and consent pages, the refresh token in the
// desktop's keyring, a restart's single rotating refresh, a stolen and reused refresh token,
// and a sign-out that revokes the token at the provider.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startStandIn, type StandIn } from "../service/index";
import { standInClientIds } from "../service/oauth";
import { appService, installRecordingBrowser, keychainToken, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";
import { startProvider, type TestProvider } from "./oidc_provider";
import { pressSignIn, signInButton, sleep, until } from "./page_steps";

// The client id this build of the page signs in with (config/.env).
const clientId = standInClientIds[0];

describe("signing in with a standard OpenID provider", () => {
  let rest: StandIn;
  let provider: TestProvider;
  let host: Host | undefined;
  let page: Page | undefined;
  const folders = userFolders();
  installRecordingBrowser(folders, { followWithCookies: true });
  const logFile = join(folders.XDG_STATE_HOME, appService, "logs", "Quorvel.log");
  const keyring = startKeyring(folders);

  const launch = async () => {
    host = await Host.start({ ...keyring.env, QUORVEL_SERVICE_ORIGIN: provider.origin });
    page = await host.page("http://127.0.0.1:");
  };
  const restart = async () => {
    page?.close();
    await host?.stop();
    await launch();
  };
  const refreshGrants = () => provider.tokenGrants.filter((grant) => grant.startsWith("refresh_token"));
  const signIn = async () => {
    await pressSignIn(page!);
    return until("the keychain item", () => keychainToken(keyring.env));
  };
  const refreshDirectly = (token: string) =>
    fetch(`${provider.origin}/token`, {
      method: "POST",
      headers: { "content-type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams({ grant_type: "refresh_token", refresh_token: token, client_id: clientId }),
    });

  beforeAll(async () => {
    // The hosted service takes the provider's access tokens.
    rest = await startStandIn({ rest: { authorize: (token) => provider.accessTokens.has(token) } });
    provider = await startProvider(clientId, rest.origin);
    await launch();
  });

  afterAll(async () => {
    page?.close();
    await host?.stop();
    await provider?.close();
    await rest?.close();
    keyring.stop();
  });

  it("signs in, restores with one rotating refresh, and a reused token ends the session", async () => {
    const first = await signIn();
    expect(provider.tokenGrants).toEqual(["authorization_code"]);
    await until("the sign-in screen to go", async () => !(await page!.evaluate<boolean>(`Boolean(${signInButton})`)));

    await restart();
    await until("the restore's refresh", () => refreshGrants().length > 0);
    // Its 45 s tokens are reused for half their life, not refreshed on every ask.
    await sleep(1_500);
    expect(refreshGrants()).toEqual(["refresh_token"]);
    const rotated = await until("the rotated token", () => {
      const stored = keychainToken(keyring.env);
      return stored !== first ? stored : null;
    });
    expect(await page!.evaluate<boolean>(`Boolean(${signInButton})`)).toBe(false);

    // Someone replays the retired token: the provider refuses it and ends the whole grant, so
    // the app's next refresh, at the next start, is refused too and the session ends.
    expect((await refreshDirectly(first)).status).toBe(400);
    await restart();
    await until("the sign-in screen", () => page!.evaluate<boolean>(`Boolean(${signInButton})`));
    expect(refreshGrants().at(-1)).toBe("refresh_token refused");
    expect(keychainToken(keyring.env)).toBeNull();
    const log = readFileSync(logFile, "utf8");
    expect(log).toContain("session: restore: refresh failed — Your session has ended. Sign in again.");
    expect(log).not.toContain(rotated);
  });

  it("signs out by revoking the refresh token at the provider", async () => {
    const stored = await signIn();
    const menu = `document.querySelector('button[aria-haspopup="menu"][aria-label="Local Writer"]')`;
    const signOut = `[...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === "Sign out")`;
    // A reload of the page (the one that follows signing in, or signing out itself) ends the
    // inspector's hold on it: the steps are taken again on the page as it is then.
    await until("Sign out clicked", async () => {
      try {
        if (await page!.evaluate<boolean>(`Boolean(${signInButton})`)) return true;
        if (!(await page!.evaluate<boolean>(`Boolean(${menu})`))) return false;
        if (!(await page!.evaluate<boolean>(`Boolean(${signOut})`))) {
          await page!.evaluate(`${menu}.click()`);
          return false;
        }
        await page!.evaluate(`setTimeout(() => ${signOut}.click(), 0)`);
        return true;
      } catch {
        page!.close();
        page = await host!.page("http://127.0.0.1:");
        return false;
      }
    });
    await until("the sign-in screen", async () => {
      try {
        return await page!.evaluate<boolean>(`Boolean(${signInButton})`);
      } catch {
        page!.close();
        page = await host!.page("http://127.0.0.1:");
        return false;
      }
    });
    expect(provider.revocations).toBe(1);
    expect(keychainToken(keyring.env)).toBeNull();
    const refused = await refreshDirectly(stored);
    expect(refused.status).toBe(400);
    expect(((await refused.json()) as { error: string }).error).toBe("invalid_grant");
  });
});
