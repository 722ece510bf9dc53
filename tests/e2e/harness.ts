// Pages in Debian's Chromium, as a plain browser page or as the desktop page with a stand-in
// of the host's bridge. Every page test starts from here:
//
//   const site = await serveStatic();                 // build/web-dist on an ephemeral port
//   const browser = await launchChromium();
//   const tab = await openPage(browser, site.url("/"), { bridge: {} });
//   tab.calls("plugin:opener|open_url")               // what the page asked the host
//
// The stand-in has the real bridge's shape (invoke, listen, label, serviceOrigin) and its
// contract: answers are JSON values or ArrayBuffers, failures reject with a string; an argument
// that is an ArrayBuffer or a typed array reaches the handler as a Uint8Array. Commands
// are answered in Node: the keychain (refresh tokens by instance, AI keys by owner) from
// in-memory maps, the opener and the log plugin by
// recording, "plugin:http|*" by real fetches from Node (no page origin rules, as in the host),
// anything else "{command} is not available in this build". `handlers` replaces any of them.
import { execFileSync } from "node:child_process";
import { createReadStream } from "node:fs";
import { mkdir, mkdtemp, rm, stat, writeFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

export const repoRoot = fileURLToPath(new URL("../..", import.meta.url));
export const webDist = join(repoRoot, "build/web-dist");

// ---------------------------------------------------------------------------------------------
// Static server

export interface StaticSite {
  origin: string;
  url(path: string): string;
  close(): Promise<void>;
}

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".wasm": "application/wasm",
};

/** Serves a folder on 127.0.0.1; like the host's server, any path that is not a file gets index.html. */
export async function serveStatic(root: string = webDist): Promise<StaticSite> {
  const server: Server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname);
    let file = resolve(root, "." + normalize(path));
    if (relative(root, file).startsWith("..")) file = join(root, "index.html");
    const isFile = await stat(file).then(
      (s) => s.isFile(),
      () => false,
    );
    if (!isFile) file = join(root, "index.html");
    response.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    origin,
    url: (path) => new URL(path, origin).href,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

// ---------------------------------------------------------------------------------------------
// Fixture pages: a small entry module built with the page's own Vite set-up (aliases, React,
// Tailwind, the page's style sheet), for testing components that no page of the app mounts
// on its own yet. The fixture does not import the style sheet itself.

/**
 * Builds a fixture page. Under Vitest (NODE_ENV "test") the bundle gets React's development
 * build, which is right for tests and wrong for timings: a benchmark asks for `production`.
 */
export async function buildFixture(entry: string, { production = false } = {}): Promise<{ dir: string; remove(): Promise<void> }> {
  const { build } = await import("vite");
  const dir = await mkdtemp(join(tmpdir(), "quorvel-fixture-"));
  const source = join(dir, "src");
  await mkdir(source);
  // The page's style sheet, also generating the classes the fixture itself writes.
  await writeFile(
    join(source, "fixture.css"),
    `@import ${JSON.stringify(join(repoRoot, "web/styles/app.css"))};\n@source ${JSON.stringify(dirname(resolve(entry)))};\n`,
  );
  await writeFile(join(source, "entry.ts"), `import "./fixture.css";\nimport ${JSON.stringify(relative(source, resolve(entry)))};\n`);
  await writeFile(
    join(source, "index.html"),
    `<!doctype html><html lang="en" class="h-full antialiased"><head><meta charset="UTF-8" /></head>` +
      `<body class="min-h-full flex flex-col"><div id="root" class="flex min-h-0 flex-1 flex-col"></div>` +
      `<script type="module" src="./entry.ts"></script></body></html>`,
  );
  // Vite and the React plugin read the mode from the environment while they build.
  const testEnv = process.env.NODE_ENV;
  if (production) process.env.NODE_ENV = "production";
  try {
    await build({
      configFile: join(repoRoot, "web/vite.config.ts"),
      root: source,
      logLevel: "warn",
      ...(production && { mode: "production" }),
      build: { outDir: join(dir, "dist"), emptyOutDir: true },
    });
  } finally {
    process.env.NODE_ENV = testEnv;
  }
  return { dir: join(dir, "dist"), remove: () => rm(dir, { recursive: true, force: true }) };
}

