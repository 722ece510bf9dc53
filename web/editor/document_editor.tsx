// The middle column of the workspace: one document on one of three surfaces over the same content
// ("formatted" rich text, "hybrid" Markdown in a code editor, "markup" Markdown in a text area),
// with the one undo history they share, find and replace, and passage reveal.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Editor } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { EditorContent } from "@tiptap/react";
import { msg } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import { publishDocumentWritten } from "@/api/client";
import type { Annotation, DocumentNode, Id } from "@/api/model";
import { renameDocumentOrQueue } from "@/api/offline_queue";
import { resolveLocalId } from "@/api/offline_store";
import type { Translate } from "@/i18n/locale_provider";
import { Button, cn } from "@/shell/ui";
import { useWritingPreferencesStore } from "@/typography/writing_preferences";
import { WritingPreferencesSheet } from "@/typography/writing_preferences_sheet";
import { EditorFooter } from "./chrome/editor_footer";
import { EditorHeader } from "./chrome/editor_header";
import type { ReviewRequestOptions } from "./chrome/assistant_requests";
import { EditorToolbar } from "./chrome/editor_toolbar";
import { SurfaceToolbar } from "./chrome/surface_toolbar";
import { FindBar } from "./chrome/find_bar";
import { DocumentStatsStrip } from "./chrome/editor_stats_strip";
import { EditorTips } from "./chrome/editor_tips";
import { useEditorMenus } from "./chrome/use_editor_menus";
import { useEditorStats } from "./chrome/use_editor_stats";
import { CombinedReadingView } from "./combined_reading_view";
import { documentContentText, emptyDocument, readStoredContent, type ContentNode } from "./document/document_content";
import type { NoteComment } from "./document/note_comments";
import { isDefaultFirstDocumentTitle } from "./document/default_titles";
import { afterNextPaint } from "./editing/after_paint";
import { historyKey } from "./editing/editing_keys";
import { FindMatchTracking } from "./editing/match_tracking";
import { nextTask } from "./editing/pending_save";
import type { RevealRequest } from "./editing/reveal";
import { useSurfaceHandles } from "./editing/surface_handles";
import { useContentLoading } from "./editing/use_content_loading";
import { useDocumentsReplaced } from "./editing/use_documents_replaced";
import { useFind } from "./editing/use_find";
import { useHistoryApply } from "./editing/use_history_apply";
import { useNarrowLayoutFocus } from "./editing/use_narrow_layout";
import { useReveal } from "./editing/use_reveal";
import { useRichExtensionState } from "./editing/use_rich_extension_state";
import { useRichTextInstance } from "./editing/use_rich_text_instance";
import { useSelectionReport } from "./editing/use_selection_report";
import { useHistoryInputs, useSharedHistory } from "./editing/use_shared_history";
import { useSurfaceState, useSurfaceSwitch } from "./editing/use_surface_switch";
import { showContentOn, useSplitAtCaret } from "./editing/use_split_at_caret";
import { useSurfaceText } from "./editing/use_surface_text";
import { EmptyState } from "./empty_state";
import { createEditorExtensions } from "./extensions/editor_extensions";
import { renumberFootnotes } from "./extensions/renumber_footnotes";
import type { ContentPayload, ContentSavedPayload } from "./saving/editor_saving";
import { renameOpenDocument } from "./saving/rename";
import { reportSaveStatus } from "./saving/save_status";
import { useAutosave } from "./saving/use_autosave";
import { VersionsMenu } from "./saving/versions_menu";
import { HybridEditor } from "./surfaces/hybrid_editor";
import { MarkupArea } from "./surfaces/markup_area";
import { looksLikeMarkdown, normalizePasteWithHtml, plainTextToSlice } from "./surfaces/paste";
import { typographyStyle } from "./surfaces/typography_style";
import "./extensions/rich_text_extensions.css";
import "./surfaces/writing_surface.css";

export type { Surface } from "./editing/surface_switch";

export type { RevealRequest };

