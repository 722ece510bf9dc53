import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { hostFetch } from "./host_fetch";

// An in-memory host that speaks the http plugin's protocol. Each test scripts the response.
interface Scripted {
  status?: number;
  statusText?: string;
  headers?: [string, string][];
  chunks?: Uint8Array[];
  sendError?: string;
  fetchError?: string;
  readError?: string;
  /** The send answers only once released (or the request is cancelled). */
  holdSend?: boolean;
}

interface Sent {
  method: string;
  url: string;
  headers: [string, string][];
  body: string | null;
}

class FakeHost {
  sent: Sent[] = [];
  cancelled: number[] = [];
  script: Scripted = {};
  /** Scripts for successive requests; when empty, `script` answers. */
  queue: Scripted[] = [];
  private scripts = new Map<number, Scripted>();
  private pendingSend: ((reason: string) => void) | null = null;
  private pendingRead: ((reason: string) => void) | null = null;
  private readsHeld = false;
  private releaseRead: (() => void) | null = null;

  holdReads() {
    this.readsHeld = true;
  }

  async invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    switch (command) {
      case "plugin:http|fetch": {
        if (this.script.fetchError) throw this.script.fetchError;
        this.sent.push(args as unknown as Sent);
        const rid = 6 + this.sent.length;
        this.scripts.set(rid, this.queue.shift() ?? this.script);
        return rid;
      }
      case "plugin:http|fetch_send": {
        const script = this.scripts.get(args.rid as number)!;
        if (script.sendError) throw script.sendError;
        if (script.holdSend) {
          await new Promise<void>((_, reject) => (this.pendingSend = reject));
        }
        return {
          status: script.status ?? 200,
          statusText: script.statusText ?? "OK",
          url: this.sent[(args.rid as number) - 7].url,
          headers: script.headers ?? [],
        };
      }
      case "plugin:http|fetch_read_body": {
        if (this.readsHeld) {
          await new Promise<void>((resolve, reject) => {
            this.pendingRead = reject;
            this.releaseRead = resolve;
          });
        }
        const script = this.scripts.get(args.rid as number)!;
        if (script.readError) throw script.readError;
        const chunks = script.chunks ?? [];
        const next = chunks.shift();
        const out = new Uint8Array((next?.length ?? 0) + 1);
        if (next) out.set(next);
        out[out.length - 1] = chunks.length === 0 ? 1 : 0;
        return out.buffer;
      }
      case "plugin:http|fetch_cancel":
        this.cancelled.push(args.rid as number);
        this.pendingSend?.("Request cancelled");
        this.pendingRead?.("Request cancelled");
        return null;
      default:
        throw `unknown command ${command}`;
    }
  }
}

const text = (s: string) => new TextEncoder().encode(s);
const decodeBase64 = (b64: string) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));

let host: FakeHost;
beforeEach(() => {
  host = new FakeHost();
  (globalThis as unknown as { window: unknown }).window = {
    __QUORVEL_HOST__: { invoke: host.invoke.bind(host), listen: () => () => undefined, label: "main", serviceOrigin: "" },
  };
});
afterEach(() => {
  delete (globalThis as unknown as { window?: unknown }).window;
});

