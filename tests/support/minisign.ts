// A release publisher's key pair and minisign signature files, made with Node's Ed25519 the way
// minisign writes them, for tests of the desktop program's updater.
import { createHash, generateKeyPairSync, randomBytes, sign, type KeyObject } from "node:crypto";

export interface ReleaseSigner {
  /** The public key as the host is configured with it: Base64 of the two-line key file. */
  publicKey: string;
  /** The signature file of `file`, in Base64 as a release manifest carries it. */
  signature(file: Buffer, options?: { prehashed?: boolean; trustedComment?: string }): string;
}

export function makeReleaseSigner(): ReleaseSigner {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const keyId = randomBytes(8);
  const rawPublic = publicKey.export({ format: "der", type: "spki" }).subarray(-32);
  const keyLine = Buffer.concat([Buffer.from("Ed"), keyId, rawPublic]).toString("base64");
  const keyFile = `untrusted comment: minisign public key ${Buffer.from(keyId).reverse().toString("hex").toUpperCase()}\n${keyLine}\n`;
  const ed = (message: Buffer, key: KeyObject) => sign(null, message, key);
  return {
    publicKey: Buffer.from(keyFile).toString("base64"),
    signature(file, { prehashed = true, trustedComment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:quorvel` } = {}) {
      const signed = prehashed ? createHash("blake2b512").update(file).digest() : file;
      const signature = ed(signed, privateKey);
      const line = Buffer.concat([Buffer.from(prehashed ? "ED" : "Ed"), keyId, signature]).toString("base64");
      const global = ed(Buffer.concat([signature, Buffer.from(trustedComment)]), privateKey).toString("base64");
      const text = `untrusted comment: signature from minisign secret key\n${line}\ntrusted comment: ${trustedComment}\n${global}\n`;
      return Buffer.from(text).toString("base64");
    },
  };
}