// ---------------------------------------------------------------------------------------------
// Browser

export function chromiumPath(): string {
  return execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
}

/** Playwright gives every launch a fresh temporary profile (user-data-dir) and adds --no-sandbox. */
export async function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// ---------------------------------------------------------------------------------------------
// The bridge stand-in

export interface BridgeCall {
  command: string;
  args: Record<string, unknown>;
}

/** Answers a call in Node: a JSON value, bytes (Uint8Array/ArrayBuffer) or a thrown rejection text. */
export type CommandHandler = (args: Record<string, any>, call: BridgeCall) => unknown | Promise<unknown>;

export interface BridgeStandInOptions {
  label?: string;
  serviceOrigin?: string;
  /** Left out by default, as a host that does not report its platform. */
  platform?: string;
  /** Keychain entries by sign-in instance. */
  keychain?: Record<string, string>;
  /** AI key items by owner: {keys, researchKeys}. */
  aiKeys?: Record<string, unknown>;
  /** By command name; "plugin:http|*" stands for every HTTP-client command. */
  handlers?: Record<string, CommandHandler>;
}

export interface OpenPageOptions {
  /** Install the bridge stand-in (the desktop page); without it, a plain browser page. */
  bridge?: BridgeStandInOptions;
  /** The browser's language (navigator.language), e.g. "fr-CA". */
  locale?: string;
  /** Take over the page's timers (page.clock) before it loads. */
  clock?: boolean;
  reducedMotion?: "reduce" | "no-preference";
  /** Runs before the page loads, e.g. to add init scripts of the test's own. */
  beforeLoad?: (page: Page) => Promise<unknown>;
}

export interface TestPage {
  page: Page;
  context: BrowserContext;
  /** Calls the page made, optionally only those of one command. */
  calls(command?: string): BridgeCall[];
  keychain: Map<string, string>;
  /** The AI key items by owner, as the page stored them. */
  aiKeys: Map<string, unknown>;
  /** Delivers a host event to the page's listeners. */
  emit(event: string, payload: unknown): Promise<void>;
  /** Console lines the page wrote, as "level: text". */
  console: string[];
  close(): Promise<void>;
}

export const standInServiceOrigin = "https://app.quorvel.test";

class HttpForwarder {
  private next = 1;
  private requests = new Map<number, { request: Request; body?: ReadableStreamDefaultReader<Uint8Array> }>();

  handle(command: string, args: Record<string, any>): unknown | Promise<unknown> {
    switch (command) {
      case "plugin:http|fetch": {
        const rid = this.next++;
        const body = args.body == null ? undefined : Buffer.from(String(args.body), "base64");
        const request = new Request(String(args.url), { method: args.method, headers: args.headers, body });
        this.requests.set(rid, { request });
        return rid;
      }
      case "plugin:http|fetch_send":
        return this.send(Number(args.rid));
      case "plugin:http|fetch_read_body":
        return this.read(Number(args.rid));
      case "plugin:http|fetch_cancel": {
        const entry = this.requests.get(Number(args.rid));
        this.requests.delete(Number(args.rid));
        void entry?.body?.cancel().catch(() => undefined);
        return null;
      }
      default:
        throw `${command} is not available in this build`;
    }
  }

  private async send(rid: number) {
    const entry = this.requests.get(rid);
    if (!entry) throw `unknown request ${rid}`;
    let response: Response;
    try {
      response = await fetch(entry.request);
    } catch (error) {
      this.requests.delete(rid);
      throw `network error: ${error instanceof Error ? ((error.cause as Error | undefined)?.message ?? error.message) : error}`;
    }
    entry.body = response.body?.getReader();
    const headers: [string, string][] = [];
    response.headers.forEach((value, name) => headers.push([name, value]));
    return { status: response.status, statusText: response.statusText, url: response.url || entry.request.url, headers };
  }

