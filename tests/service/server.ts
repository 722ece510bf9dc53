// The stand-in of the hosted service: an in-memory HTTP server that answers what the page
// sends, for tests and local runs. Each half (sign-in, REST) registers its routes here.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";

export interface ServiceRequest {
  method: string;
  url: URL;
  headers: IncomingMessage["headers"];
  body: Buffer;
  /** Path parameters named ":name" in the route pattern, percent-decoded. */
  params: Record<string, string>;
}

export interface ServiceReply {
  status: number;
  headers?: Record<string, string>;
  body?: string | Buffer | unknown;
  /** Drop the connection without answering, as a failing network would. */
  reset?: boolean;
  /** A body written piece by piece as it is produced; a client that hangs up ends it early. */
  stream?: AsyncIterable<string>;
}

export type Handler = (request: ServiceRequest) => ServiceReply | Promise<ServiceReply>;

interface Route {
  method: string;
  parts: string[];
  handler: Handler;
}

export class Router {
  private routes: Route[] = [];

  add(method: string, pattern: string, handler: Handler): void {
    this.routes.push({ method, parts: pattern.split("/"), handler });
  }

  match(method: string, path: string): { handler: Handler; params: Record<string, string> } | null {
    const parts = path.split("/");
    for (const route of this.routes) {
      if (route.method !== method || route.parts.length !== parts.length) continue;
      const params: Record<string, string> = {};
      const matches = route.parts.every((part, i) => {
        if (part.startsWith(":")) {
          try {
            params[part.slice(1)] = decodeURIComponent(parts[i]);
          } catch {
            return false;
          }
          return parts[i] !== "";
        }
        return part === parts[i];
      });
      if (matches) return { handler: route.handler, params };
    }
    return null;
  }
}

export function json(status: number, body: unknown, headers: Record<string, string> = {}): ServiceReply {
  return { status, headers: { "content-type": "application/json", ...headers }, body: JSON.stringify(body) };
}

function send(res: ServerResponse, reply: ServiceReply): void {
  if (reply.reset) {
    res.socket?.destroy();
    return;
  }
  if (reply.stream) return sendStream(res, reply.status, reply.headers ?? {}, reply.stream);
  const body =
    reply.body === undefined || typeof reply.body === "string" || Buffer.isBuffer(reply.body) ? reply.body : JSON.stringify(reply.body);
  res.writeHead(reply.status, reply.headers ?? {});
  res.end(body);
}

// The producer learns of a hang-up through its iterator's return, so a generator's finally runs
// and can tell a finished stream from an abandoned one.
function sendStream(res: ServerResponse, status: number, headers: Record<string, string>, stream: AsyncIterable<string>): void {
  res.writeHead(status, headers);
  res.flushHeaders();
  const pieces = stream[Symbol.asyncIterator]();
  let gone = false;
  res.on("close", () => {
    if (res.writableEnded) return;
    gone = true;
    void pieces.return?.();
  });
  void (async () => {
    try {
      for (;;) {
        const { value, done } = await pieces.next();
        if (done || gone) break;
        res.write(value);
      }
    } finally {
      if (!gone) res.end();
    }
  })();
}

export interface RunningService {
  origin: string;
  port: number;
  server: Server;
  close(): Promise<void>;
}

/** Serves a router on 127.0.0.1; port 0 picks a free one. */
export function serve(router: Router, port = 0): Promise<RunningService> {
  const server = createServer(async (req, res) => {
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const found = router.match(req.method ?? "GET", url.pathname);
    if (!found) return send(res, json(404, { error: "not found" }));
    try {
      const reply = await found.handler({
        method: req.method ?? "GET",
        url,
        headers: req.headers,
        body: Buffer.concat(chunks),
        params: found.params,
      });
      send(res, reply);
    } catch (error) {
      send(res, json(500, { error: String(error) }));
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const address = server.address();
      const bound = typeof address === "object" && address ? address.port : port;
      resolve({
        origin: `http://127.0.0.1:${bound}`,
        port: bound,
        server,
        close: () => new Promise<void>((done) => server.close(() => done())),
      });
    });
  });
}
