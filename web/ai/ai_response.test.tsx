import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { Streamdown } from "streamdown/core";
import { AiResponse, components, rehypePlugins } from "./ai_response";
import { proseRuns, streamingProseRuns } from "./answer_blocks";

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

describe("finished prose drawn without the renderer", () => {
  const rendered = (markdown: string) =>
    renderToStaticMarkup(
      <Streamdown
        mode="static"
        parseIncompleteMarkdown={false}
        controls={false}
        rehypePlugins={rehypePlugins}
        components={components}
        parseMarkdownIntoBlocksFn={(text: string) => [text]}
      >
        {markdown}
      </Streamdown>,
    );
  const inner = (html: string) => html.replace(/^<div class="quorvel-ai-response[^"]*">/, "").replace(/<\/div>$/, "");

  it.each([
    ["a sentence", "The tide came in at dusk."],
    ["a soft line break", "The tide came in\nat dusk."],
    ["bold inside, at the start and before a full stop", "**Dusk** came, and **the tide** with it, then **night**."],
    ["the blank lines that end a block", "The tide came in.\n\n"],
    ["letters of other scripts, quotes, brackets and dashes", "Élan, Straße and ‘no’ — “quoted” (aside): Москва, 東京!"],
    ["a number that is no list marker", "1999 was the year; 12 boats left."],
    ["streamed pieces with bold", "w0 w1 w2 **w3 w4 w5** w6 w7.\n\n"],
  ])("%s: the renderer's markup", (_name, markdown) => {
    expect(proseRuns(markdown)).not.toBeNull();
    expect(inner(renderToStaticMarkup(<AiResponse mode="static">{markdown}</AiResponse>))).toBe(rendered(markdown));
  });

  it.each([
    ["a link", "See [the log](https://example.com)."],
    ["an address", "See https://example.com today."],
    ["a bare domain", "See www.example.com today."],
    ["an email address", "Write to me@example.com today."],
    ["emphasis", "A *quiet* night."],
    ["underscores", "A _quiet_ night."],
    ["code", "Run `make` now."],
    ["HTML", "A <b>bold</b> claim."],
    ["a character reference", "Fish &amp; chips."],
    ["a heading", "# The end"],
    ["a list item", "- the tide"],
    ["a numbered item", "1. the tide"],
    ["a quotation", "> the tide"],
    ["a hard break", "The tide  \ncame in."],
    ["a backslash break", "The tide\\\ncame in."],
    ["an unclosed bold", "The **tide came in."],
    ["a bold opening on a space", "The ** tide** came."],
    ["a bold followed by a letter", "The **tide**s came."],
    ["a bold after a letter", "The x**tide** came."],
    ["strikethrough", "The ~~tide~~ came."],
    ["a table row", "a | b"],
    ["a setext heading", "Title\n====="],
    ["a tab", "The\ttide."],
    ["maths", "The $x$ tide."],
    ["two paragraphs", "One.\n\nTwo."],
  ])("%s goes to the renderer", (_name, markdown) => {
    expect(proseRuns(markdown)).toBeNull();
  });
});

describe("prose still streaming, drawn without the renderer", () => {
  const streamed = (markdown: string) =>
    renderToStaticMarkup(
      <Streamdown mode="streaming" parseIncompleteMarkdown controls={false} rehypePlugins={rehypePlugins} components={components}>
        {markdown}
      </Streamdown>,
    );

  it("every cut of a streamed answer shows what the renderer shows for it", () => {
    const answer =
      "w0 w1 **w2 w3** w4.\n\nw5 **w6** w7, **w8 w9** (then) Élan “quoted” — 1999.\nA second line **ends bold**\n\nw10 ** w11 *w12* **w13.** w14";
    for (let end = 1; end <= answer.length; end += 1) {
      const cut = answer.slice(0, end);
      expect(withoutWrappers(renderToStaticMarkup(<AiResponse mode="streaming">{cut}</AiResponse>)), JSON.stringify(cut)).toBe(
        withoutWrappers(streamed(cut)),
      );
    }
  });

  it.each([
    ["a word cut short", "The tide came in at du"],
    ["a piece ending in a space", "w0 w1 w2 "],
    ["a bold still open", "w0 w1 **w2 w3"],
    ["a bold still open, then a space", "w0 **w1** w2 **w3 "],
    ["a finished paragraph", "w0 w1.\n\n"],
  ])("%s is drawn without the renderer", (_name, markdown) => {
    expect(streamingProseRuns(markdown)).not.toBeNull();
  });

  it.each([
    ["a bold just opened", "w0 w1 **"],
    ["an emphasis mark", "w0 w1 *"],
    ["a bold opening on a space", "w0 ** w1"],
    ["a bold still open after a full stop", "w0 **w1."],
    ["a space before a line break", "w0 w1 \n"],
  ])("%s goes to the renderer", (_name, markdown) => {
    expect(streamingProseRuns(markdown)).toBeNull();
  });
});
