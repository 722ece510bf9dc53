// The real host's self-update against the stand-in's release: a copy of the host in a folder of
// its own checks, downloads, verifies and installs the signed newer build in its own place, and
// starts it; a build signed with another key is refused and the running one goes on.
import { existsSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { startStandIn, type StandIn } from "../service/index";
import { Host, hostExecutable, userFolders, type Page } from "./driver";
import { offeredBuild } from "./offered_build";

const currentVersion: string = JSON.parse(readFileSync(new URL("../../package.json", import.meta.url), "utf8")).version;
const build = offeredBuild("quorvel-installed-");
const { installed, started, newBuild, publisher, stranger } = build;

let probe: Server;
let standIn: StandIn;
let host: Host;
let page: Page;

const invoke = (command: string, args: unknown = {}) =>
  page.evaluate<{ settled: string; value: unknown }>(`window.__QUORVEL_HOST__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})
    .then((value) => ({ settled: "resolved", value }), (error) => ({ settled: "rejected", value: error }))`);

const release = (signature: string) => build.offer(standIn, signature);

beforeAll(async () => {
  build.install();
  probe = createServer((_, response) => response.end("<!doctype html><title>probe</title>"));
  await new Promise<void>((done) => probe.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${(probe.address() as AddressInfo).port}`;
  standIn = await startStandIn();
  host = await Host.spawn(installed, ["--probe-argument"], {
    ...userFolders(),
    QUORVEL_DEV_URL: `${origin}/`,
    QUORVEL_UPDATER_ENDPOINT: `${standIn.origin}/releases/latest.json`,
    QUORVEL_UPDATER_PUBKEY: publisher.publicKey,
  });
  page = await host.page(origin);
}, 60_000);

afterAll(async () => {
  page?.close();
  await host?.stop();
  await standIn?.close();
  probe?.close();
});

it("refuses a build signed with another key and keeps running the old one", async () => {
  release(stranger.signature(newBuild));
  const check = await invoke("plugin:updater|check");
  expect(check).toMatchObject({ settled: "resolved", value: { version: "0.2.0", currentVersion } });
  const { rid } = check.value as { rid: number };
  expect(await invoke("plugin:updater|download_and_install", { rid })).toEqual({
    settled: "rejected",
    value: "could not install the update: the update is signed with another key",
  });
  expect(readFileSync(installed).equals(readFileSync(hostExecutable))).toBe(true);
  expect(await invoke("plugin:app|version")).toEqual({ settled: "resolved", value: currentVersion });
});

it("installs the signed newer build in its place and restarts into it with the same arguments", async () => {
  release(publisher.signature(newBuild));
  const check = await invoke("plugin:updater|check");
  expect(check).toEqual({
    settled: "resolved",
    value: { rid: expect.any(Number), version: "0.2.0", currentVersion, date: "2026-12-20T10:00:00Z", body: "Faster start.\n\nAnd more." },
  });
  const { rid } = check.value as { rid: number };
  expect(await invoke("plugin:updater|download_and_install", { rid })).toEqual({ settled: "resolved", value: null });
  expect(readFileSync(installed).equals(newBuild)).toBe(true);

  void invoke("plugin:process|restart").catch(() => undefined);
  await vi.waitFor(() => expect(existsSync(started) ? readFileSync(started, "utf8") : "").toBe("0.2.0 --probe-argument\n"), {
    timeout: 20_000,
    interval: 100,
  });
  await vi.waitFor(() => expect(host.process.exitCode).toBe(0), { timeout: 10_000, interval: 100 });
}, 60_000);
