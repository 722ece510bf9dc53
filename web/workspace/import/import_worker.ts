// Reading imported files away from the page's main thread: a long Word file or an archive of a
// thousand chapters takes seconds to unpack and convert, and the window must keep answering.

import { inspectArchive, readImportBytes, readZip } from "./import_reading";
import type { ImportJob, ImportJobAnswer } from "./import_worker_client";

function perform(job: ImportJob): unknown {
  if (job.kind === "files") return job.files.map(({ path, bytes }) => readImportBytes(path, bytes));
  if (job.kind === "zip") return readZip(job.bytes);
  return inspectArchive(job.bytes);
}

self.onmessage = (event: MessageEvent<ImportJob>) => {
  const job = event.data;
  let answer: ImportJobAnswer;
  try {
    answer = { id: job.id, ok: true, value: perform(job) };
  } catch (error) {
    const failure = error instanceof Error ? error : new Error(String(error));
    answer = { id: job.id, ok: false, name: failure.name, message: failure.message };
  }
  self.postMessage(answer);
};