export type DocumentEditorProps = {
  document: DocumentNode | null;
  selectedDocuments?: DocumentNode[];
  annotations?: Annotation[];
  revealRequest?: RevealRequest | null;
  editorMode?: "document" | "projectBrief";
  briefCharacters?: number;
  onOpenProjectBrief?: () => void;
  projectLanguage?: string;
  detectedLanguage?: string;
  onProjectLanguageChange?: (language: string) => void | Promise<void>;
  isFocusMode?: boolean;
  onFocusModeChange?: (flag: boolean) => void;
  isMobileEditorFocused?: boolean;
  onMobileEditorFocusChange?: (flag: boolean) => void;
  onReviewRequest?: (text: string, options?: ReviewRequestOptions) => void;
  onOpenQuorvelChat?: () => void;
  onAskQuorvel?: (text: string) => void;
  onOpenAISettings?: () => void;
  isAwaitingContent?: boolean;
  /** Why the awaited content did not come; the editor offers to ask again instead of a blank page. */
  contentLoadError?: string;
  onRetryContent?: () => void;
  onDocumentSplit?: (documentId: Id) => Promise<void>;
  hasEverScannedAnything?: boolean;
  hasUsedConnectorAnywhere?: boolean;
  onCreateProject?: () => Promise<void> | void;
  onExploreSample?: () => Promise<void> | void;
  onCreateDocument?: () => Promise<void> | void;
  onContentSaved?: (payload: ContentSavedPayload) => void;
  onContentParked?: (payload: { documentId: Id } & ContentPayload) => void;
  onTextSelectionChange?: (text: string) => void;
  onAddAnnotation?: (input: { rangeFrom: number; rangeTo: number; quote: string; body: string }) => Promise<Id> | Id;
  onUpdateAnnotation?: (id: Id, body: string) => void;
  onConflictCopy?: (input: { title: string } & ContentPayload) => Promise<void>;
  onChanged?: () => Promise<void>;
};

export { isDefaultFirstDocumentTitle };

// One empty list for every render without notes: the notes' effects run when the list changes.
const NO_ANNOTATIONS: Annotation[] = [];

function shownNotes(annotations: Annotation[]): NoteComment[] {
  return annotations.filter((a) => a.state !== "ignored").map((a) => ({ id: a.id, body: a.body, quote: a.quote }));
}

export function DocumentEditor(props: DocumentEditorProps) {
  const { document: openDocument, selectedDocuments = [] } = props;
  if (selectedDocuments.length > 1) return <CombinedReadingView documents={selectedDocuments} />;
  if (!openDocument) {
    if (props.isAwaitingContent) {
      if (props.contentLoadError !== undefined) return <ContentLoadError message={props.contentLoadError} onRetry={props.onRetryContent} />;
      return <main data-writing-area className="flex-1" />;
    }
    return <EmptyState {...props} />;
  }
  return <EditingView {...props} document={openDocument} />;
}

type EditingProps = DocumentEditorProps & { document: DocumentNode };

