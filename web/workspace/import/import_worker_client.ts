// The page's side of the import worker. Where no worker can be started, the same reading runs
// on the main thread, slower to the eye but with the same results.

import { inspectArchive, readImportBytes, readZip, type ReadResult, type ZipResult } from "./import_reading";
import type { ImportEntry } from "./import_runner";

type JobBody =
  | { kind: "files"; files: { path: string; bytes: Uint8Array }[] }
  | { kind: "zip"; bytes: Uint8Array }
  | { kind: "inspect"; bytes: Uint8Array };
export type ImportJob = JobBody & { id: number };
export type ImportJobAnswer = { id: number; ok: true; value: unknown } | { id: number; ok: false; name: string; message: string };

let worker: Worker | null | undefined;
let nextId = 1;
const waiting = new Map<number, { job: JobBody; resolve(value: unknown): void; reject(error: Error): void }>();

function startWorker(): Worker | null {
  if (worker !== undefined) return worker;
  try {
    worker = new Worker(new URL("./import_worker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<ImportJobAnswer>) => {
      const answer = event.data;
      const job = waiting.get(answer.id);
      waiting.delete(answer.id);
      if (!job) return;
      if (answer.ok) job.resolve(answer.value);
      else job.reject(Object.assign(new Error(answer.message), { name: answer.name }));
    };
    // A worker that cannot load (or dies) hands its jobs to the main thread rather than failing them.
    worker.onerror = (event) => {
      event.preventDefault();
      console.error("The import worker stopped", event.message);
      worker = null;
      const jobs = [...waiting.values()];
      waiting.clear();
      for (const { job, resolve, reject } of jobs) {
        try {
          resolve(onMainThread(job));
        } catch (error) {
          reject(error instanceof Error ? error : new Error(String(error)));
        }
      }
    };
  } catch {
    worker = null;
  }
  return worker;
}

function onMainThread(job: JobBody): unknown {
  if (job.kind === "files") return job.files.map(({ path, bytes }) => readImportBytes(path, bytes));
  if (job.kind === "zip") return readZip(job.bytes);
  return inspectArchive(job.bytes);
}

// The bytes are copied, not transferred: a job the main thread takes over still needs them.
function send<T>(job: JobBody): Promise<T> {
  const target = startWorker();
  if (!target) return Promise.resolve().then(() => onMainThread(job) as T);
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    waiting.set(id, { job, resolve: resolve as (value: unknown) => void, reject });
    target.postMessage({ ...job, id });
  });
}

const bytesOf = async (file: Blob) => new Uint8Array(await file.arrayBuffer());

export function importReader() {
  return {
    async readFiles(entries: ImportEntry[]): Promise<ReadResult[]> {
      const files = await Promise.all(entries.map(async ({ file, path }) => ({ path, bytes: await bytesOf(file) })));
      return send<ReadResult[]>({ kind: "files", files });
    },
    async readZip(file: Blob): Promise<ZipResult> {
      const bytes = await bytesOf(file);
      return send<ZipResult>({ kind: "zip", bytes });
    },
    async inspectArchive(file: Blob): Promise<{ appArchive: boolean }> {
      const bytes = await bytesOf(file);
      return send<{ appArchive: boolean }>({ kind: "inspect", bytes });
    },
  };
}
