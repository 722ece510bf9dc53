// What the update tests install over: a copy of the host in a folder of its own, which an update
// may replace, and the newer build the stand-in offers it, a program that only writes down which
// version it is and what it was started with.
import { copyFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { StandIn } from "../service/index";
import { makeReleaseSigner } from "../support/minisign";
import { hostExecutable } from "./driver";

export function offeredBuild(folderPrefix: string) {
  const folder = mkdtempSync(join(tmpdir(), folderPrefix));
  const installed = join(folder, "quorvel");
  const started = join(folder, "started.txt");
  const newBuild = Buffer.from(`#!/bin/sh\nprintf '0.2.0 %s\\n' "$*" > '${started}'\n`);
  return {
    /** The host's copy, once install() has put it there. */
    installed,
    /** Written by the newer build when it starts: "0.2.0 " and its arguments. */
    started,
    newBuild,
    /** The key the host is told to trust, and one it is not. */
    publisher: makeReleaseSigner(),
    stranger: makeReleaseSigner(),
    install: () => copyFileSync(hostExecutable, installed),
    /** Has the stand-in offer the newer build as 0.2.0, with this signature. */
    offer(standIn: StandIn, signature: string) {
      standIn.rest.state.release = {
        version: "0.2.0",
        notes: "Faster start.\n\nAnd more.",
        pubDate: "2026-12-20T10:00:00Z",
        platform: process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64",
        file: newBuild.toString("base64"),
        signature,
      };
    },
  };
}
