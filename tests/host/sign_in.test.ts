// The real app signs in against the stand-in service. The "system browser" is a desktop
// handler for http and https installed in this test's own XDG folders; it records the address
// it was asked to open and follows the authorize redirect with curl, as a browser would.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startStandIn, type StandIn } from "../service/index";
import { appService, installRecordingBrowser, keychainToken, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";
import { pressSignIn, signInButton, sleep, until } from "./page_steps";

describe("signing in through the system browser", () => {
  let standIn: StandIn;
  let host: Host | undefined;
  let page: Page | undefined;
  const folders = userFolders();
  const record = installRecordingBrowser(folders, { forgeFirst: true });
  const logFile = join(folders.XDG_STATE_HOME, appService, "logs", "Quorvel.log");
  const keyring = startKeyring(folders);

  const launch = async () => {
    host = await Host.start({ ...keyring.env, QUORVEL_SERVICE_ORIGIN: standIn.origin });
    page = await host.page("http://127.0.0.1:");
  };
  const quit = async () => {
    page?.close();
    await host?.stop();
  };

  beforeAll(async () => {
    standIn = await startStandIn();
    await launch();
  });

  afterAll(async () => {
    await quit();
    await standIn?.close();
    keyring.stop();
  });

  it("carries the page's requests through the host's HTTP client, within its scope", async () => {
    const answer = await page!.evaluate<{ head: { status: number }; body: string; refused: string; down: string }>(`(async () => {
      const host = window.__QUORVEL_HOST__;
      const rid = await host.invoke("plugin:http|fetch", { method: "GET", url: ${JSON.stringify(`${standIn.origin}/.well-known/oauth-authorization-server`)}, headers: [], body: null });
      const head = await host.invoke("plugin:http|fetch_send", { rid });
      let body = "";
      for (;;) {
        const bytes = new Uint8Array(await host.invoke("plugin:http|fetch_read_body", { rid }));
        body += new TextDecoder().decode(bytes.subarray(0, bytes.length - 1));
        if (bytes[bytes.length - 1] === 1) break;
      }
      const refused = await host.invoke("plugin:http|fetch", { method: "GET", url: "http://example.org/", headers: [], body: null }).catch((e) => e);
      const closed = await host.invoke("plugin:http|fetch", { method: "GET", url: "http://127.0.0.1:9/", headers: [], body: null });
      const down = await host.invoke("plugin:http|fetch_send", { rid: closed }).catch((e) => e);
      return { head, body, refused, down };
    })()`);
    expect(answer.head.status).toBe(200);
    expect(JSON.parse(answer.body).token_endpoint).toBe(`${standIn.origin}/oauth/token`);
    expect(answer.refused).toBe("http://example.org/ is outside the addresses this application may reach");
    expect(answer.down).toMatch(/^network error: /);
  });

  it("signs in past forged redirects and silent local clients, keeps the refresh token in the keychain and restores it after a restart", async () => {
    await pressSignIn(page!);

    // The forged redirects and the silent clients reached the listener first; the real one
    // still ends the sign-in, well before the silent ones would have let go one by one.
    const stored = await until("the keychain item", () => keychainToken(keyring.env), 15_000);
    expect(readFileSync(record, "utf8")).toContain(`${standIn.origin}/oauth/authorize?response_type=code&client_id=`);
    expect(standIn.oauth.grants("authorization_code")).toHaveLength(1);
    expect(standIn.oauth.liveRefreshTokens()).toEqual([stored]);
    // Signed in: the sign-in screen is gone.
    await until("the sign-in screen to go", async () => !(await page!.evaluate<boolean>(`Boolean(${signInButton})`)));

    await quit();
    await launch();
    await until("the restore's refresh", () => standIn.oauth.grants("refresh_token").length > 0);
    await sleep(1_500);
    expect(standIn.oauth.grants("refresh_token")).toHaveLength(1);
    expect(await page!.evaluate<boolean>(`Boolean(${signInButton})`)).toBe(false);

    const log = readFileSync(logFile, "utf8");
    expect(log).toContain(`session: signIn: stored ${stored.length} chars in keychain[production]`);
    expect(log).toContain(`session: restore: keychain[production] ${stored.length} chars in`);
    expect(log).not.toContain(stored);
    for (const exchange of standIn.oauth.grants("authorization_code")) {
      expect(log).not.toContain(exchange.form.code);
      expect(log).not.toContain(exchange.form.code_verifier);
    }
    expect(log).not.toMatch(/Bearer /);
    // The stand-in's access tokens all begin with this header.
    expect(log).not.toContain(Buffer.from('{"alg":"none","typ":"JWT"}').toString("base64url"));
    expect(existsSync(record)).toBe(true);
  });
});
