import { describe, expect, it } from "vitest";
import { linkAddress } from "./link_address";

describe("linkAddress", () => {
  it.each([
    ["https://x", { ok: true, href: "https://x" }],
    [" https://x ", { ok: true, href: "https://x" }],
    ["http://example.com/a?b=c#d", { ok: true, href: "http://example.com/a?b=c#d" }],
    ["mailto:a@b", { ok: true, href: "mailto:a@b" }],
    ["example.com", { ok: true, href: "https://example.com" }],
    ["sub.example.co.uk/path?q=1", { ok: true, href: "https://sub.example.co.uk/path?q=1" }],
    ["HTTPS://EXAMPLE.COM", { ok: true, href: "HTTPS://EXAMPLE.COM" }],
    ["javascript:alert(1)", { ok: false, reason: "scheme" }],
    ["JavaScript:alert(1)", { ok: false, reason: "scheme" }],
    ["data:text/html,<script>alert(1)</script>", { ok: false, reason: "scheme" }],
    ["file:///etc/passwd", { ok: false, reason: "scheme" }],
    ["java\nscript:alert(1)", { ok: false, reason: "malformed" }],
    ["java\tscript:alert(1)", { ok: false, reason: "malformed" }],
    ["mailto:nobody", { ok: false, reason: "malformed" }],
    ["http://", { ok: false, reason: "malformed" }],
    ["just words", { ok: false, reason: "malformed" }],
    ["localhost", { ok: false, reason: "malformed" }],
    ["//example.com", { ok: false, reason: "malformed" }],
    [`https://example.com/${"a".repeat(10_000)}`, { ok: false, reason: "too-long" }],
  ])("%j", (answer, expected) => {
    expect(linkAddress(answer)).toEqual(expected);
  });
});