  private async read(rid: number): Promise<Uint8Array> {
    const entry = this.requests.get(rid);
    const chunk = entry?.body ? await entry.body.read() : { done: true as const, value: undefined };
    if (chunk.done) this.requests.delete(rid);
    const bytes = new Uint8Array((chunk.value?.length ?? 0) + 1);
    if (chunk.value) bytes.set(chunk.value);
    bytes[bytes.length - 1] = chunk.done ? 1 : 0;
    return bytes;
  }
}

// Runs in the page before its scripts: the same object the host's bridge script defines.
function installStandIn(settings: { label: string; serviceOrigin: string; platform?: string }) {
  const call = (window as any).__quorvelStandInCall as (command: string, args: unknown) => Promise<any>;
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const decode = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)).buffer;
  const invoke = (command: string, args?: unknown) => {
    let plain: unknown;
    // Bytes go as bytes, as with the host's bridge: here as Base64 that Node turns back.
    const bytes = (_key: string, value: unknown) => {
      if (!(value instanceof ArrayBuffer || ArrayBuffer.isView(value))) return value;
      const view = value instanceof ArrayBuffer ? new Uint8Array(value) : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
      let binary = "";
      for (let at = 0; at < view.length; at += 32768) binary += String.fromCharCode(...view.subarray(at, at + 32768));
      return { __standInBytes: btoa(binary) };
    };
    try {
      plain = JSON.parse(JSON.stringify(args === undefined ? {} : args, bytes));
    } catch (error) {
      return Promise.reject(`${command}: the arguments cannot be sent: ${error}`);
    }
    return call(String(command), plain).then((answer) => {
      if ("err" in answer) throw answer.err;
      return "bytes" in answer ? decode(answer.bytes) : answer.ok;
    });
  };
  const listen = (event: string, handler: (payload: unknown) => void) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload: unknown) => handler(payload);
    listeners.get(event)!.add(entry);
    return () => void listeners.get(event)?.delete(entry);
  };
  Object.defineProperty(window, "__quorvelStandInDeliver", {
    value: (event: string, payload: unknown) => {
      for (const entry of Array.from(listeners.get(event) ?? [])) entry(payload);
    },
  });
  Object.defineProperty(window, "__QUORVEL_HOST__", {
    value: Object.freeze({
      invoke,
      listen,
      label: settings.label,
      serviceOrigin: settings.serviceOrigin,
      ...(settings.platform ? { platform: settings.platform } : {}),
    }),
  });
}

function defaultHandlers(keychain: Map<string, string>, aiKeys: Map<string, unknown>, http: HttpForwarder): Record<string, CommandHandler> {
  return {
    read_ai_keys: ({ owner }) => aiKeys.get(String(owner)) ?? null,
    store_ai_keys: ({ owner, keys }) => {
      aiKeys.set(String(owner), keys);
      return null;
    },
    clear_ai_keys: ({ owner }) => {
      aiKeys.delete(String(owner));
      return null;
    },
    read_refresh_token: ({ instance }) => keychain.get(String(instance)) ?? null,
    store_refresh_token: ({ instance, token }) => {
      keychain.set(String(instance), String(token));
      return null;
    },
    clear_refresh_token: ({ instance }) => {
      keychain.delete(String(instance));
      return null;
    },
    "plugin:opener|open_url": () => null,
    "plugin:log|log": () => null,
    "plugin:http|*": (args, call) => http.handle(call.command, args),
  };
}

function handlerFor(handlers: Record<string, CommandHandler>, command: string): CommandHandler | undefined {
  if (handlers[command]) return handlers[command];
  const plugin = /^(plugin:[^|]+)\|/.exec(command)?.[1];
  return plugin ? handlers[`${plugin}|*`] : undefined;
}

