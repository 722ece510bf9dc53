import { expect, test } from "vitest";
import { externalTarget } from "./link_routing";
import { hostedAppOrigin } from "./service_origin";

const page = new URL("http://127.0.0.1:5274/projects/7?tab=brief");

test.each([
  { href: "https://example.org/a", target: "", opens: "https://example.org/a" },
  { href: "//example.org/b", target: "", opens: "http://example.org/b" },
  { href: "http://127.0.0.1:5275/", target: "", opens: "http://127.0.0.1:5275/" },
  { href: "/projects/8", target: "", opens: null },
  { href: "notes", target: "", opens: null },
  { href: "/terms?x=1#top", target: "_blank", opens: `${hostedAppOrigin}/terms?x=1#top` },
  { href: "#footnote-1", target: "_blank", opens: null },
  { href: "", target: "", opens: null },
  { href: null, target: "", opens: null },
  { href: "mailto:someone@example.org", target: "_blank", opens: null },
  { href: "javascript:void(0)", target: "", opens: null },
  { href: "http://[broken", target: "", opens: null },
])("$href (target $target) → $opens", ({ href, target, opens }) => {
  expect(externalTarget(href, target, page)).toBe(opens);
});
