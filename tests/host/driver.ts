// Starts the real host executable and drives its pages through WebKit's remote inspector.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, mkdirSync } from "node:fs";
import { createServer, type AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import WebSocket from "ws";

export const hostExecutable = resolve(process.env.QUORVEL_BUILD ?? "build/host", "quorvel");

/** A port that was free a moment ago. */
export async function freePort(): Promise<number> {
  return new Promise((done, failed) => {
    const server = createServer();
    server.once("error", failed);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as AddressInfo;
      server.close(() => done(port));
    });
  });
}

/** HOME and XDG folders of one simulated user, shared by every start of the host in a test. */
export function userFolders(): Record<string, string> {
  const root = mkdtempSync(join(tmpdir(), "quorvel-host-"));
  const folders: Record<string, string> = {
    HOME: join(root, "home"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_STATE_HOME: join(root, "state"),
  };
  for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true });
  return folders;
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

export class Page {
  private nextId = 1;
  private pending = new Map<number, (answer: any) => void>();
  private listeners = new Map<string, Set<(params: any) => void>>();
  constructor(
    private socket: WebSocket,
    private targetId: string,
  ) {
    socket.on("message", (data) => {
      const message = JSON.parse(String(data));
      if (message.method !== "Target.dispatchMessageFromTarget") return;
      const inner = JSON.parse(message.params.message);
      if (inner.id === undefined) {
        for (const listener of this.listeners.get(inner.method) ?? []) listener(inner.params);
        return;
      }
      this.pending.get(inner.id)?.(inner);
      this.pending.delete(inner.id);
    });
  }

  /** Calls `handler` with the parameters of each inspector event named `method`; answers the unsubscribe. */
  on(method: string, handler: (params: any) => void): () => void {
    const set = this.listeners.get(method) ?? new Set();
    this.listeners.set(method, set.add(handler));
    return () => set.delete(handler);
  }

  /** Sends one inspector command to the page ("Heap.gc", ...); answers its result. */
  call(method: string, params: Record<string, unknown> = {}): Promise<any> {
    const id = this.nextId++;
    const answer = new Promise<any>((done) => this.pending.set(id, done));
    this.socket.send(
      JSON.stringify({
        id,
        method: "Target.sendMessageToTarget",
        params: { targetId: this.targetId, message: JSON.stringify({ id, method, params }) },
      }),
    );
    return answer.then((result) => {
      if (result.error) throw new Error(JSON.stringify(result.error));
      return result.result;
    });
  }

  /** Evaluates an expression in the page, waits for it when it is a promise, answers its JSON value. */
  async evaluate<T = unknown>(expression: string): Promise<T> {
    const started = await this.call("Runtime.evaluate", { expression: `Promise.resolve(${expression})` });
    if (started.wasThrown) throw new Error(started.result.description);
    const settled = await this.call("Runtime.awaitPromise", {
      promiseObjectId: started.result.objectId,
      returnByValue: true,
    });
    if (settled.wasThrown) throw new Error(settled.result.description ?? JSON.stringify(settled.result.value));
    return settled.result.value as T;
  }

  close() {
    this.socket.close();
  }
}

export class Host {
  readonly output: string[] = [];
  private constructor(
    readonly process: ChildProcess,
    readonly inspectorPort: number,
  ) {
    process.stdout?.on("data", (chunk) => this.output.push(String(chunk)));
    process.stderr?.on("data", (chunk) => this.output.push(String(chunk)));
  }

  static start(env: Record<string, string>): Promise<Host> {
    return Host.spawn(hostExecutable, [], env);
  }

  /** Any WebKitGTK program, with the inspector on a port of its own. */
  static async spawn(executable: string, args: string[], env: Record<string, string>): Promise<Host> {
    const inspectorPort = await freePort();
    const child = spawn(executable, args, {
      env: { ...process.env, ...env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}` },
      stdio: ["ignore", "pipe", "pipe"],
    });
    return new Host(child, inspectorPort);
  }

  /** The inspector's sockets of the pages on show now, by address. */
  async listPages(): Promise<{ url: string; socket: string }[]> {
    const listing = await (await fetch(`http://127.0.0.1:${this.inspectorPort}/`)).text();
    const pages: { url: string; socket: string }[] = [];
    for (const row of listing.split("<tr>")) {
      const url = /class="targeturl">([^<]*)</.exec(row)?.[1] ?? "";
      const socket = /\/socket\/(\d+)\/(\d+)\/WebPage/.exec(row);
      if (socket)
        pages.push({
          url: url.replaceAll("&amp;", "&"),
          socket: `ws://127.0.0.1:${this.inspectorPort}/socket/${socket[1]}/${socket[2]}/WebPage`,
        });
    }
    return pages;
  }

  /** The inspectable page whose address starts with `urlPrefix`, once it exists. */
  async page(urlPrefix: string, timeoutMs = 20_000): Promise<Page> {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (this.process.exitCode !== null) throw new Error(`the host exited: ${this.output.join("")}`);
      try {
        const found = (await this.listPages()).find((page) => page.url.startsWith(urlPrefix));
        if (found) return await this.connect(found.socket);
      } catch {
        // the inspector is not listening yet
      }
      await sleep(200);
    }
    throw new Error(`no page at ${urlPrefix}: ${this.output.join("")}`);
  }

  private connect(address: string): Promise<Page> {
    return new Promise((done, failed) => {
      const socket = new WebSocket(address);
      socket.once("error", failed);
      socket.on("message", function first(data) {
        const message = JSON.parse(String(data));
        if (message.method !== "Target.targetCreated") return;
        socket.off("message", first);
        done(new Page(socket, message.params.targetInfo.targetId));
      });
    });
  }

  async stop(): Promise<void> {
    if (this.process.exitCode !== null) return;
    const exited = new Promise((done) => this.process.once("exit", done));
    this.process.kill("SIGTERM");
    await Promise.race([exited, sleep(5_000)]);
    if (this.process.exitCode === null) this.process.kill("SIGKILL");
  }
}
