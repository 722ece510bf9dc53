// The files of a folder the host picked and read for the page (its web view cannot pick a
// folder): repeated {u32 path length, UTF-8 path, u64 size, bytes}, little-endian.

export interface PackedFile {
  path: string;
  bytes: Uint8Array;
}

export function unpackFolder(packed: Uint8Array): PackedFile[] {
  const view = new DataView(packed.buffer, packed.byteOffset, packed.byteLength);
  const decoder = new TextDecoder();
  const files: PackedFile[] = [];
  let at = 0;
  while (at < packed.length) {
    if (at + 4 > packed.length) throw new Error("The folder's files arrived cut short.");
    const pathLength = view.getUint32(at, true);
    const sizeAt = at + 4 + pathLength;
    if (sizeAt + 8 > packed.length) throw new Error("The folder's files arrived cut short.");
    const size = Number(view.getBigUint64(sizeAt, true));
    const start = sizeAt + 8;
    if (start + size > packed.length) throw new Error("The folder's files arrived cut short.");
    files.push({ path: decoder.decode(packed.subarray(at + 4, sizeAt)), bytes: packed.subarray(start, start + size) });
    at = start + size;
  }
  return files;
}