export async function openPage(browser: Browser, url: string, options: OpenPageOptions = {}): Promise<TestPage> {
  const context = await browser.newContext({
    locale: options.locale ?? "en-US",
    reducedMotion: options.reducedMotion ?? "no-preference",
  });
  const page = await context.newPage();
  const calls: BridgeCall[] = [];
  const consoleLines: string[] = [];
  page.on("console", (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  const keychain = new Map(Object.entries(options.bridge?.keychain ?? {}));
  const aiKeys = new Map(Object.entries(options.bridge?.aiKeys ?? {}));

  if (options.bridge) {
    const handlers = { ...defaultHandlers(keychain, aiKeys, new HttpForwarder()), ...options.bridge.handlers };
    await page.exposeFunction("__quorvelStandInCall", async (command: string, sent: Record<string, unknown>) => {
      const args = Object.fromEntries(
        Object.entries(sent).map(([key, value]) => {
          const base64 = (value as { __standInBytes?: unknown } | null)?.__standInBytes;
          return [key, typeof base64 === "string" ? new Uint8Array(Buffer.from(base64, "base64")) : value];
        }),
      );
      const call = { command, args };
      calls.push(call);
      const handler = handlerFor(handlers, command);
      try {
        if (!handler) throw `${command} is not available in this build`;
        const answer = await handler(args, call);
        if (answer instanceof Uint8Array || answer instanceof ArrayBuffer) {
          return { bytes: Buffer.from(answer instanceof ArrayBuffer ? new Uint8Array(answer) : answer).toString("base64") };
        }
        return { ok: answer ?? null };
      } catch (error) {
        return { err: error instanceof Error ? error.message : String(error) };
      }
    });
    await page.addInitScript(installStandIn, {
      label: options.bridge.label ?? "main",
      serviceOrigin: options.bridge.serviceOrigin ?? standInServiceOrigin,
      platform: options.bridge.platform,
    });
  }
  if (options.clock) await page.clock.install();
  await options.beforeLoad?.(page);
  await page.goto(url);

  return {
    page,
    context,
    calls: (command) => (command ? calls.filter((call) => call.command === command) : [...calls]),
    keychain,
    aiKeys,
    emit: (event, payload) =>
      page.evaluate(([name, value]) => (window as any).__quorvelStandInDeliver?.(name, value), [event, payload] as const),
    console: consoleLines,
    close: () => context.close(),
  };
}

/** Waits until the page has made a call of that command (the bridge answers asynchronously). */
export async function waitForCall(tab: TestPage, command: string, count = 1, timeoutMs = 5000): Promise<BridgeCall[]> {
  const deadline = Date.now() + timeoutMs;
  while (tab.calls(command).length < count) {
    if (Date.now() > deadline) throw new Error(`no ${count}× ${command} within ${timeoutMs} ms; calls: ${JSON.stringify(tab.calls())}`);
    await new Promise((done) => setTimeout(done, 25));
  }
  return tab.calls(command);
}

/**
 * Starts keeping every text the page's status regions show. The top bar shows only the last save
 * report, so a background save (settings, a quiet autosave) that lands between a refused write and
 * the test's look would hide the error the writer did see.
 */
export async function keepStatusTexts(page: Page): Promise<void> {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as any).__statusTexts = seen;
    const read = () => {
      for (const region of document.querySelectorAll("[role=status]")) {
        const text = region.textContent?.trim();
        if (text && !seen.includes(text)) seen.push(text);
      }
    };
    new MutationObserver(read).observe(document.body, { subtree: true, childList: true, characterData: true });
    read();
  });
}

/** Waits until a status region has shown the text since `keepStatusTexts`. */
export async function waitForStatusText(page: Page, text: string, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const seen = await page.evaluate(() => ((window as any).__statusTexts as string[] | undefined) ?? null);
    if (seen === null) throw new Error("keepStatusTexts was not called on this page");
    if (seen.includes(text)) return;
    if (Date.now() > deadline) throw new Error(`the status never showed "${text}"; it showed ${JSON.stringify(seen)}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/** Right-clicks the middle of the first rendering of `word` in the formatted text. */
export async function rightClickWord(page: Page, word: string) {
  const box = await page.evaluate((wanted) => {
    const root = document.querySelector(".ProseMirror")!;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.textContent!.indexOf(wanted);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at + 1);
      range.setEnd(node, at + 2);
      const rect = range.getBoundingClientRect();
      return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
    }
    return null;
  }, word);
  if (!box) throw new Error(`no "${word}" in the text`);
  await page.mouse.click(box.x, box.y, { button: "right" });
}

/** Asks `check` every 50 ms until it holds; time running out names `what`. */
export async function waitFor(check: () => Promise<boolean> | boolean, what: string, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}
