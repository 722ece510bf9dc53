// What the link prompt accepts as an address. A link typed here ends up in exported HTML, EPUB and
// PDF files, where a "javascript:" or "data:" address would run or open something in the reader's
// program, so only web and mail addresses pass; a bare domain is taken as a web address.

export const longestLinkAddress = 2048;

export type LinkAddress = { ok: true; href: string } | { ok: false; reason: "scheme" | "malformed" | "too-long" };

const allowedSchemes = new Set(["http:", "https:", "mailto:"]);
const bareDomain = /^(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,}(?::\d{1,5})?(?:[/?#]\S*)?$/i;
const hasScheme = /^[a-z][a-z0-9+.-]*:/i;

/** The address for a non-blank answer of the link prompt (blank removes the link and is the caller's). */
export function linkAddress(answer: string): LinkAddress {
  const text = answer.trim();
  if (text.length > longestLinkAddress) return { ok: false, reason: "too-long" };
  // Browsers drop tabs and line breaks inside an address, which would let "java\nscript:" through.
  if (!text || /[\s\u0000-\u001f\u007f]/.test(text)) return { ok: false, reason: "malformed" };
  const href = hasScheme.test(text) ? text : bareDomain.test(text) ? `https://${text}` : null;
  if (!href) return { ok: false, reason: "malformed" };
  let parsed: URL;
  try {
    parsed = new URL(href);
  } catch {
    return { ok: false, reason: "malformed" };
  }
  if (!allowedSchemes.has(parsed.protocol)) return { ok: false, reason: "scheme" };
  if (parsed.protocol === "mailto:" ? !/^[^@]+@[^@]+$/.test(decodeURIComponent(parsed.pathname)) : !parsed.hostname)
    return { ok: false, reason: "malformed" };
  return { ok: true, href };
}
