// The desktop around the real host that a test sets up for its own simulated user: a "system
// browser" and a keyring of its own.
import { execFileSync, execSync, spawn } from "node:child_process";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

/**
 * Installs a desktop handler for http and https in the user's XDG folders; it records the
 * address it was asked to open and follows the authorize redirect with curl, as a browser would.
 * Answers the file the addresses are recorded in.
 */
export function installRecordingBrowser(
  folders: Record<string, string>,
  options: { forgeFirst?: boolean; followWithCookies?: boolean } = {},
): string {
  const record = join(folders.HOME, "opened-urls.txt");
  const script = join(folders.HOME, "browser.sh");
  // With forgeFirst, before the real redirect reaches the sign-in listener, other local
  // clients get there first: forty that connect and say nothing (or half a request), and two
  // forged redirects, one with a wrong state and one with an error and no state.
  const forge = options.forgeFirst
    ? `port=$(printf '%s' "$next" | sed -E 's#^http://127\\.0\\.0\\.1:([0-9]+)/.*#\\1#')
for i in $(seq 40); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port"; [ $((i % 2)) = 0 ] && printf 'GET /callback?code=x' >&3; sleep 20) &
done
curl --noproxy '*' -s -o /dev/null "http://127.0.0.1:$port/callback?code=forged&state=wrong"
curl --noproxy '*' -s -o /dev/null "http://127.0.0.1:$port/callback?error=access_denied"
`
    : "";
  // With followWithCookies, the browser goes through a real provider's login and consent
  // pages (their redirects and cookies) until it is sent to the app's loopback listener.
  const follow = options.followWithCookies
    ? `for i in $(seq 20); do
  case "$next" in ""|http://127.0.0.1:528[0-3]/*) break;; esac
  next=$(curl --noproxy '*' -s $cookies -o /dev/null -w '%{redirect_url}' "$next")
done
`
    : "";
  writeFileSync(
    script,
    `#!/bin/bash
echo "$1" >> '${record}'
cookies='${options.followWithCookies ? `-c ${join(folders.HOME, "cookies.txt")} -b ${join(folders.HOME, "cookies.txt")}` : ""}'
next=$(curl --noproxy '*' -s $cookies -o /dev/null -w '%{redirect_url}' "$1")
${forge}${follow}[ -n "$next" ] && curl --noproxy '*' -s -o /dev/null "$next"
exit 0
`,
  );
  chmodSync(script, 0o755);
  const applications = join(folders.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "quorvel-test-browser.desktop"),
    `[Desktop Entry]
Type=Application
Name=Recording browser
Exec=${script} %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
`,
  );
  writeFileSync(
    join(folders.XDG_CONFIG_HOME, "mimeapps.list"),
    `[Default Applications]
x-scheme-handler/http=quorvel-test-browser.desktop
x-scheme-handler/https=quorvel-test-browser.desktop
`,
  );
  return record;
}

// A session bus and an unlocked keyring of this test's own: other runs of the app in the same
// desktop session read and clear the "production" item too.
export function startKeyring(folders: Record<string, string>): { env: Record<string, string>; stop(): void } {
  // The services the bus starts (the accessibility bus among them) take the test's folders too.
  const [address, pid] = execFileSync("dbus-daemon", ["--session", "--fork", "--print-address=1", "--print-pid=1"], {
    encoding: "utf8",
    env: { ...process.env, ...folders },
  })
    .trim()
    .split("\n");
  const env = { ...folders, DBUS_SESSION_BUS_ADDRESS: address };
  execSync("printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1", {
    env: { ...process.env, ...env },
  });
  return { env, stop: () => process.kill(Number(pid)) };
}

/**
 * A virtual display of the test's own, for key presses that must reach its window: on the
 * shared one, another test's new window can take the keyboard focus between two presses.
 */
export async function startDisplay(): Promise<{ display: string; stop(): void }> {
  // -noreset: an X server starts over each time its last client leaves, and a client that
  // connects meanwhile is turned away, so a host started right after another one quit would
  // fail with "could not open the display".
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const number = await new Promise<string>((done, failed) => {
    let told = "";
    server.stdio[3]!.on("data", (chunk) => {
      told += String(chunk);
      if (told.includes("\n")) done(told.trim());
    });
    server.once("exit", (code) => failed(new Error(`Xvfb ended (${code}) before it told its display`)));
  });
  return { display: `:${number}`, stop: () => server.kill() };
}

/** The application's id: the service of its keychain items and the name of its state folder. */
export const appService = "com.calvenish.quorvel.desktop";

/** The refresh token the app keeps in the keychain, as another program reads it; null when none. */
export function keychainToken(env: Record<string, string>): string | null {
  try {
    return execFileSync("secret-tool", ["lookup", "service", appService, "account", "production"], {
      encoding: "utf8",
      env: { ...process.env, ...env },
    });
  } catch {
    return null; // secret-tool answers 1 when nothing is stored
  }
}

/** The app's environment for the built page served at `pageUrl`, against the stand-in at `serviceOrigin`. */
export function appOnBuiltPage(
  keyring: { env: Record<string, string> },
  display: { display: string },
  serviceOrigin: string,
  pageUrl: string,
): Record<string, string> {
  return { ...keyring.env, DISPLAY: display.display, QUORVEL_SERVICE_ORIGIN: serviceOrigin, QUORVEL_DEV_URL: pageUrl };
}
