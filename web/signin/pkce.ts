// Proof Key for Code Exchange (RFC 7636, method S256) and the random texts of a sign-in,
// drawn from the platform's cryptographic source.

/** Standard Base64 with "+" → "-", "/" → "_" and the trailing "=" removed. */
export function base64UrlEncode(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** n random bytes as base64url text: 32 bytes give 43 characters, 16 give 22. */
export function randomUrlToken(n = 32): string {
  const bytes = new Uint8Array(n);
  crypto.getRandomValues(bytes);
  return base64UrlEncode(bytes);
}

/** The S256 challenge of a verifier: its SHA-256 digest, base64url-encoded. */
export async function pkceChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64UrlEncode(new Uint8Array(digest));
}
