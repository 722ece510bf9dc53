// Opening a ZIP (an archive or a Word file) without letting it fill the memory. The sizes are
// read from the archive's directory before anything is unpacked; fflate never writes past the
// size an entry declares, so an entry that lies about its size only comes out cut short.

import { unzipSync } from "fflate";

export const UNPACKED_LIMIT_BYTES = 512 * 1024 * 1024;
/** Text compresses well, but not a hundredfold; a bomb does, and the small ones are harmless. */
export const EXPANSION_LIMIT = 100;
const EXPANSION_FLOOR_BYTES = 1024 * 1024;

/** The archive is not opened because of what it would unpack to. */
export class ArchiveLimitError extends Error {
  override name = "ArchiveLimitError";
}

export class UnreadableArchiveError extends Error {
  override name = "UnreadableArchiveError";
}

export interface UnzipLimits {
  totalBytes: number;
  expansion: number;
  /** Check the sizes only and unpack nothing. */
  countOnly?: boolean;
}

export function unzipBounded(
  bytes: Uint8Array,
  wanted: (name: string) => boolean = () => true,
  limits: UnzipLimits = { totalBytes: UNPACKED_LIMIT_BYTES, expansion: EXPANSION_LIMIT },
): Record<string, Uint8Array> {
  let total = 0;
  let packed = 0;
  try {
    unzipSync(bytes, {
      filter: (entry) => {
        if (!wanted(entry.name)) return false;
        total += entry.originalSize;
        packed += entry.size;
        return false;
      },
    });
  } catch {
    throw new UnreadableArchiveError("The file is not a readable ZIP archive.");
  }
  const limitMiB = Math.round(limits.totalBytes / (1024 * 1024));
  if (total > limits.totalBytes) {
    throw new ArchiveLimitError(`This archive would unpack to more than ${limitMiB} MiB, so Quorvel did not open it.`);
  }
  if (total > EXPANSION_FLOOR_BYTES && total > packed * limits.expansion) {
    throw new ArchiveLimitError(
      `This archive would grow more than ${limits.expansion} times when unpacked, far more than text does, so Quorvel did not open it.`,
    );
  }
  if (limits.countOnly) return {};
  try {
    return unzipSync(bytes, { filter: (entry) => wanted(entry.name) });
  } catch {
    throw new UnreadableArchiveError("The file is not a readable ZIP archive.");
  }
}
