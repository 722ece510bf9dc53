// The update offer in the real app, signed in against the stand-in: the menu's Check for
// Updates (its script dispatches the page event) says when the check failed, offers the signed
// newer build, refuses one signed with another key while the old build keeps running, and
// Install and restart puts the new build in place and starts it.
import { existsSync, readFileSync } from "node:fs";
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { startStandIn, type StandIn } from "../service/index";
import { installRecordingBrowser, startKeyring } from "./desktop_user";
import { Host, hostExecutable, userFolders, type Page } from "./driver";
import { offeredBuild } from "./offered_build";
import { byText, patient, signIn } from "./page_steps";

const build = offeredBuild("quorvel-offered-");
const { installed, started, newBuild, publisher, stranger } = build;

const folders = userFolders();
installRecordingBrowser(folders);
const keyring = startKeyring(folders);
let standIn: StandIn;
let host: Host;
let page: Page;

const offerText = () =>
  page.evaluate<string>(`document.querySelector("[data-testid=update-toast], [data-testid=update-notice]")?.innerText ?? ""`);
const checkFromMenu = () => page.evaluate(`window.dispatchEvent(new CustomEvent("quorvel:check-updates"))`);

const release = (signature: string) => build.offer(standIn, signature);

beforeAll(async () => {
  build.install();
  standIn = await startStandIn();
  standIn.rest.seed({ projects: [{ name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea." }] }] });
  host = await Host.spawn(installed, [], {
    ...keyring.env,
    QUORVEL_SERVICE_ORIGIN: standIn.origin,
    QUORVEL_UPDATER_ENDPOINT: `${standIn.origin}/releases/latest.json`,
    QUORVEL_UPDATER_PUBKEY: publisher.publicKey,
  });
  page = await host.page("http://127.0.0.1:");
  await signIn(page, "[data-testid=workspace-grid]");
}, 90_000);

afterAll(async () => {
  page?.close();
  await host?.stop();
  await standIn?.close();
  keyring.stop();
});

it("says a failed check failed, then offers the signed build on Try again", async () => {
  await checkFromMenu();
  await vi.waitFor(async () => expect(await offerText()).toContain("Could not check for updates."), patient);
  release(publisher.signature(newBuild));
  await page.evaluate(`${byText("button", "Try again")}.click()`);
  await vi.waitFor(async () => expect(await offerText()).toContain("Quorvel 0.2.0 is ready"), patient);
  expect(await offerText()).toContain("Faster start.");
});

it("refuses a build signed with another key, and the old build keeps running", async () => {
  release(stranger.signature(newBuild));
  await checkFromMenu();
  await vi.waitFor(async () => expect(await offerText()).toContain("Quorvel 0.2.0 is ready"), patient);
  await page.evaluate(`${byText("button", "Install and restart")}.click()`);
  await vi.waitFor(
    async () => expect(await offerText()).toContain("The update could not be installed. Quorvel is still running the version you had."),
    patient,
  );
  expect(readFileSync(installed).equals(readFileSync(hostExecutable))).toBe(true);
  expect(host.process.exitCode).toBe(null);
});

it("installs the signed build in its place and starts it", async () => {
  release(publisher.signature(newBuild));
  await checkFromMenu();
  await vi.waitFor(async () => expect(await offerText()).toContain("Installing takes a moment"), patient);
  // Not awaited: the restart ends the program, and the page with it, before the click answers.
  void page.evaluate(`${byText("button", "Install and restart")}.click()`).catch(() => undefined);
  await vi.waitFor(() => expect(existsSync(started) ? readFileSync(started, "utf8") : "").toBe("0.2.0 \n"), patient);
  expect(readFileSync(installed).equals(newBuild)).toBe(true);
  await vi.waitFor(() => expect(host.process.exitCode).toBe(0), patient);
}, 90_000);
