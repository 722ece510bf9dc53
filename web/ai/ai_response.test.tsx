import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { Streamdown } from "streamdown/core";
import { AiResponse, components, rehypePlugins } from "./ai_response";

// The answer is rendered block by block; read as a whole, it must say what the renderer says
// when it is given the whole text at once. Wrappers of the blocks aside, the markup is the same.
const withoutWrappers = (html: string) => html.replace(/<\/?div[^>]*>/g, "").replace(/>\s+</g, "><");

const answers: [string, string][] = [
  ["paragraphs, bold and a list", "The **harbour** scene works.\n\n- the tide\n- the lamp\n\nThen the end."],
  ["a list that goes on after a paragraph-like item", "1. one\n\n2. two\n\n3. three\n\nAfter."],
  ["a fenced block holding a blank line", "Before.\n\n```\nfirst\n\nsecond\n```\n\nAfter."],
  ["a reference link defined at the end", "See [the log][log] for more.\n\nAnother paragraph.\n\n[log]: https://example.com/log"],
  ["a footnote", "A claim.[^1]\n\nMore text.\n\n[^1]: The source."],
  ["a setext heading", "Title\n=====\n\nBody text."],
  ["carriage returns", "One line.\r\n\r\nTwo lines\r\nhere."],
];

describe("an answer rendered in blocks", () => {
  // The renderer builds its pipeline once, on the first answer; a plugin that refuses its
  // options there throws once and is left out of every later answer.
  it("the first answer renders with the link hardening in place", () => {
    const html = renderToStaticMarkup(<AiResponse mode="static">{"[site](https://example.com) and [here](notes.md)"}</AiResponse>);
    expect(html).toContain('href="https://example.com/"');
    expect(html).not.toContain('notes.md"');
  });

  it.each(answers)("%s reads as the whole text rendered at once", (_name, markdown) => {
    const blocks = renderToStaticMarkup(<AiResponse mode="static">{markdown}</AiResponse>);
    const whole = renderToStaticMarkup(
      <Streamdown mode="static" parseIncompleteMarkdown={false} controls={false} rehypePlugins={rehypePlugins} components={components}>
        {markdown}
      </Streamdown>,
    );
    expect(withoutWrappers(blocks)).toBe(withoutWrappers(whole));
  });
});
