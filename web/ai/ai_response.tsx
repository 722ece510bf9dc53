// An answer's Markdown, rendered as it streams. Answers come from a model that may echo anything
// it read, so the renderer is locked down: raw HTML stays text (the core renderer without its
// raw-HTML pass), links open in the system browser and only for http and https addresses, and
// images are never fetched; their description is shown in their place. No plugin (highlighter,
// diagrams, maths) is loaded, so nothing comes from the network while an answer renders.
import { memo, useEffect, useState, type ComponentProps, type MouseEvent } from "react";
import type { Pluggable } from "unified";
import { harden } from "rehype-harden";
import { Streamdown, defaultRehypePlugins } from "streamdown/core";
import { openExternal } from "@/shell/bridge";
import { cn } from "@/shell/ui/cn";
import { createBlockSplitter, proseRuns, streamingProseRuns, type ProseRun } from "./answer_blocks";
import { safeLinkTarget } from "./chat_model";

export const rehypePlugins: Pluggable[] = Object.values<Pluggable>({
  ...defaultRehypePlugins,
  harden: [
    harden,
    {
      // Prefixes other than "*" need an origin to resolve relative links against, and without
      // one the plugin throws while the renderer builds its pipeline, which then goes on without
      // it. Any prefix, with only http and https as protocols, keeps the plugin in; AnswerLink
      // then drops every link that is not an absolute http or https address.
      allowedLinkPrefixes: ["*"],
      allowedImagePrefixes: [],
      allowedProtocols: ["http", "https"],
      allowDataImages: false,
      allowBlob: false,
      defaultOrigin: undefined,
    },
  ] as Pluggable,
});

function AnswerLink({ href, children, className }: ComponentProps<"a">) {
  const target = safeLinkTarget(href);
  if (!target) return <span className={className}>{children}</span>;
  const open = (event: MouseEvent) => {
    // The app's own window never navigates away; the opener hands the address to the browser.
    event.preventDefault();
    void openExternal(target);
  };
  return (
    <a href={target} onClick={open} rel="noopener noreferrer" className="underline underline-offset-2">
      {children}
    </a>
  );
}

function AnswerImage({ alt }: ComponentProps<"img">) {
  return alt ? <span className="text-muted-foreground">[{alt}]</span> : null;
}

export const components = { a: AnswerLink, img: AnswerImage };

// Each block is one Markdown block already. The renderer would otherwise split it again on
// every render with the Markdown lexer, whose heading rules are slow in WebKit's JavaScript
// engine: there the split took a third of what rendering the block took.
const asOneBlock = (markdown: string) => [markdown];

// One block of an answer. A closed block never changes, so it renders once and is kept; only
// the open block of a streaming answer renders on each update, with its unfinished Markdown
// (a bold not yet closed, a half-written link) repaired.
const AnswerBlock = memo(function AnswerBlock({ markdown, open }: { markdown: string; open: boolean }) {
  const prose = open ? streamingProseRuns(markdown) : proseRuns(markdown);
  if (prose) return <ProseBlock runs={prose} />;
  return (
    <Streamdown
      mode={open ? "streaming" : "static"}
      parseIncompleteMarkdown={open}
      rehypePlugins={rehypePlugins}
      components={components}
      controls={false}
      parseMarkdownIntoBlocksFn={asOneBlock}
    >
      {markdown}
    </Streamdown>
  );
});

// The renderer's markup for a paragraph block, drawn without it.
function ProseBlock({ runs }: { runs: ProseRun[] }) {
  return (
    <div className="space-y-4 whitespace-normal [&>*:first-child]:mt-0 [&>*:last-child]:mb-0">
      <p>
        {runs.map((run, i) =>
          run.bold ? (
            <span key={i} className="font-semibold" data-streamdown="strong">
              {run.text}
            </span>
          ) : (
            run.text
          ),
        )}
      </p>
    </div>
  );
}

export function AiResponse({ children, mode }: { children: string; mode: "static" | "streaming" }) {
  // Each answer splits its own text, so the split of the one that streams goes on from where
  // it was instead of starting over.
  const [splitter] = useState(createBlockSplitter);
  const blocks = splitter.split(children);
  return (
    <div
      className={cn(
        "quorvel-ai-response space-y-4 text-[13px] leading-relaxed [&>*:first-child]:mt-0 [&>*:last-child]:mb-0",
        "[&_blockquote]:border-l-2 [&_blockquote]:pl-3 [&_code]:rounded [&_code]:bg-muted [&_code]:px-1",
        "[&_pre]:overflow-x-auto [&_pre]:rounded [&_pre]:bg-muted [&_pre]:p-2",
        "[&_h1]:text-sm [&_h1]:font-semibold [&_h2]:text-sm [&_h2]:font-semibold [&_h3]:text-[13px] [&_h3]:font-semibold",
        "[&_ul]:list-disc [&_ul]:pl-5 [&_ol]:list-decimal [&_ol]:pl-5",
      )}
    >
      {blocks.map((markdown, i) => (
        <AnswerBlock key={i} markdown={markdown} open={mode === "streaming" && i === blocks.length - 1} />
      ))}
    </div>
  );
}

// Markdown of the kinds answers hold, with an unfinished bold at the end for the streaming repair.
const warmupSample = [
  "# Title\n\nA paragraph with **bold**, *emphasis*, `code` and a [link](https://example.org).",
  "- an item\n- another\n\n1. first\n2. second",
  "> A quotation.\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |",
  "The last words **still open",
];

// Once a page has rendered the sample, later chats (another project's) have nothing to warm.
let warmed = false;

/** Calls `run` when the page is idle: at once for a page without idle callbacks, after a moment. */
function whenIdle(run: () => void): () => void {
  if (typeof requestIdleCallback === "function") {
    const handle = requestIdleCallback(run, { timeout: 2_000 });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(run, 200);
  return () => clearTimeout(handle);
}

/**
 * Renders a short answer once, out of sight, while the page is idle. The first answer a page
 * renders pays for the renderer's first use (WebKit compiles its code and builds its pipeline
 * then), which held the window still as that answer began to stream.
 */
export function AiResponseWarmup() {
  const [step, setStep] = useState(() => (warmed ? warmupSample.length + 1 : 0));
  useEffect(() => {
    if (step > warmupSample.length) {
      warmed = true;
      return;
    }
    // One block per idle moment, so that typing in the composer never waits for the whole sample.
    return whenIdle(() => setStep(step + 1));
  }, [step]);
  if (step === 0 || step > warmupSample.length) return null;
  return (
    <div aria-hidden className="pointer-events-none invisible fixed top-0 left-0 h-0 w-80 overflow-hidden">
      <AiResponse mode={step < warmupSample.length ? "streaming" : "static"}>{warmupSample.slice(0, step).join("\n\n")}</AiResponse>
    </div>
  );
}