describe("hostFetch", () => {
  it("passes status, status text and headers through", async () => {
    host.script = {
      status: 201,
      statusText: "Created",
      headers: [
        ["etag", '"v2"'],
        ["content-disposition", 'attachment; filename="book.epub"'],
      ],
      chunks: [text('{"ok":true}')],
    };
    const response = await hostFetch("http://127.0.0.1:5290/api/v1/x", { method: "POST", body: "{}" });
    expect(response.status).toBe(201);
    expect(response.statusText).toBe("Created");
    expect(response.headers.get("etag")).toBe('"v2"');
    expect(response.headers.get("content-disposition")).toBe('attachment; filename="book.epub"');
    expect(response.url).toBe("http://127.0.0.1:5290/api/v1/x");
    expect(await response.json()).toEqual({ ok: true });
  });

  it("answers a 304 without a body and frees the request", async () => {
    host.script = { status: 304, statusText: "Not Modified", headers: [["etag", '"v1"']] };
    const response = await hostFetch("http://127.0.0.1:5290/a", { headers: { "If-None-Match": '"v1"' } });
    expect(response.status).toBe(304);
    expect(response.body).toBeNull();
    expect(host.cancelled).toEqual([7]);
    expect(host.sent[0].headers).toContainEqual(["if-none-match", '"v1"']);
  });

  it("streams the body in the pieces the host hands over", async () => {
    host.script = { chunks: [text("data: one\n\n"), text("data: two\n\n"), text("")] };
    const response = await hostFetch("http://127.0.0.1:5290/stream");
    const reader = response.body!.getReader();
    const pieces: string[] = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      pieces.push(new TextDecoder().decode(value));
    }
    expect(pieces).toEqual(["data: one\n\n", "data: two\n\n"]);
  });

  it("sends binary and multipart bodies byte for byte with their boundary", async () => {
    const binary = new Uint8Array([0, 255, 13, 10, 128, 1]);
    await hostFetch("http://127.0.0.1:5290/bin", { method: "PUT", body: binary });
    expect(decodeBase64(host.sent[0].body!)).toEqual(binary);

    const form = new FormData();
    form.append("cover", new Blob([binary], { type: "image/png" }), "cover.png");
    form.append("title", "Book");
    await hostFetch("http://127.0.0.1:5290/multi", { method: "POST", body: form });
    const sent = host.sent[1];
    const type = sent.headers.find(([name]) => name === "content-type")![1];
    const boundary = /boundary=(.+)$/.exec(type)![1];
    const raw = decodeBase64(sent.body!);
    const asText = new TextDecoder("latin1").decode(raw);
    expect(asText).toContain(`--${boundary}`);
    expect(asText).toContain('name="title"');
    // The file's bytes sit unchanged inside the multipart body.
    const start = asText.indexOf("\r\n\r\n", asText.indexOf('filename="cover.png"')) + 4;
    expect(raw.slice(start, start + binary.length)).toEqual(binary);
  });

  it("sends no body for a GET", async () => {
    await hostFetch("http://127.0.0.1:5290/g");
    expect(host.sent[0].body).toBeNull();
    expect(host.sent[0].method).toBe("GET");
  });

  it.each([
    ["a transport failure is a TypeError", "network error: Failed to connect to 127.0.0.1 port 1", TypeError],
    ["a refused scope is a plain Error", "http://evil.example/ is not allowed by the HTTP scope", Error],
  ])("%s", async (_name, reason, type) => {
    host.script = { sendError: reason };
    const error = await hostFetch("http://127.0.0.1:5290/x").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(type);
    expect((error as Error).message).toBe(reason);
    if (type === Error) expect(error).not.toBeInstanceOf(TypeError);
  });

  it("a failure mid-body errors the stream as a network failure", async () => {
    host.script = { readError: "network error: Connection reset" };
    const response = await hostFetch("http://127.0.0.1:5290/x");
    const error = await response.text().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
  });

  it("follows redirects as a browser does, asking the host for every hop", async () => {
    host.queue = [
      { status: 302, headers: [["location", "/moved"]] },
      { status: 307, headers: [["location", "https://files.quorvel.example/book.epub"]] },
      { status: 200, chunks: [text("book")] },
    ];
    const response = await hostFetch("http://127.0.0.1:5290/export", {
      method: "POST",
      headers: { Authorization: "Bearer t", "Content-Type": "application/json" },
      body: "{}",
    });
    expect(await response.text()).toBe("book");
    expect(response.url).toBe("https://files.quorvel.example/book.epub");
    const hops = host.sent.map((s) => [s.method, s.url, s.body !== null, s.headers.some(([n]) => n === "authorization")]);
    expect(hops).toEqual([
      ["POST", "http://127.0.0.1:5290/export", true, true],
      // A 302 of a POST goes on as a GET without the body; the same origin keeps its credentials.
      ["GET", "http://127.0.0.1:5290/moved", false, true],
      // A 307 keeps the method; another origin does not get the credentials.
      ["GET", "https://files.quorvel.example/book.epub", false, false],
    ]);
    expect(host.cancelled).toEqual([7, 8]);
  });

  it("hands a redirect over as it is when asked to", async () => {
    host.script = { status: 302, headers: [["location", "/elsewhere"]] };
    const response = await hostFetch("http://127.0.0.1:5290/x", { redirect: "manual" });
    expect(response.status).toBe(302);
    expect(response.headers.get("location")).toBe("/elsewhere");
    expect(host.sent).toHaveLength(1);
  });

  it("aborting while waiting for the head cancels the transfer", async () => {
    host.script = { holdSend: true };
    const controller = new AbortController();
    const pending = hostFetch("http://127.0.0.1:5290/slow", { signal: controller.signal });
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    const error = (await pending.catch((e: unknown) => e)) as Error;
    expect(error.message).toBe("Request cancelled");
    expect(error.name).toBe("AbortError");
    expect(host.cancelled).toEqual([7]);
  });

  it("aborting while the body streams cancels the transfer and errors the reader", async () => {
    host.script = { chunks: [text("a"), text("b")] };
    host.holdReads();
    const controller = new AbortController();
    const response = await hostFetch("http://127.0.0.1:5290/sse", { signal: controller.signal });
    const reading = response.body!.getReader().read();
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    const error = (await reading.catch((e: unknown) => e)) as Error;
    expect(error.message).toBe("Request cancelled");
    expect(host.cancelled).toContain(7);
  });

  it("an already aborted signal sends nothing", async () => {
    const controller = new AbortController();
    controller.abort();
    const error = (await hostFetch("http://127.0.0.1:5290/x", { signal: controller.signal }).catch((e) => e)) as Error;
    expect(error.message).toBe("Request cancelled");
    expect(host.sent).toHaveLength(0);
  });
});