function EditingView(props: EditingProps) {
  const { document: doc, annotations = NO_ANNOTATIONS, editorMode = "document" } = props;
  const { t } = useLingui();
  const preferences = useWritingPreferencesStore();
  const [surface, setSurface] = useSurfaceState();
  const [reloadCount, setReloadCount] = useState(0);
  const [revision, setRevision] = useState(0);
  const [preferencesOpen, setPreferencesOpen] = useState(false);

  // Latest values for callbacks that outlive a render (editor handlers, timers, page events).
  const latest = useRef(props);
  latest.current = props;
  const openDocumentId = useCallback(() => latest.current.document?.id, []);
  const handles = useSurfaceHandles(surface);
  const { editor: editorRef, hybrid, markupArea } = handles;
  const surfaceElement = useRef<HTMLDivElement | null>(null);
  const notes = useMemo(() => shownNotes(annotations), [annotations]);
  const notesRef = useRef(notes);
  notesRef.current = notes;

  // The revision only feeds the find matches; without a query a keystroke needs no new render.
  const [tracking] = useState(() => new FindMatchTracking());
  const bump = useCallback(() => {
    if (tracking.query.trim()) setRevision((n) => n + 1);
  }, [tracking]);
  const bumpForRichChange = (doc: PmNode, transactions: readonly Transaction[]) => {
    if (tracking.richChangeShows(handles.surface.current, doc, transactions)) bump();
  };

  // Shows a content the editor did not load itself (the parked text it is about to send).
  const showContentRef = useRef<(content: ContentPayload) => void>(() => undefined);
  const refreshVersions = useRef<() => Promise<void>>(async () => undefined);
  const [previewOpen, setPreviewOpen] = useState(false);
  const autosave = useAutosave(doc, () => ({
    onContentSaved: latest.current.onContentSaved,
    onContentParked: latest.current.onContentParked,
    onConflictCopy: latest.current.onConflictCopy,
    onChanged: latest.current.onChanged,
    reload: () => setReloadCount((n) => n + 1),
    showContent: (content) => showContentRef.current(content),
    refreshVersions: () => refreshVersions.current(),
  }));
  const { history, canUndo, canRedo, apply: applyEntry } = useSharedHistory(handles);
  const runHistory = useCallback((direction: "undo" | "redo") => history.run(direction), [history]);
  const textSurface = useSurfaceText({ handles, autosave, openDocumentId, notes: notesRef, history, tracking, bump });

  // One rich-text instance per document; a document that only got its service id keeps its own.
  const identity = useRef<{ id: Id | null; key: Id | null }>({ id: null, key: null });
  if (doc.id !== identity.current.id) {
    const previous = identity.current.id;
    const rekeyed = previous !== null && resolveLocalId(previous) === doc.id;
    identity.current = { id: doc.id, key: rekeyed ? identity.current.key : doc.id };
    // A text surface is made holding its document's text: one made with the text shown before
    // would take the whole new manuscript as one edit, and parse it again, before its first frame.
    if (!rekeyed && surface !== "formatted") textSurface.openStoredMarkdown(doc);
  }
  const instanceKey = identity.current.key;
  const markdownText = handles.markdown.shown;
  const currentMarkdown = useCallback(() => handles.markdown.shown, [handles]);
  // A long text's surface shows its first blocks in the first frame, and the rest right after.
  useEffect(() => (handles.markdown.partial ? afterNextPaint(textSurface.finishOpening) : undefined), [instanceKey, handles, textSurface]);

  const documentId = doc.id;
  const stats = useEditorStats(handles);
  const selection = useSelectionReport(handles, (text) => {
    stats.selected(text);
    latest.current.onTextSelectionChange?.(text);
  });
  // Writing a long manuscript's tree and its text out for a save each hold the page for a while:
  // each is a task of its own, between which the writer's next keys are taken.
  const richPayload = async (editor: Editor): Promise<ContentPayload> => {
    const doc = editor.state.doc;
    const tree = doc.toJSON() as ContentNode;
    await nextTask();
    const contentText = documentContentText(tree);
    await nextTask();
    return { contentJson: tree, contentText };
  };

  // The instance starts empty: a text surface shows the stored tree's Markdown and never reads the
  // hidden instance before putting a tree into it (switching to "formatted", a save and a split
  // parse the Markdown into it first), and on "formatted" the content is loaded once the instance
  // is in the page. Mounting the instance redraws its whole document (its node views are set
  // again) and configures its plugins anew, so a document built before would be built twice.
  const editor = useRichTextInstance(
    instanceKey,
    surface === "formatted",
    {
      makeExtensions: () => createEditorExtensions({ placeholder: placeholderText(latest.current, t) }),
      content: emptyDocument() as never,
      editorProps: {
        attributes: { class: "quorvel-editor outline-none" },
        handleKeyDown: (_view, event) => {
          const direction = historyKey(event);
          if (!direction) return false;
          event.preventDefault();
          history.run(direction);
          return true;
        },
        handlePaste: (view: EditorView, event: ClipboardEvent) => {
          const text = event.clipboardData?.getData("text/plain") ?? "";
          if (!looksLikeMarkdown(text)) return false;
          event.preventDefault();
          const slice = plainTextToSlice(view.state.schema, text);
          view.dispatch(view.state.tr.replaceSelection(slice).setMeta("paste", true).scrollIntoView());
          return true;
        },
      },
      onUpdate: ({ editor: instance, transaction, appendedTransactions }) => {
        renumberFootnotes(instance, [transaction, ...appendedTransactions]);
        bumpForRichChange(instance.state.doc, [transaction, ...appendedTransactions]);
        if (history.applying) return;
        history.changed();
        const id = latest.current.document?.id;
        if (id) autosave.change(() => richPayload(instance));
      },
      onSelectionUpdate: () => selection.reportRich(),
    },
    handles,
  );
  editorRef.current = editor;

  useContentLoading({ editor, documentId, reloadCount, latest, handles, autosave, history, textSurface, bump });

  const switchSurface = useSurfaceSwitch({ editor, setSurface, handles, textSurface, autosave, history, notes: notesRef, latest });
  useHistoryApply({ apply: applyEntry, documentId, handles, autosave, textSurface, notes: notesRef, bump });
  useHistoryInputs(surfaceElement, history);

  // Find and replace, reveal requests ----------------------------------------------------------------

  const find = useFind({ documentId, surface, editor, markdownText, revision, handles, tracking, changeMarkdown: textSurface.change });
  useReveal(props.revealRequest, documentId, handles, find.showRevealSearch);

  showContentRef.current = (content) => showContentOn({ handles, textSurface, notes: notesRef, bump }, content);
  const splitAtCaret = useSplitAtCaret({
    documentId,
    handles,
    textSurface,
    autosave,
    show: (content) => showContentRef.current(content),
    latest,
  });

  const renameTo = (title: string) =>
    renameOpenDocument(
      {
        documentId: latest.current.document?.id ?? null,
        currentTitle: latest.current.document?.title ?? "",
        renameDocumentOrQueue,
        publishDocumentWritten,
        onChanged: latest.current.onChanged,
        report: reportSaveStatus,
        log: (message, error) => console.warn(message, error),
      },
      title,
    );

  useDocumentsReplaced({ documentId, handles, autosave, textSurface, notes: notesRef, bump, latest });
  useRichExtensionState({
    editor,
    surface,
    showSpaces: preferences.showSpaces,
    showBlockEndMarks: preferences.showBlockEndMarks,
    showParagraphNumbers: preferences.showParagraphNumbers,
    annotations,
    title: doc.title,
  });

  // Document change or end: report an empty selection, clear the highlight, send a pending autosave.
  useEffect(() => {
    selection.report("");
    return () => {
      selection.report("");
      editorRef.current?.commands.clearSearchHighlight();
      selection.cancel();
      history.cancel();
      void autosave.flush();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [documentId]);

  const menus = useEditorMenus({
    handles,
    latest,
    annotations,
    surface,
    parser: textSurface.parser,
    changeMarkdown: textSurface.change,
    runHistory,
    canUndo,
    canRedo,
    switchSurface,
    openPreferences: () => setPreferencesOpen(true),
    onSplit: editorMode === "document" && props.onDocumentSplit && !previewOpen ? () => void splitAtCaret() : undefined,
    reportSelection: selection.reportRich,
  });

  const parked = surface !== "formatted";

  useNarrowLayoutFocus(surfaceElement, (flag) => latest.current.onMobileEditorFocusChange?.(flag));

  // Clicks beside the text put the caret at the end of the document.
  const onSurfaceMouseDown = (event: React.MouseEvent) => {
    const target = event.target as HTMLElement;
    if (event.button !== 0) return;
    // The code editor places its own caret for clicks in its margins.
    if (target.closest("button, input, textarea, select, a, [role='button'], [contenteditable='true'], .cm-editor")) return;
    event.preventDefault();
    const mode = handles.surface.current;
    if (mode === "hybrid") hybrid.current?.focusEnd();
    else if (mode === "markup" && markupArea.current) {
      const area = markupArea.current;
      area.focus();
      area.setSelectionRange(area.value.length, area.value.length);
    } else editorRef.current?.commands.focus("end");
  };

  const typography = typographyStyle(preferences);
  const defaultTitle = isDefaultFirstDocumentTitle(doc.title);
  const textPlaceholder = defaultTitle
    ? t`Write or paste something, then scan it or ask Quorvel about it.`
    : t`Write with Markdown: ### Heading, *italic*, **bold**, lists, quotes...`;
  const narrowHidden = props.isMobileEditorFocused ? "hidden md:flex" : "flex";

  return (
    <main data-writing-area className="@container relative flex min-h-0 flex-1 flex-col">
      <EditorHeader
        className={narrowHidden}
        brief={editorMode === "projectBrief"}
        title={doc.title}
        onRename={renameTo}
        projectLanguage={props.projectLanguage}
        detectedLanguage={props.detectedLanguage}
        onProjectLanguageChange={props.onProjectLanguageChange}
      />
      <SurfaceToolbar
        className={narrowHidden}
        surface={surface}
        onSwitch={switchSurface}
        canUndo={canUndo}
        canRedo={canRedo}
        onHistory={runHistory}
        findOpen={find.open}
        onToggleFind={find.toggle}
        onScan={props.onReviewRequest ? () => void menus.assistant.scan() : undefined}
        onAsk={props.onOpenQuorvelChat}
        onFocusMode={props.onFocusModeChange && !props.isFocusMode ? () => props.onFocusModeChange?.(true) : undefined}
        onOpenPreferences={() => setPreferencesOpen(true)}
      />

      {props.isMobileEditorFocused && surface === "formatted" && editor ? (
        <EditorToolbar
          editor={editor}
          onUndo={() => runHistory("undo")}
          onRedo={() => runHistory("redo")}
          canUndo={canUndo}
          canRedo={canRedo}
        />
      ) : null}
      {find.open && !props.isMobileEditorFocused ? <FindBar find={find} /> : null}

      <div className="relative flex min-h-0 flex-1 flex-col">
        <EditorTips
          document={doc}
          documentMode={editorMode === "document"}
          canScan={!!props.onReviewRequest}
          onScan={() => void menus.assistant.scan()}
          briefCharacters={props.briefCharacters}
          onOpenProjectBrief={props.onOpenProjectBrief}
          hasEverScannedAnything={props.hasEverScannedAnything}
          hasUsedConnectorAnywhere={props.hasUsedConnectorAnywhere}
        />
        <div
          ref={surfaceElement}
          className={cn(
            "quorvel-writing-surface relative min-h-0 flex-1 overflow-auto",
            props.isMobileEditorFocused && "quorvel-writing-surface-mobile-focus",
          )}
          style={typography}
          data-paragraph-style={preferences.paragraphStyle}
          data-show-paragraph-numbers={String(preferences.showParagraphNumbers)}
          onMouseDown={onSurfaceMouseDown}
        >
          {surface === "hybrid" ? (
            <div
              className="quorvel-hybrid-surface h-full"
              style={typography}
              data-paragraph-style={preferences.paragraphStyle}
              data-show-paragraph-numbers={String(preferences.showParagraphNumbers)}
              data-show-spaces={String(preferences.showSpaces)}
              data-show-line-endings={String(preferences.showBlockEndMarks)}
            >
              <HybridEditor
                key={instanceKey ?? ""}
                ref={hybrid}
                className="h-full"
                value={markdownText}
                currentValue={currentMarkdown}
                placeholder={textPlaceholder}
                showSpaces={preferences.showSpaces}
                onChange={textSurface.type}
                onBlur={textSurface.leave}
                onSelectionChange={selection.report}
                onHistoryCommand={runHistory}
                onContextMenu={menus.openHybrid}
                onOpenNote={(id) => void menus.editHybridNote(id)}
                transformPaste={(plain, html) => normalizePasteWithHtml(plain, html, preferences.markupPasteMode)}
              />
            </div>
          ) : null}
          {surface === "markup" ? (
            <MarkupArea
              areaRef={markupArea}
              text={markdownText}
              currentText={currentMarkdown}
              matches={find.matches}
              activeIndex={find.currentIndex}
              placeholder={textPlaceholder}
              pasteMode={preferences.markupPasteMode}
              onType={textSurface.type}
              onLeave={textSurface.leave}
              onHistory={runHistory}
              onSelection={selection.reportMarkup}
            />
          ) : null}
          <div className="quorvel-formatted-page" data-parked={parked ? "" : undefined} aria-hidden={parked || undefined}>
            <div
              className="quorvel-writing-edges"
              onMouseDown={(event) => {
                if (event.button === 2) event.preventDefault();
              }}
              onKeyUp={selection.reportRich}
              onPointerUp={selection.reportRich}
              onContextMenu={menus.openFormatted}
            >
              <EditorContent editor={editor} />
            </div>
          </div>
        </div>
      </div>
      <div className="border-t border-border" />
      <EditorFooter
        className={narrowHidden}
        onSplit={editorMode === "document" && props.onDocumentSplit && !previewOpen ? () => void splitAtCaret() : undefined}
        versions={
          <VersionsMenu
            documentId={doc.id}
            documentVersionCount={doc.versionCount}
            refreshRef={refreshVersions}
            onPreviewChange={setPreviewOpen}
            cancelAutosave={() => autosave.cancel()}
            onChanged={props.onChanged}
            onRestored={(version, updatedAt) => {
              const tree = readStoredContent(version.contentJson, version.contentText);
              showContentRef.current({ contentJson: tree, contentText: version.contentText });
              if (updatedAt) autosave.setKnown(updatedAt, { contentJson: version.contentJson, contentText: version.contentText });
              props.onContentSaved?.({
                documentId: doc.id,
                contentJson: tree,
                contentText: version.contentText,
                title: doc.title,
                updatedAt: updatedAt ?? new Date(),
              });
            }}
          />
        }
        stats={<DocumentStatsStrip feed={stats.feed} selection={stats.selection} />}
        onAskQuorvel={props.isFocusMode ? props.onAskQuorvel : undefined}
        onOpenAISettings={props.onOpenAISettings}
        onOpenQuorvelChat={props.onOpenQuorvelChat}
      />
      {menus.element}
      <WritingPreferencesSheet open={preferencesOpen} onOpenChange={setPreferencesOpen} />
    </main>
  );
}

// Shown only while the editor is empty (the style sheet keys it to the empty-editor class), so a
// document that was written in and then emptied gets it back.
function placeholderText(props: DocumentEditorProps, t: Translate): string {
  if (props.editorMode === "projectBrief")
    return t(
      msg`What do you want this book to be? Where it is going, what it is really about, what must not be lost. Quorvel reads this to tell whether a chapter is going where you said.`,
    );
  if (isDefaultFirstDocumentTitle(props.document?.title)) return t(msg`Write or paste something, then scan it or ask Quorvel about it.`);
  return t(msg`Start writing. Quorvel keeps track.`);
}

// Nothing to write in: typing into an empty editor here would save over the text that did not load.
function ContentLoadError({ message, onRetry }: { message: string; onRetry?: () => void }) {
  return (
    <main data-writing-area className="flex flex-1 flex-col items-center px-6 pt-24">
      <div role="alert" data-testid="content-load-error" className="flex max-w-[32rem] flex-col items-center gap-3 text-center">
        <p className="font-medium">
          <Trans>Could not load the document.</Trans>
        </p>
        <p className="text-sm text-destructive">{message}</p>
        {onRetry ? (
          <Button variant="ghost" onClick={onRetry}>
            <Trans>Try again</Trans>
          </Button>
        ) : null}
      </div>
    </main>
  );
}
