// How every REST route is answered: the call is recorded, a planned fault may take its place,
// the bearer token is checked, the body is read, and the route's answer or refusal becomes the
// reply. Each resource module registers its routes through `route`.
import { json, type Handler, type Router, type ServiceReply, type ServiceRequest } from "../server";
import { parseBody, recordedBody, Refusal } from "./request";
import type { RestStore } from "./store";

/** A planned misbehaviour of one route. */
export interface FaultRule {
  /** Any method when absent. */
  method?: string;
  /** A route pattern ("/api/v1/documents/:id/content") or an exact path. */
  path: string;
  /** Answer this status instead of the real answer. */
  status?: number;
  /** The body of that answer: a text is sent as it is, anything else as JSON. */
  body?: unknown;
  /** Wait this long first. With neither status nor reset the real answer follows. */
  delayMs?: number;
  /** Drop the connection without an answer. */
  reset?: boolean;
  /** How many requests it applies to; 1 unless told, 0 for every request. */
  times?: number;
}

export interface RecordedCall {
  method: string;
  /** Path and query as sent. */
  path: string;
  authorization: string | undefined;
  /** The JSON body, the text when it is not JSON, or undefined without one. */
  body: unknown;
}

/** A route's answer: a plain value is sent as JSON with status 200, a `reply` as it is. */
export type Answer = (request: ServiceRequest, body: Record<string, unknown>) => unknown | Promise<unknown>;

/** Registers one route; `open` routes take no bearer token. */
export type Route = (method: string, pattern: string, answer: Answer, options?: { open?: boolean }) => void;

export const reply = (r: ServiceReply): ServiceReply => Object.assign(r, { __reply: true });

const isReply = (value: unknown): value is ServiceReply =>
  typeof value === "object" && value !== null && "status" in value && "__reply" in value;

export class RouteTable {
  /** Every "/api/v1/" request as it arrived, oldest first. */
  readonly calls: RecordedCall[] = [];
  faults: (FaultRule & { left: number })[] = [];

  constructor(
    private readonly router: Router,
    private readonly store: RestStore,
    private readonly authorize: (token: string) => boolean,
  ) {}

  readonly route: Route = (method, pattern, answer, { open = false } = {}) => {
    const handler: Handler = async (request) => {
      this.calls.push({
        method: request.method,
        path: request.url.pathname + request.url.search,
        authorization: request.headers.authorization,
        body: recordedBody(request),
      });
      const fault = this.faults.find((f) => (!f.method || f.method === method) && (f.path === pattern || f.path === request.url.pathname));
      if (fault) {
        if (fault.times !== 0 && --fault.left <= 0) this.faults = this.faults.filter((f) => f !== fault);
        if (fault.delayMs) await new Promise((done) => setTimeout(done, fault.delayMs));
        if (fault.reset) return { status: 0, reset: true };
        if (fault.status !== undefined) {
          return typeof fault.body === "string"
            ? { status: fault.status, headers: { "content-type": "text/html" }, body: fault.body }
            : json(fault.status, fault.body ?? { error: "injected fault" });
        }
      }
      if (!open) {
        const bearer = /^Bearer (.+)$/.exec(String(request.headers.authorization ?? ""))?.[1] ?? "";
        if (!this.authorize(bearer)) return json(401, { error: "invalid_token" });
      }
      try {
        // A fetch with a JSON text and no content type says text/plain; only forms are read apart.
        const isForm = /^(multipart\/|application\/x-www-form-urlencoded)/.test(String(request.headers["content-type"] ?? ""));
        const result = await answer(request, isForm || method === "GET" ? {} : parseBody(request));
        if (method !== "GET") this.store.save();
        return isReply(result) ? result : json(200, result ?? { ok: true });
      } catch (error) {
        if (error instanceof Refusal) return json(error.status, error.answer);
        throw error;
      }
    };
    this.router.add(method, pattern, handler);
  };
}
