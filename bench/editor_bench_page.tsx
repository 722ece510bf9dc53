// The page of the editor benchmark: the document editor on each surface with a generated
// manuscript ("?words=", 200,000 when not given), beside a bare rich-text editor and a bare code
// editor holding the same text. The
// runner (bench/editor_bench.ts) drives it in Chromium and in the host's WebKitGTK window.
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { flushSync } from "react-dom";
import { markdown } from "@codemirror/lang-markdown";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { Editor } from "@tiptap/core";
import { Highlight } from "@tiptap/extension-highlight";
import { Subscript } from "@tiptap/extension-subscript";
import { Superscript } from "@tiptap/extension-superscript";
import { TextAlign } from "@tiptap/extension-text-align";
import { StarterKit } from "@tiptap/starter-kit";
import { setApiTokenGetter } from "@/api/client";
import { documentContentText, type ContentNode } from "@/editor/document/document_content";
import { DocumentEditor } from "@/editor/document_editor";
import { createHeadlessEditor } from "@/editor/extensions/editor_extensions";
import { markdownToDocument } from "@/editor/document/markdown_reader";
import { serializeDocumentMarkdown } from "@/editor/document/markdown_writer";
import { EditorSnapshotHistory } from "@/editor/editing/snapshot_history";
import { LocaleProvider } from "@/i18n/locale_provider";
import { ConfirmProvider } from "@/shell/confirm";
import { useWritingPreferencesStore, type EditorViewMode } from "@/typography/writing_preferences";
import { generateManuscript } from "../tests/support/manuscript";
import { docNode } from "../tests/support/projects";

setApiTokenGetter(async () => "bench-token");

const words = Number(new URLSearchParams(location.search).get("words")) || 200_000;
const { tree, notes } = generateManuscript({ words });
const text = documentContentText(tree);
// The stored form the editor receives from the service, made once before any clock runs: the
// bare editors are given their content ready too.
const storedJson = JSON.stringify(tree);
const markdownText = serializeDocumentMarkdown(tree, notes);
// The editor here is given no notes.
const ourMarkdownLength = serializeDocumentMarkdown(tree).length;
const frame = () => new Promise<number>((done) => requestAnimationFrame(() => done(performance.now())));
// The end of a change as the writer sees it: the next frame laid out and painted. A time that
// ends at the frame callback leaves that frame's layout and paint out (and makes a frame the floor
// of every figure); a message posted from the callback runs once the engine has rendered the frame.
const paintedFrame = () =>
  new Promise<number>((done) =>
    requestAnimationFrame(() => {
      void document.documentElement.offsetHeight;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done(performance.now());
      channel.port2.postMessage(null);
    }),
  );

const host = document.getElementById("root")!;
let root: Root | null = null;
let bareEditor: Editor | null = null;
let bareView: EditorView | null = null;

function clear() {
  root?.unmount();
  root = null;
  bareEditor?.destroy();
  bareEditor = null;
  bareView?.destroy();
  bareView = null;
  host.replaceChildren();
}

// The bare schema has no footnotes or breaks: the same document with breaks as rules.
const withoutOwnNodes = (node: ContentNode): ContentNode[] => {
  if (node.type === "footnoteReference") return [];
  if (node.type === "pageBreak") return [{ type: "horizontalRule" }];
  return [{ ...node, ...(node.content ? { content: node.content.flatMap(withoutOwnNodes) } : {}) }];
};
const bareTree = withoutOwnNodes(tree)[0];

const firstText = (node: ContentNode): ContentNode | undefined =>
  node.type === "text" ? node : node.content?.reduce<ContentNode | undefined>((found, child) => found ?? firstText(child), undefined);

const scroller = (element: HTMLElement) => {
  element.style.cssText = "height: 100vh; overflow: auto";
  return element;
};

type Kind = EditorViewMode | "bare-tiptap" | "bare-codemirror" | "bare-textarea";

const keyLatencies: number[] = [];
let pendingKeys = 0;
let keysSeen = 0;
window.addEventListener(
  "keydown",
  (event) => {
    if (event.key.length !== 1) return;
    keysSeen += 1;
    const start = performance.now();
    pendingKeys += 1;
    void paintedFrame().then((end) => {
      keyLatencies.push(end - start);
      pendingKeys -= 1;
    });
  },
  true,
);

