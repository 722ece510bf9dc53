// The real host under a virtual display, driven through WebKit's inspector: its bridge,
// its guard against other origins, and what it keeps across a restart.
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Host, userFolders, type Page } from "./driver";

const probePage = `<!doctype html><html><head><title>probe</title></head><body>
<iframe id="stranger" src="about:blank"></iframe></body></html>`;

function serve(body: string): Promise<Server> {
  const server = createServer((_, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(body);
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

const productVersion: string = JSON.parse(readFileSync(new URL("../../package.json", import.meta.url), "utf8")).version;

const origin = (server: Server) => `http://127.0.0.1:${(server.address() as AddressInfo).port}`;

/** Makes a recording script the user's default web browser, as a desktop would; answers the record's path. */
function installRecordingBrowser(folders: Record<string, string>): string {
  const record = join(folders.HOME, "opened.txt");
  const script = join(folders.HOME, "record-browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`, { mode: 0o755 });
  mkdirSync(join(folders.XDG_DATA_HOME, "applications"), { recursive: true });
  writeFileSync(
    join(folders.XDG_DATA_HOME, "applications", "recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(folders.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n",
  );
  return record;
}

/** Runs invoke in the page and reports how it settled, with the answer's JS type. */
function invoke(page: Page, command: string, args?: unknown): Promise<{ settled: string; type: string; value: unknown }> {
  return page.evaluate(`window.__QUORVEL_HOST__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(
    (value) => ({ settled: "resolved", type: value instanceof ArrayBuffer ? "ArrayBuffer" : typeof value, value }),
    (error) => ({ settled: "rejected", type: typeof error, value: error }))`);
}

describe("the host's command bridge", () => {
  let probe: Server;
  let stranger: Server;
  let host: Host;
  let page: Page;
  const folders = userFolders();
  const opened = installRecordingBrowser(folders);

  beforeAll(async () => {
    probe = await serve(probePage);
    stranger = await serve("<!doctype html><title>stranger</title>");
    host = await Host.start({ ...folders, QUORVEL_DEV_URL: `${origin(probe)}/` });
    page = await host.page(origin(probe));
    await page.evaluate(`new Promise((done) => document.readyState === "complete" ? done() : addEventListener("load", done))`);
  });

  afterAll(async () => {
    page?.close();
    await host?.stop();
    probe?.close();
    stranger?.close();
  });

  it("defines the bridge object with the window's label and the service origin", async () => {
    expect(
      await page.evaluate(`({ label: __QUORVEL_HOST__.label, serviceOrigin: __QUORVEL_HOST__.serviceOrigin,
        invoke: typeof __QUORVEL_HOST__.invoke, listen: typeof __QUORVEL_HOST__.listen })`),
    ).toEqual({ label: "main", serviceOrigin: "http://127.0.0.1:5290", invoke: "function", listen: "function" });
  });

  it("resolves with JSON answers and rejects with the bare error text", async () => {
    const cases: [string, unknown, { settled: string; type: string; value: unknown }][] = [
      ["plugin:log|log", { level: 3, message: "probe says hello" }, { settled: "resolved", type: "object", value: null }],
      ["plugin:app|version", undefined, { settled: "resolved", type: "string", value: productVersion }],
      [
        "read_refresh_token",
        {},
        {
          settled: "rejected",
          type: "string",
          value: "invalid args `instance` for command `read_refresh_token`: missing required key instance",
        },
      ],
      [
        "open_preview_window",
        { name: "a.pdf", bytes: [0, 256] },
        {
          settled: "rejected",
          type: "string",
          value: "invalid args `bytes` for command `open_preview_window`: expected a byte from 0 to 255 at index 1, found 256",
        },
      ],
      ["no_such_command", {}, { settled: "rejected", type: "string", value: "command no_such_command not allowed" }],
      ["BEGIN_SIGN_IN", undefined, { settled: "rejected", type: "string", value: "command BEGIN_SIGN_IN not allowed" }],
      ["plugin:menu|new", {}, { settled: "rejected", type: "string", value: "command plugin:menu|new not allowed" }],
      ["plugin:window|close", {}, { settled: "rejected", type: "string", value: "command plugin:window|close not allowed" }],
      [
        "plugin:opener|open_url",
        { url: "mailto:someone@example.com" },
        {
          settled: "rejected",
          type: "string",
          value: "the opener may open only http and https addresses",
        },
      ],
      [
        "plugin:opener|open_url",
        { url: "file:///etc/hostname" },
        { settled: "rejected", type: "string", value: "the opener may open only http and https addresses" },
      ],
    ];
    for (const [command, args, expected] of cases) expect(await invoke(page, command, args), command).toEqual(expected);
  });

  it("delivers events sent to this window", async () => {
    const received = await page.evaluate(`new Promise((done) => {
      const stop = __QUORVEL_HOST__.listen("probe-event", (payload) => { stop(); done(payload); });
      __QUORVEL_HOST__.invoke("plugin:event|emit_to", { target: "main", event: "probe-event", payload: { n: 1 } });
    })`);
    expect(received).toEqual({ n: 1 });
  });

  it("refuses messages without this run's secret and malformed ones", async () => {
    const guessed = await page.evaluate(`window.webkit.messageHandlers.quorvel
      .postMessage(JSON.stringify({ s: "guessed", c: "plugin:log|log", a: { level: 3, message: "x" } }))
      .then((answer) => JSON.parse(answer))`);
    expect(guessed).toEqual({ err: "command plugin:log|log not allowed from this window or origin" });
    for (const message of [`{ c: 1 }`, `"not json"`, `JSON.stringify([1])`]) {
      const answer = await page.evaluate(`window.webkit.messageHandlers.quorvel.postMessage(${message}).then((a) => JSON.parse(a))`);
      expect(answer, message).toEqual({ err: "the host was sent a malformed message" });
    }
  });

  it("keeps the call secret from page script that redefines toJSON, and the calls working", async () => {
    const outcome = await page.evaluate(`(async () => {
      const seen = [];
      Object.defineProperty(Object.prototype, "toJSON", { configurable: true, writable: true,
        value: function () { seen.push(Object.keys(this)); return this; } });
      try {
        const version = await window.__QUORVEL_HOST__.invoke("plugin:app|version", { probe: 1 });
        return { version, seen };
      } finally {
        delete Object.prototype.toJSON;
      }
    })()`);
    expect(outcome).toEqual({ version: productVersion, seen: [["probe"]] });
  });

  it("refuses arguments nested past the limit and lives on", async () => {
    const deep = (depth: number) => `(() => { let value = 0; for (let i = 0; i < ${depth}; i++) value = [value];
      return window.__QUORVEL_HOST__.invoke("plugin:log|log", { level: 3, message: "deep", deep: value })
        .then(() => "resolved", (error) => String(error)); })()`;
    expect(await page.evaluate(deep(400))).toBe(
      "invalid args for command `plugin:log|log`: the arguments are nested deeper than 128 levels",
    );
    expect(await page.evaluate(deep(300_000))).not.toBe("resolved");
    expect(await invoke(page, "plugin:app|version")).toEqual({ settled: "resolved", type: "string", value: productVersion });
  });

  it("stays on its page for a script's navigation to about:blank, data: or blob:, and after a reload", async () => {
    await page.evaluate(`(() => {
      const blob = URL.createObjectURL(new Blob(["<title>stranded</title>"], { type: "text/html" }));
      location.href = "about:blank";
      setTimeout(() => { location.href = blob; }, 150);
      setTimeout(() => { location.href = "data:text/html,<title>stranded</title>"; }, 300);
    })()`);
    await new Promise((done) => setTimeout(done, 1_000));
    expect(await page.evaluate(`({ origin: location.origin, bridge: typeof window.__QUORVEL_HOST__ })`)).toEqual({
      origin: origin(probe),
      bridge: "object",
    });
    // A reload (the menu's Reload is one) brings back the same page with its bridge.
    await page.evaluate(`(() => { setTimeout(() => location.reload(), 300); })()`);
    await new Promise((done) => setTimeout(done, 1_500));
    expect(await page.evaluate(`({ origin: location.origin, bridge: typeof window.__QUORVEL_HOST__ })`)).toEqual({
      origin: origin(probe),
      bridge: "object",
    });
  });

  it("never leaves the admitted origin for a script's navigation, a file, a new window or a frame elsewhere", async () => {
    const elsewhere = `${origin(stranger)}/`;
    await page.evaluate(`(() => {
      const frame = document.getElementById("stranger");
      frame.src = ${JSON.stringify(elsewhere)};
      window.open(${JSON.stringify(elsewhere)});
      location.href = "file:///etc/hostname";
      setTimeout(() => { location.href = ${JSON.stringify(elsewhere)}; }, 200);
    })()`);
    await new Promise((done) => setTimeout(done, 1_500));
    expect(
      await page.evaluate(`({ origin: location.origin, bridge: typeof window.__QUORVEL_HOST__,
        frame: (() => { try { return document.getElementById("stranger").contentWindow.location.href; }
                        catch { return "cross-origin"; } })() })`),
    ).toEqual({ origin: origin(probe), bridge: "object", frame: "about:blank" });
  });

  it("sends clicked links and the opener's addresses to the system browser, and stays", async () => {
    await page.evaluate(`(() => {
      const link = document.createElement("a");
      link.href = "https://example.com/clicked";
      document.body.append(link);
      link.click();
    })()`);
    expect(await invoke(page, "plugin:opener|open_url", { url: "https://example.com/opened" })).toEqual({
      settled: "resolved",
      type: "object",
      value: null,
    });
    const deadline = Date.now() + 10_000;
    const record = () =>
      (existsSync(opened) ? readFileSync(opened, "utf8") : "").split("\n").filter((line) => line.includes("example.com"));
    while (Date.now() < deadline && record().length < 2) await new Promise((done) => setTimeout(done, 100));
    expect(record().sort()).toEqual(["https://example.com/clicked", "https://example.com/opened"]);
    expect(await page.evaluate("location.origin")).toBe(origin(probe));
  });

  it("keeps its folders and files to the user alone", async () => {
    await page.evaluate(`(() => { document.cookie = "modes=1; max-age=60; path=/"; localStorage.setItem("modes", "1"); })()`);
    const id = "com.calvenish.quorvel.desktop";
    const folderModes = [
      join(folders.XDG_DATA_HOME, id),
      join(folders.XDG_CONFIG_HOME, id),
      join(folders.XDG_CACHE_HOME, id),
      join(folders.XDG_STATE_HOME, id),
      join(folders.XDG_STATE_HOME, id, "logs"),
    ].map((folder) => [folder, (statSync(folder).mode & 0o777).toString(8)]);
    expect(folderModes).toEqual(folderModes.map(([folder]) => [folder, "700"]));
    const deadline = Date.now() + 10_000;
    const cookies = join(folders.XDG_DATA_HOME, id, "cookies.sqlite");
    while (!existsSync(cookies) && Date.now() < deadline) await new Promise((done) => setTimeout(done, 100));
    const fileModes = [cookies, join(folders.XDG_STATE_HOME, id, "logs", "Quorvel.log")].map((file) => [
      file,
      (statSync(file).mode & 0o777).toString(8),
    ]);
    expect(fileModes).toEqual(fileModes.map(([file]) => [file, "600"]));
    await page.evaluate(`(() => { document.cookie = "modes=; max-age=0; path=/"; localStorage.removeItem("modes"); })()`);
  });

  it("writes the log file, page records included, and keeps the page's data across a restart", async () => {
    const logFile = join(folders.XDG_STATE_HOME, "com.calvenish.quorvel.desktop", "logs", "Quorvel.log");
    expect(existsSync(logFile)).toBe(true);
    expect(readFileSync(logFile, "utf8")).toContain("[webview][info] probe says hello");

    await page.evaluate(`new Promise((done, failed) => {
      document.cookie = "probe=kept; max-age=86400; path=/";
      localStorage.setItem("probe", "kept");
      const open = indexedDB.open("probe", 1);
      open.onupgradeneeded = () => open.result.createObjectStore("things");
      open.onerror = () => failed(String(open.error));
      open.onsuccess = () => {
        const write = open.result.transaction("things", "readwrite");
        write.objectStore("things").put("kept", "probe");
        write.oncomplete = () => { open.result.close(); done(); };
      };
    })`);
    page.close();
    await host.stop();

    host = await Host.start({ ...folders, QUORVEL_DEV_URL: `${origin(probe)}/` });
    page = await host.page(origin(probe));
    const kept = await page.evaluate(`new Promise((done) => {
      const open = indexedDB.open("probe", 1);
      open.onsuccess = () => {
        const read = open.result.transaction("things").objectStore("things").get("probe");
        read.onsuccess = () => done({ cookie: document.cookie, storage: localStorage.getItem("probe"), indexed: read.result });
      };
    })`);
    expect(kept).toEqual({ cookie: "probe=kept", storage: "kept", indexed: "kept" });
  });
});

it("stops before any window opens when QUORVEL_DEV_URL is no URL", async () => {
  const host = await Host.start({ ...userFolders(), QUORVEL_DEV_URL: "not a url" });
  const code = await new Promise<number | null>((done) => host.process.once("exit", (exit) => done(exit)));
  expect(code).not.toBe(0);
  expect(host.output.join("")).toMatch(/^dev url: /m);
});

describe("the host's window-state memory", () => {
  it("puts main back where it was and never keeps the print window", async () => {
    const probe = await serve("<!doctype html><title>probe</title>");
    const folders = userFolders();
    const stateFile = join(folders.XDG_CONFIG_HOME, "com.calvenish.quorvel.desktop", ".window-state.json");
    mkdirSync(dirname(stateFile), { recursive: true });
    const remembered = { x: 40, y: 50, width: 1000, height: 700, maximized: false, fullscreen: false, visible: true, decorated: true };
    writeFileSync(stateFile, JSON.stringify({ main: remembered, "pdf-printer": remembered }));

    const host = await Host.start({ ...folders, QUORVEL_DEV_URL: `${origin(probe)}/` });
    try {
      const page = await host.page(origin(probe));
      const geometry = await page.evaluate(`({ x: screenX, y: screenY, width: innerWidth })`);
      expect(geometry).toEqual({ x: 40, y: 50, width: 1000 });
      page.close();
    } finally {
      await host.stop();
      probe.close();
    }
    const saved = JSON.parse(readFileSync(stateFile, "utf8"));
    expect(Object.keys(saved)).toEqual(["main"]);
    expect(saved.main).toMatchObject({ x: 40, y: 50, width: 1000, height: 700, maximized: false, visible: true });
  });
});
