import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { AiResponse } from "./ai_response";

describe("an answer rendered", () => {
  // The renderer builds its pipeline once, on the first answer; a plugin that refuses its
  // options there throws once and is left out of every later answer.
  it("the first answer renders with the link hardening in place", () => {
    const html = renderToStaticMarkup(<AiResponse mode="static">{"[site](https://example.com) and [here](notes.md)"}</AiResponse>);
    expect(html).toContain('href="https://example.com/"');
    expect(html).not.toContain('notes.md"');
  });
});