const bench = {
  words,
  async open(kind: Kind, options: { numbers?: boolean; spaces?: boolean } = {}): Promise<number> {
    clear();
    await frame();
    const start = performance.now();
    if (kind === "bare-tiptap") {
      const element = scroller(document.createElement("div"));
      host.appendChild(element);
      bareEditor = new Editor({
        element,
        extensions: [
          StarterKit.configure({ undoRedo: false }),
          Highlight,
          Subscript,
          Superscript,
          TextAlign.configure({ types: ["heading", "paragraph"] }),
        ],
        content: bareTree as never,
      });
    } else if (kind === "bare-codemirror") {
      const element = scroller(document.createElement("div"));
      host.appendChild(element);
      bareView = new EditorView({
        parent: element,
        state: EditorState.create({ doc: markdownText, extensions: [markdown(), EditorView.lineWrapping] }),
      });
    } else if (kind === "bare-textarea") {
      // What the engine itself costs to lay out the manuscript's Markdown in a text area with the
      // markup surface's font and column.
      const area = document.createElement("textarea");
      area.style.cssText =
        "display: block; width: 760px; max-width: 100%; height: 100vh; margin: 0 auto; padding: 0; resize: none; " +
        "font: 18px/1.85 Georgia, 'Times New Roman', Times, serif";
      area.value = markdownText;
      host.appendChild(area);
    } else {
      useWritingPreferencesStore.getState().setPreferences({
        editorViewMode: kind,
        showParagraphNumbers: !!options.numbers,
        showSpaces: !!options.spaces,
        showBlockEndMarks: !!options.spaces,
      });
      const document = docNode("bench-doc", null, 0, {
        projectId: "bench-project",
        title: "Manuscript",
        contentJson: storedJson,
        contentText: text,
        createdAt: "2026-01-01T00:00:00.000Z",
        updatedAt: "2026-01-01T00:00:00.000Z",
      });
      root = createRoot(host);
      flushSync(() =>
        root!.render(
          <StrictMode>
            <LocaleProvider>
              <ConfirmProvider>
                <div style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
                  <DocumentEditor document={document} />
                </div>
              </ConfirmProvider>
            </LocaleProvider>
          </StrictMode>,
        ),
      );
    }
    const shown = (await paintedFrame()) - start;
    // A long text's surface shows its first blocks first; this is when it holds all of the text.
    bench.lastWholeMs = NaN;
    if (kind === "hybrid" || kind === "markup") {
      const view = () => EditorView.findFromDOM(host.querySelector<HTMLElement>(".cm-editor")!);
      while ((view()?.state.doc.length ?? 0) < ourMarkdownLength) await new Promise((done) => setTimeout(done, 0));
      bench.lastWholeMs = (await paintedFrame()) - start;
    }
    return shown;
  },
  /** After opening a text surface: from the start of the opening to the frame that has the whole text in it. */
  lastWholeMs: NaN,

  /** Puts the caret in the middle of the text of the open editor (or at the end of the line at `at` of a text area) and focuses it. */
  caretToMiddle(at = 0.5): void {
    const view =
      bareView ??
      (document.querySelector(".cm-editor") ? EditorView.findFromDOM(document.querySelector<HTMLElement>(".cm-editor")!) : null);
    if (view) {
      const middle = view.state.doc.lineAt(Math.floor(view.state.doc.length / 2)).to;
      view.focus();
      view.dispatch({ selection: { anchor: middle }, scrollIntoView: true });
      return;
    }
    const area = document.querySelector<HTMLTextAreaElement>("textarea");
    if (area) {
      const middle = area.value.indexOf("\n", Math.floor(area.value.length * at));
      area.focus();
      area.setSelectionRange(middle, middle);
      return;
    }
    const pm = document.querySelector<HTMLElement>(".ProseMirror") as HTMLElement & { editor?: Editor };
    const editor = bareEditor ?? pm.editor!;
    const size = editor.state.doc.content.size;
    let target = Math.floor(size / 2);
    editor.state.doc.nodesBetween(target, target + 1, (node, pos) => {
      if (node.isTextblock) target = pos + node.nodeSize - 1;
      return !node.isTextblock;
    });
    editor.commands.focus(target);
    editor.commands.scrollIntoView();
  },

  /**
   * A text area holding the manuscript's Markdown with no editor around it: with `surface`, in the
   * markup surface's own elements and classes, else with the engine's default style; `style` and
   * `attributes` then change it. `fullHeight` makes the area as tall as its text inside a scrolling parent.
   */
  async openTextarea(
    options: { surface?: boolean; style?: string; attributes?: Record<string, string>; fullHeight?: boolean } = {},
  ): Promise<number> {
    clear();
    await frame();
    const start = performance.now();
    const area = document.createElement("textarea");
    area.value = markdownText;
    let outer: HTMLElement;
    if (options.surface) {
      outer = document.createElement("div");
      outer.className = "quorvel-writing-surface relative min-h-0 flex-1 overflow-auto";
      outer.style.cssText =
        "height: 100vh; --quorvel-editor-font-size: 18px; --quorvel-editor-line-height: 1.85; --quorvel-editor-column-width: 72cqi; --quorvel-editor-max-width: 760px";
      outer.style.setProperty("--quorvel-editor-font-family", 'Georgia, "Times New Roman", Times, serif');
      const edges = document.createElement("div");
      edges.className = "quorvel-writing-edges quorvel-writing-edges-markup relative h-full";
      area.className = "quorvel-markup-column quorvel-editor relative block h-full w-full resize-none bg-transparent outline-none";
      area.spellcheck = true;
      edges.appendChild(area);
      outer.appendChild(edges);
    } else {
      outer = scroller(document.createElement("div"));
      area.style.cssText = "width: 760px; height: 100%";
      outer.appendChild(area);
    }
    if (options.style) area.style.cssText += `;${options.style}`;
    for (const [name, value] of Object.entries(options.attributes ?? {})) area.setAttribute(name, value);
    host.appendChild(outer);
    if (options.fullHeight) {
      outer.style.overflow = "auto";
      area.style.overflow = "hidden";
      area.style.height = `${area.scrollHeight}px`;
    }
    return (await paintedFrame()) - start;
  },

  /** The latencies measured since the last call, once every key pressed so far has been painted. */
  async takeKeyLatencies(): Promise<number[]> {
    for (const deadline = performance.now() + 30_000; pendingKeys > 0 && performance.now() < deadline;) await frame();
    return keyLatencies.splice(0);
  },

  /** How many character keys the page has taken so far: a runner that presses keys outside the browser paces them by it. */
  keysSeen(): number {
    return keysSeen;
  },

  async find(query: string): Promise<void> {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "f", ctrlKey: true }));
    await frame();
    await frame();
    const input = document.querySelector<HTMLInputElement>("[data-find-bar] input")!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, query);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await frame();
  },

  async switchTo(label: string): Promise<number> {
    const button = document.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!;
    const start = performance.now();
    button.click();
    return (await paintedFrame()) - start;
  },

  /**
   * Time to read the manuscript's Markdown back into a tree in an editor that is never shown, as a
   * text surface's save does: first with nothing read before, then after one word typed in the
   * middle (the parser keeps what it lexed in its last reading).
   */
  read(): { firstMs: number; afterEditMs: number } {
    const editor = createHeadlessEditor();
    try {
      let start = performance.now();
      markdownToDocument(markdownText, editor);
      const firstMs = performance.now() - start;
      const middle = markdownText.indexOf(" ", markdownText.length / 2);
      const times: number[] = [];
      for (let i = 0; i < 3; i += 1) {
        const edited = `${markdownText.slice(0, middle)} word${i}${markdownText.slice(middle)}`;
        start = performance.now();
        markdownToDocument(edited, editor);
        times.push(performance.now() - start);
      }
      return { firstMs, afterEditMs: times.sort((a, b) => a - b)[1] };
    } finally {
      editor.destroy();
    }
  },

  async undo(): Promise<number> {
    const button = document.querySelector<HTMLButtonElement>('button[aria-label="Undo"]')!;
    const start = performance.now();
    button.click();
    return (await paintedFrame()) - start;
  },

  /**
   * Time to take and record one snapshot of each kind; then keeps a history of 60 whole trees
   * that share nothing (as loading whole documents makes them), whose heap the runner measures
   * around this call.
   */
  history(): { recordFormattedMs: number; recordMarkdownMs: number } {
    const history = new EditorSnapshotHistory();
    history.reset({ surface: "markdown", markdownText });
    let start = performance.now();
    history.record({ surface: "formatted", contentJson: JSON.parse(JSON.stringify(tree)), contentText: documentContentText(tree) });
    const recordFormattedMs = performance.now() - start;
    start = performance.now();
    history.record({ surface: "markdown", markdownText: `${markdownText} ` });
    const recordMarkdownMs = performance.now() - start;
    const kept = new EditorSnapshotHistory();
    for (let i = 0; i < 60; i += 1) {
      const copy = JSON.parse(JSON.stringify(tree)) as ContentNode;
      // Each state one edit apart, as typing makes them: the history keeps no state twice in a row.
      firstText(copy)!.text += ` ${i}`;
      kept.record({ surface: "formatted", contentJson: copy, contentText: documentContentText(copy) });
    }
    (window as unknown as { keptHistory: unknown }).keptHistory = kept;
    return { recordFormattedMs, recordMarkdownMs };
  },
};

(window as unknown as { bench: typeof bench }).bench = bench;
