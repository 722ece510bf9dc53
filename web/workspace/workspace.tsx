// The signed-in main screen: the project sidebar, the editor (or a card panel) under a thin top
// bar, and the editorial desk, in three resizable columns. It owns the selection of the whole
// screen, remembers it across launches, applies the user's settings and keeps the splash up
// until they are applied. The data side is the controller in ./sync.

import {
  BookOpenIcon,
  ChevronLeftIcon,
  ChevronRightIcon,
  KeyRoundIcon,
  MessageSquareIcon,
  NewspaperIcon,
  PanelLeftOpenIcon,
  SparklesIcon,
  Trash2Icon,
  XIcon,
} from "lucide-react";
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import { AiPanel } from "@/ai/ai_panel";
import { WelcomeChat } from "@/ai/welcome_chat";
import { AiSettingsDialog } from "@/ai/settings_dialog";
import { switchAiOwner } from "@/ai/owner_switch";
import { useAiSettingsStore } from "@/ai/settings_store";
import { onDocumentWritten } from "@/api/client";
import type { Announcement, ConnectorActivity, Project, ScanStateValue, UserSettingsDocument } from "@/api/model";
import * as routes from "@/api/routes";
import { anyConnectorActivity, anyDocumentScanned } from "@/editor/chrome/tip_rules";
import { SaveActivityBar, SaveStatusIndicator } from "@/editor/saving/save_indicators";
import { ExportDialogs, ExportMenu } from "@/export/export_menu";
import { ConfirmProvider, useConfirm } from "@/shell/confirm";
import { LanguageSwitcher } from "@/shell/language_switcher";
import { ProductLogo } from "@/shell/product_logo";
import { SplashScreen, splashLeavingMs, useSplashGate } from "@/shell/splash";
import { useAppliedThemeMode, useThemeStore, type ThemeMode } from "@/shell/theme_store";
import { AppLink } from "@/shell/ui/app_link";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { ThemeModeToggle } from "@/shell/ui/theme_mode_toggle";
import { useWorkspaceLayoutStore } from "@/typography/workspace_layout";
import { useWritingPreferencesStore } from "@/typography/writing_preferences";
import { TransientNotice, type UndoNotice } from "@/cards/card_frame";
import { useCardListStore } from "@/cards/card_list_store";
import { createWorkspaceActions } from "./actions";
import { AnnouncementBanner, AnnouncementsPanel, useAnnouncements } from "./announcements";
import { CardPanels, useExpandedEvidence } from "./card_panels";
import { DeskSlot } from "./desk_slot";
import { creationParent, isNewDocumentKey } from "./document_creation";
import { flattenTree, isSystemDocument } from "./document_tree";
import { desktopQuery, draggedWidthPercent, workspaceColumns } from "./column_layout";
import { ConnectorActivityPill } from "./connector_activity_pill";
import { EditorSlot } from "./editor_slot";
import { FeedbackDialog } from "./feedback_dialog";
import { FindReplaceDialog } from "./find_replace_dialog";
import { MobileHeader, MobileProjectSwitcher } from "./mobile_header";
import { NewProjectDialog } from "./new_project_dialog";
import { detectProjectLanguage } from "./project_language";
import { ProjectSidebar } from "./project_sidebar";
import { workspaceOffline, workspaceRest, workspaceTree } from "./rest_facade";
import { SettingsSync } from "./settings_sync";
import {
  briefDocument,
  briefState,
  currentProject,
  draftPromptOf,
  goHome,
  openDocument,
  openDocumentById,
  openDocumentGoal,
  openProjectGoal,
  openProjectTab,
  restoreWorkspaceSelection,
  selectDocument,
  selectFolder,
  selectProject,
  selectedDocuments,
  storedSelectionOf,
  workspaceSelectionKey,
  type ProjectTab,
} from "./selection";
import { createWorkspaceSync, type WorkspaceSync } from "./sync";
import { OfflineBadge } from "@/api/offline_badge";
import { setOfflineMode } from "@/api/offline_queue";
import { installOfflineJournalProbe, offlineFlushedEvent, setOfflineOwner } from "@/api/offline_store";
import { TrashDialog, trashCount, useTrash } from "./trash_dialog";

export interface WorkspaceProps {
  initialProjects: Project[];
  initialUserSettings: UserSettingsDocument | null;
  initialAnnouncements: Announcement[];
  ownerId: string;
  openingAlreadyShown?: boolean;
  /** The account control of the sidebar's foot, made by the app root that owns the session. */
  accountMenu?: ReactNode;
  /** The signed-in writer's full name ("" or absent when unknown): an EPUB's author until one is typed. */
  userName?: string;
}

export const trashPulseResetMs = 2_400;

function readStoredSelection(): unknown {
  try {
    const text = localStorage.getItem(workspaceSelectionKey);
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

/** The settings document's parts go to the stores that own them; missing parts are skipped. */
export function applyUserSettings(settings: UserSettingsDocument | null): void {
  if (!settings) return;
  const part = (name: string) => {
    const value = settings[name];
    return value && typeof value === "object" ? (value as Record<string, unknown>) : null;
  };
  const mode = part("theme")?.mode;
  if (mode === "light" || mode === "dark" || mode === "system") useThemeStore.getState().setThemeMode(mode as ThemeMode);
  const writing = part("writing");
  if (writing) useWritingPreferencesStore.getState().setPreferences(writing);
  const workspace = part("workspace");
  if (workspace) useWorkspaceLayoutStore.getState().setLayout(workspace);
  const ai = part("ai");
  if (ai) useAiSettingsStore.getState().setAIUserPreferences(ai);
}

const persistedStores = [useThemeStore, useWritingPreferencesStore, useWorkspaceLayoutStore, useAiSettingsStore];

/**
 * True once every persisted store has loaded, the AI settings are the signed-in owner's, and
 * the server's settings are laid over them.
 */
function useSettingsReady(initialUserSettings: UserSettingsDocument | null, ownerId: string): boolean {
  const [ready, setReady] = useState(false);
  const done = useRef(false);
  useEffect(() => {
    const check = () => {
      if (done.current || !persistedStores.every((store) => store.persist.hasHydrated())) return;
      done.current = true;
      // The owner's keys follow when the keychain answers: a keychain that is slow or cannot be
      // reached leaves the owner without keys for a while, never without a workspace.
      void switchAiOwner(useAiSettingsStore, ownerId)
        .catch((error: unknown) => console.error("Could not switch the AI settings to this owner", error))
        .then(() => {
          applyUserSettings(initialUserSettings);
          setReady(true);
        });
    };
    const stops = persistedStores.map((store) => store.persist.onFinishHydration(check));
    check();
    return () => stops.forEach((stop) => stop());
  }, [initialUserSettings, ownerId]);
  return ready;
}

function useMediaQuery(query: string): boolean {
  const [matches, setMatches] = useState(() => window.matchMedia(query).matches);
  useEffect(() => {
    const list = window.matchMedia(query);
    const change = () => setMatches(list.matches);
    list.addEventListener("change", change);
    change();
    return () => list.removeEventListener("change", change);
  }, [query]);
  return matches;
}

export function Workspace(props: WorkspaceProps) {
  const settingsReady = useSettingsReady(props.initialUserSettings, props.ownerId);
  const opening = props.openingAlreadyShown ?? false;
  const splash = useSplashGate(settingsReady);
  const [shown, setShown] = useState(opening);
  useEffect(() => {
    if (shown || !splash.leaving) return;
    const timer = window.setTimeout(() => setShown(true), splashLeavingMs);
    return () => window.clearTimeout(timer);
  }, [shown, splash.leaving]);
  useAppliedThemeMode();

  return (
    <>
      <SettingsSync initialSettings={props.initialUserSettings} ownerSwitched={settingsReady} />
      {shown ? (
        <ConfirmProvider>
          <WorkspaceScreen {...props} />
        </ConfirmProvider>
      ) : (
        <SplashScreen leaving={splash.leaving} />
      )}
    </>
  );
}

const announceFlushed = () => window.requestAnimationFrame(() => window.dispatchEvent(new Event(offlineFlushedEvent)));

function useWorkspaceSync(initialProjects: Project[], ownerId: string): WorkspaceSync {
  const sync = useMemo(
    () =>
      createWorkspaceSync({
        initialProjects,
        initialSelection: restoreWorkspaceSelection(initialProjects, readStoredSelection()),
        rest: workspaceRest,
        offline: workspaceOffline,
        environment: {
          isVisible: () => document.visibilityState === "visible",
          hasFocus: () => document.hasFocus(),
          isOnline: () => navigator.onLine,
          announceFlushed,
        },
      }),
    // The controller lives as long as the workspace; later props do not replace its data.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  useEffect(() => {
    // The outbox is this owner's, and queueing is on only while this workspace replays it.
    setOfflineOwner(ownerId);
    setOfflineMode(true);
    installOfflineJournalProbe();
    sync.start();
    const flush = () => void sync.flushOfflineChanges();
    const onFocus = () => {
      void sync.focusCheck();
      void sync.noteReturn();
      flush();
    };
    window.addEventListener("online", flush);
    const onActivity = () => void sync.noteActivity();
    const activity = ["keydown", "pointerdown", "wheel"] as const;
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onFocus);
    for (const name of activity) window.addEventListener(name, onActivity, { passive: true });
    const stopWritten = onDocumentWritten((written) => sync.onDocumentWritten(written));
    return () => {
      sync.stop();
      setOfflineMode(false);
      window.removeEventListener("online", flush);
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
      for (const name of activity) window.removeEventListener(name, onActivity);
      stopWritten();
    };
  }, [sync, ownerId]);
  return sync;
}

function WorkspaceScreen({ initialProjects, initialAnnouncements, accountMenu, ownerId, userName }: WorkspaceProps) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const sync = useWorkspaceSync(initialProjects, ownerId);
  const state = useSyncExternalStore(sync.subscribe, sync.getState);
  const { projects, selection } = state;
  const project = currentProject(projects, selection.projectId);
  const open = openDocument(projects, selection);
  const documentMode = selection.selectionMode === "document";

  // Remember the selection across launches; storage errors only cost the memory.
  const stored = JSON.stringify(storedSelectionOf(selection));
  useEffect(() => {
    try {
      localStorage.setItem(workspaceSelectionKey, stored);
    } catch {
      // Private mode or a full disk: nothing to remember it in.
    }
  }, [stored]);

  const [newProjectOpen, setNewProjectOpen] = useState(false);
  const [undoNotice, setUndoNotice] = useState<UndoNotice | null>(null);
  const dismissNotice = useCallback(() => setUndoNotice(null), []);
  const expandedEvidence = useExpandedEvidence();
  const [trashPulse, setTrashPulse] = useState(0);
  const { trash, refetch: refetchTrash } = useTrash();
  const [trashOpen, setTrashOpen] = useState(false);
  const [findOpen, setFindOpen] = useState(false);
  const [focusMode, setFocusMode] = useState(false);
  // The on-screen keyboard is up over the editor on a narrow window.
  const [mobileEditorFocused, setMobileEditorFocused] = useState(false);
  const [aiSettingsOpen, setAiSettingsOpen] = useState(false);
  const [aiBarSlot, setAiBarSlot] = useState<HTMLDivElement | null>(null);
  const openAiSettings = useCallback(() => setAiSettingsOpen(true), []);
  const [feedbackOpen, setFeedbackOpen] = useState(false);
  const openFeedback = useCallback(() => setFeedbackOpen(true), []);
  const news = useAnnouncements(initialAnnouncements);
  const [newsOpen, setNewsOpen] = useState(false);
  // Opening the panel marks everything read at once; the panel still shows what was new when
  // it opened, or the writer would never see which ones are.
  const [unreadAtOpen, setUnreadAtOpen] = useState<ReadonlySet<string>>(new Set());
  const { announcements, markAllRead } = news;
  const openNews = useCallback(() => {
    setUnreadAtOpen(new Set(announcements.filter((a) => !a.read).map((a) => a.id)));
    setNewsOpen(true);
    markAllRead();
  }, [announcements, markAllRead]);
  const panelAnnouncements = useMemo(
    () => announcements.map((a) => (a.read && unreadAtOpen.has(a.id) ? { ...a, read: false } : a)),
    [announcements, unreadAtOpen],
  );
  useEffect(() => {
    if (trashPulse === 0) return;
    const timer = window.setTimeout(() => setTrashPulse(0), trashPulseResetMs);
    return () => window.clearTimeout(timer);
  }, [trashPulse]);

  const actions = useMemo(
    () =>
      createWorkspaceActions({
        sync,
        tree: workspaceTree,
        api: routes,
        t,
        confirm,
        onTrashed: (label, undo) => {
          // Runs when a trash is done, never while rendering, though it is made in a useMemo.
          // eslint-disable-next-line react-hooks/purity
          setUndoNotice({ key: Date.now(), label, undo });
          setTrashPulse((count) => count + 1);
        },
        onTrashChanged: () => void refetchTrash(),
      }),
    [sync, t, confirm, refetchTrash],
  );

  const layout = useWorkspaceLayoutStore();
  const themeMode = useThemeStore((store) => store.themeMode);
  const setThemeMode = useThemeStore((store) => store.setThemeMode);
  const desktop = useMediaQuery(desktopQuery);
  const gridRef = useRef<HTMLDivElement>(null);
  // The narrow layout's sheets; selecting from the projects sheet closes it, as a menu would.
  const [projectsSheetOpen, setProjectsSheetOpen] = useState(false);
  const [deskSheetOpen, setDeskSheetOpen] = useState(false);
  const closeProjectsSheet = useCallback(() => setProjectsSheetOpen(false), []);
  // No on-screen keyboard covers a wide window, and sheets left open there would reappear
  // the next time the window turns narrow.
  useEffect(() => {
    if (!desktop) return;
    setMobileEditorFocused(false);
    setProjectsSheetOpen(false);
    setDeskSheetOpen(false);
  }, [desktop]);

  useEffect(() => {
    if (!focusMode) return;
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && setFocusMode(false);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [focusMode]);

  // The sidebar answers New Document while it is shown (with its pending row); collapsed, or
  // in a closed sheet, it is not mounted, and the key and the menu item must still create
  // beside the open document.
  const sidebarMounted = desktop ? !layout.leftCollapsed : projectsSheetOpen;
  useEffect(() => {
    if (sidebarMounted || !project) return;
    const onKey = (event: KeyboardEvent) => {
      const cardTab = !documentMode && selection.projectTab && selection.projectTab !== "brief";
      if (!isNewDocumentKey(event) || cardTab) return;
      event.preventDefault();
      const documents = project.documents.filter((node) => !isSystemDocument(node));
      const entries = flattenTree(documents, selection.folderId);
      void actions.createDocument(creationParent(entries, documentMode ? (open?.id ?? null) : null, selection.folderId));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const openTab = useCallback(
    (tab: ProjectTab = "brief") => {
      const before = sync.getState().selection;
      if (before.selectionMode !== "project" || before.projectTab !== tab) useCardListStore.getState().reset();
      setProjectsSheetOpen(false);
      sync.setSelection((current) => openProjectTab(current, tab));
      const owner = currentProject(sync.getState().projects, sync.getState().selection.projectId);
      if (owner && !briefDocument(owner)) {
        // A refresh that keeps the project view: a plain one would leave the tab just opened.
        void routes.createProjectBrief(owner.id).then(
          () => sync.refreshProjectView(),
          (error: unknown) => console.error("Could not create the project brief", error),
        );
      }
    },
    [sync],
  );

  const startResize = (side: "left" | "right") => (event: ReactPointerEvent<HTMLDivElement>) => {
    if (focusMode || (side === "left" ? layout.leftCollapsed : layout.rightCollapsed)) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    document.body.style.cursor = "col-resize";
    document.body.style.userSelect = "none";
    const move = (moveEvent: PointerEvent) => {
      const box = gridRef.current?.getBoundingClientRect();
      if (!box) return;
      const percent = draggedWidthPercent(side, moveEvent.clientX, box, window.innerWidth);
      if (side === "left") layout.setLeftWidth(percent);
      else layout.setRightWidth(percent);
    };
    const up = () => {
      document.body.style.cursor = "";
      document.body.style.userSelect = "";
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up, { once: true });
  };

  const editorDocument = sync.documentWithContent(open);
  const everyDocument = projects.flatMap((candidate) => candidate.documents);
  const pulse = state.documentPulse;
  const pulseActivity =
    pulse && open && pulse.documentId === open.id ? (pulse.connectorActivity as ConnectorActivity | null | undefined) : undefined;
  const openActivity = (pulseActivity ?? (documentMode ? open?.connectorActivity : null)) || null;
  const selectedWithContent =
    documentMode && selection.selectedDocumentIds.length > 1
      ? selectedDocuments(projects, selection).flatMap((node) => sync.documentWithContent(node) ?? [])
      : [];
  const refreshEditor = () => (documentMode ? sync.onChanged() : sync.refreshProjectView());
  const reviewRequest = (text: string, options?: unknown) =>
    sync.setSelection((current) => ({ ...current, aiPanelOpen: true, draftPrompt: draftPromptOf(text, options, Date.now()) }));
  const editor = (
    <EditorSlot
      key={open ? `${documentMode ? "document" : "project"}-${open.id}` : "empty-editor"}
      openId={open?.id ?? null}
      document={editorDocument}
      selectedDocuments={selectedWithContent}
      isAwaitingContent={open !== null && editorDocument === null}
      contentLoadError={open ? state.contentFailures.get(open.id) : undefined}
      onRetryContent={sync.retryContents}
      editorMode={documentMode ? "document" : "projectBrief"}
      annotations={open ? (project?.annotations ?? []).filter((annotation) => annotation.documentId === open.id) : []}
      revealRequest={selection.revealRequest}
      briefCharacters={documentMode ? (briefDocument(project)?.stats?.chars ?? 0) : undefined}
      onOpenProjectBrief={documentMode ? () => openTab("brief") : undefined}
      projectLanguage={project?.language ?? "auto"}
      detectedLanguage={detectProjectLanguage(project)}
      onProjectLanguageChange={
        project
          ? async (language) => {
              await routes.setProjectLanguage(project.id, language);
              sync.setProjects((list) =>
                list.map((candidate) =>
                  candidate.id === project.id ? { ...candidate, language: language as Project["language"] } : candidate,
                ),
              );
            }
          : undefined
      }
      isFocusMode={focusMode}
      onFocusModeChange={setFocusMode}
      isMobileEditorFocused={mobileEditorFocused}
      onMobileEditorFocusChange={setMobileEditorFocused}
      onOpenAISettings={openAiSettings}
      onReviewRequest={reviewRequest}
      hasEverScannedAnything={anyDocumentScanned(everyDocument)}
      hasUsedConnectorAnywhere={anyConnectorActivity(everyDocument)}
      onOpenQuorvelChat={() => sync.setSelection((current) => ({ ...current, aiPanelOpen: true }))}
      onAskQuorvel={(text) =>
        text.trim() === "" ? sync.setSelection((current) => ({ ...current, aiPanelOpen: true })) : reviewRequest(text, { autoSend: false })
      }
      onCreateProject={project ? undefined : () => setNewProjectOpen(true)}
      onExploreSample={projects.length === 0 ? actions.exploreSample : undefined}
      onCreateDocument={documentMode && project ? () => actions.createDocument(selection.folderId) : undefined}
      onContentSaved={(saved) => sync.onContentSaved({ ...saved, scanState: saved.scanState as ScanStateValue | undefined })}
      onContentParked={(parked) => sync.onContentParked(parked)}
      onTextSelectionChange={(text) => sync.setSelection((current) => ({ ...current, selectedText: text }))}
      onAddAnnotation={
        open
          ? async (input) => {
              const id = await routes.createAnnotation({ documentId: open.id, ...input });
              await sync.onChanged(open.id, project?.id ?? null, selection.folderId);
              return id;
            }
          : undefined
      }
      onUpdateAnnotation={
        open
          ? (id, body) =>
              void routes
                .updateAnnotationBody(id, body)
                .then(() => sync.onChanged(open.id, project?.id ?? null, selection.folderId))
                .catch((error: unknown) => console.error("Could not update the note", error))
          : undefined
      }
      onConflictCopy={documentMode && open ? actions.keepConflictCopy : undefined}
      onDocumentSplit={(id) => sync.onChanged(id)}
      onChanged={refreshEditor}
    />
  );

  const sidebar = (
    <ProjectSidebar
      projects={projects.map((candidate) => ({ ...candidate, documents: candidate.documents.filter((node) => !isSystemDocument(node)) }))}
      selectedProjectId={project?.id ?? null}
      selectedFolderId={selection.folderId}
      selectedDocumentId={documentMode ? (open?.id ?? null) : null}
      selectedDocumentIds={documentMode ? selection.selectedDocumentIds : []}
      activeProjectTab={documentMode ? null : selection.projectTab}
      briefState={briefState(project)}
      actions={actions}
      onSelectProject={(id) => {
        closeProjectsSheet();
        sync.setSelection((current) => selectProject(projects, current, id));
      }}
      onSelectProjectView={() => openTab("brief")}
      onSelectFolder={(id, additive) => {
        const choice = selectFolder(projects, selection, id, additive);
        if (choice.kind === "tab") openTab(choice.tab);
        else {
          // Shift only widens the selection; the writer is still choosing.
          if (!additive) closeProjectsSheet();
          sync.setSelection(() => choice.selection);
        }
      }}
      onSelectDocument={(id, flags) => {
        if (!flags.additive && !flags.range) closeProjectsSheet();
        sync.setSelection((current) => selectDocument(projects, current, id, flags));
      }}
      onOpenProjectGoal={(id) => {
        layout.setRightCollapsed(false);
        sync.setSelection((current) => openProjectGoal(current, id, Date.now()));
      }}
      onOpenDocumentGoal={(id) => {
        layout.setRightCollapsed(false);
        sync.setSelection((current) => openDocumentGoal(projects, current, id, Date.now()));
      }}
      onCreateProject={() => setNewProjectOpen(true)}
      // In the sheet there is no column to collapse: the button puts the sheet away.
      onCollapse={desktop ? () => layout.setLeftCollapsed(true) : closeProjectsSheet}
      onOpenFeedback={openFeedback}
      announcementCount={news.announcements.length}
      announcementUnread={news.unreadCount}
      onOpenAnnouncements={openNews}
      trashCount={trashCount(trash)}
      trashPulse={trashPulse}
      onOpenTrash={() => setTrashOpen(true)}
      onOpenFind={() => setFindOpen(true)}
      accountMenu={accountMenu}
      exportMenu={
        <ExportMenu
          projectId={project?.id ?? null}
          projectName={project?.name ?? ""}
          publishingJson={project?.publishingJson ?? ""}
          selectedDocumentIds={documentMode ? selection.selectedDocumentIds : []}
        />
      }
    />
  );

  const desk = (
    <DeskSlot
      sync={sync}
      state={state}
      openTab={openTab}
      onOpenAISettings={openAiSettings}
      welcomeChat={<WelcomeChat className="flex-1" onOpenAISettings={openAiSettings} />}
    />
  );

  const setAiPanelOpen = useCallback((open: boolean) => sync.setSelection((current) => ({ ...current, aiPanelOpen: open })), [sync]);
  const dropDraftPrompt = useCallback(() => sync.setSelection((current) => ({ ...current, draftPrompt: null })), [sync]);

  return (
    <div className="flex h-dvh flex-col overflow-hidden bg-background text-foreground">
      <SaveActivityBar />
      <TransientNotice notice={undoNotice} onDismiss={dismissNotice} />
      <TrashDialog
        open={trashOpen}
        onOpenChange={setTrashOpen}
        trash={trash}
        onRefetch={refetchTrash}
        onWorkspaceChanged={() => sync.resyncWorkspace()}
      />
      <FindReplaceDialog
        open={findOpen}
        onOpenChange={setFindOpen}
        project={project}
        selectedFolderId={selection.folderId}
        selectedDocumentIds={documentMode ? selection.selectedDocumentIds : []}
        onOpenOccurrence={({ documentId, excerpt, query, ordinal, caseSensitive }) =>
          sync.setSelection((current) => ({
            ...openDocumentById(sync.getState().projects, current, documentId),
            revealRequest: { key: Date.now(), documentId, excerpt, query, ordinal, caseSensitive },
          }))
        }
        onChanged={() => sync.onChanged()}
      />
      <NewProjectDialog open={newProjectOpen} onOpenChange={setNewProjectOpen} onCreate={actions.createProject} />
      <AiSettingsDialog open={aiSettingsOpen} projectId={project?.id ?? null} onOpenChange={setAiSettingsOpen} />
      <AnnouncementsPanel open={newsOpen} onOpenChange={setNewsOpen} announcements={panelAnnouncements} onHide={news.hide} />
      <FeedbackDialog
        open={feedbackOpen}
        onOpenChange={setFeedbackOpen}
        context={{
          projectId: project?.id ?? null,
          projectName: project?.name ?? null,
          documentId: open?.id ?? null,
          documentTitle: open?.title ?? null,
          mode: selection.selectionMode,
          projectTab: selection.projectTab,
        }}
      />
      <ExportDialogs
        projectId={project?.id ?? null}
        projectName={project?.name ?? ""}
        publishingJson={project?.publishingJson ?? ""}
        selectedDocumentIds={documentMode ? selection.selectedDocumentIds : []}
        defaultAuthor={userName ?? ""}
      />
      {!desktop && (
        <MobileHeader
          hidden={mobileEditorFocused}
          projectsOpen={projectsSheetOpen}
          onProjectsOpenChange={setProjectsSheetOpen}
          deskOpen={deskSheetOpen}
          onDeskOpenChange={setDeskSheetOpen}
          sidebar={sidebar}
          desk={desk}
          switcher={
            <MobileProjectSwitcher
              project={project}
              selectionMode={selection.selectionMode}
              projectTab={selection.projectTab}
              briefState={briefState(project)}
              onHome={() => {
                closeProjectsSheet();
                sync.setSelection((current) => goHome(sync.getState().projects, current));
              }}
              onOpenTab={openTab}
            />
          }
          themeMode={themeMode}
          onThemeModeChange={setThemeMode}
        />
      )}
      {focusMode && <div data-window-drag-region className="fixed inset-0 z-30 bg-background/40 backdrop-blur-sm" />}
      {/* Narrow, only the editor stays in the grid: the sidebar and the desk move into the
          header's sheets, and each is mounted in one place at a time. */}
      <div
        ref={gridRef}
        data-testid="workspace-grid"
        style={{ ["--quorvel-workspace-columns" as string]: workspaceColumns(layout) }}
        className="grid min-h-0 flex-1 grid-cols-1 grid-rows-[minmax(0,1fr)] md:grid-cols-[var(--quorvel-workspace-columns)] md:grid-rows-[3rem_minmax(0,1fr)]"
      >
        {desktop && (
          <div
            className={cn(
              "min-h-0 min-w-0 overflow-hidden md:col-start-1 md:row-span-2 md:row-start-1",
              focusMode && "pointer-events-none blur-[2px]",
            )}
          >
            {layout.leftCollapsed ? (
              <CollapsedNavRail
                onExpand={() => layout.setLeftCollapsed(false)}
                trashPulse={trashPulse}
                onOpenTrash={() => setTrashOpen(true)}
                accountMenu={accountMenu}
                announcementCount={news.announcements.length}
                announcementUnread={news.unreadCount}
                onOpenAnnouncements={openNews}
                onOpenFeedback={openFeedback}
              />
            ) : (
              sidebar
            )}
          </div>
        )}
        <ColumnResizeHandle onPointerDown={startResize("left")} className="md:col-start-2" />
        {!desktop ? null : !focusMode ? (
          <div
            data-window-drag-region
            className="flex items-center justify-end gap-2 border-b border-border px-3 md:col-start-3 md:row-start-1"
          >
            <ConnectorActivityPill activity={openActivity} />
            <SaveStatusIndicator />
            <OfflineBadge />
            <ThemeModeToggle themeMode={themeMode} onThemeModeChange={setThemeMode} />
          </div>
        ) : (
          <div className="md:col-start-3 md:row-start-1" />
        )}
        <ColumnResizeHandle onPointerDown={startResize("right")} className="md:col-start-4" />
        {desktop && (
          <div
            className={cn(
              "hidden min-h-0 min-w-0 overflow-hidden border-l border-border md:col-start-5 md:row-span-2 md:row-start-1 md:block",
              focusMode && "pointer-events-none blur-[2px]",
            )}
          >
            {layout.rightCollapsed ? (
              <CollapsedDeskRail
                onExpand={() => layout.setRightCollapsed(false)}
                onOpenAiSettings={openAiSettings}
                onOpenAi={() =>
                  project ? sync.setSelection((current) => ({ ...current, aiPanelOpen: true })) : layout.setRightCollapsed(false)
                }
              />
            ) : (
              <div className="flex h-full min-h-0 flex-col">
                <div data-window-drag-region className="flex h-12 items-center justify-end px-2">
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label={t`Collapse Editorial Desk`}
                    title={t`Collapse Editorial Desk`}
                    onClick={() => layout.setRightCollapsed(true)}
                  >
                    <ChevronRightIcon className="size-4" />
                  </Button>
                </div>
                <div data-testid="editorial-desk-slot" className="min-h-0 flex-1">
                  {desk}
                </div>
                <div ref={setAiBarSlot} data-testid="ai-bar-slot" />
              </div>
            )}
          </div>
        )}
        <main
          className={cn(
            "flex min-h-0 min-w-0 flex-col md:col-start-3 md:row-start-2",
            focusMode && "quorvel-focus-panel fixed inset-x-[5vw] top-[1vw] bottom-0 z-40 rounded-t-xl bg-background shadow-2xl",
          )}
        >
          {focusMode && (
            <Button
              variant="ghost"
              size="icon"
              className="absolute right-2 top-2 z-10"
              aria-label={t`Exit focus mode`}
              title={t`Exit focus mode`}
              onClick={() => setFocusMode(false)}
            >
              <XIcon className="size-4" />
            </Button>
          )}
          {news.banner && !focusMode && <AnnouncementBanner announcement={news.banner} onDismiss={news.dismiss} onOpenPanel={openNews} />}
          {documentMode || selection.projectTab === "brief" ? (
            editor
          ) : project ? (
            <CardPanels
              project={project}
              tab={selection.projectTab}
              sync={sync}
              expandedEvidence={expandedEvidence}
              onDocumentOpened={closeProjectsSheet}
            />
          ) : null}
        </main>
      </div>
      {project && (
        <AiPanel
          key={project.id}
          project={{
            id: project.id,
            language: project.language === "auto" ? detectProjectLanguage(project) : project.language,
            readerThreads: project.readerThreads,
          }}
          document={documentMode && open ? { id: open.id, title: open.title, contentText: editorDocument?.contentText ?? null } : null}
          selectedText={selection.draftPrompt?.selectedText || (documentMode ? selection.selectedText : "")}
          mode={documentMode ? "document" : selection.projectTab === "brief" ? "projectBrief" : "project"}
          draftPrompt={selection.draftPrompt}
          open={selection.aiPanelOpen}
          variant={desktop ? "sidebar" : "mobile"}
          onOpenChange={setAiPanelOpen}
          onOpenAISettings={openAiSettings}
          onChanged={() => sync.onChanged()}
          onDraftPromptConsumed={dropDraftPrompt}
          collapsedBarContainer={layout.rightCollapsed || focusMode ? null : aiBarSlot}
        />
      )}
    </div>
  );
}

function ColumnResizeHandle({
  onPointerDown,
  className,
}: {
  onPointerDown: (event: ReactPointerEvent<HTMLDivElement>) => void;
  className?: string;
}) {
  return (
    <div className={cn("relative hidden md:row-span-2 md:row-start-1 md:block", className)}>
      <div
        role="separator"
        aria-orientation="vertical"
        onPointerDown={onPointerDown}
        className="group absolute inset-y-0 -left-1.5 z-10 w-3 cursor-col-resize"
      >
        <div className="mx-auto h-full w-px bg-transparent group-hover:bg-border group-active:bg-primary" />
      </div>
    </div>
  );
}

interface CollapsedNavRailProps {
  onExpand: () => void;
  trashPulse: number;
  onOpenTrash: () => void;
  accountMenu?: ReactNode;
  announcementCount: number;
  announcementUnread: number;
  onOpenAnnouncements: () => void;
  onOpenFeedback: () => void;
}

function CollapsedNavRail({
  onExpand,
  trashPulse,
  onOpenTrash,
  accountMenu,
  announcementCount,
  announcementUnread,
  onOpenAnnouncements,
  onOpenFeedback,
}: CollapsedNavRailProps) {
  const { t } = useLingui();
  return (
    <nav
      data-window-drag-region
      className="quorvel-window-corner flex h-full w-[60px] flex-col items-center gap-2 border-r border-border py-3"
    >
      <Button variant="ghost" size="icon" aria-label={t`Expand navigation`} title={t`Quorvel — expand navigation`} onClick={onExpand}>
        <ProductLogo className="size-5" decorative />
      </Button>
      <Button variant="ghost" size="icon" aria-label={t`Expand navigation`} onClick={onExpand}>
        <PanelLeftOpenIcon className="size-4" />
      </Button>
      <div className="flex-1" />
      <Button
        key={trashPulse}
        variant="ghost"
        size="icon"
        aria-label={t`Open Trash`}
        title={t`Open Trash`}
        onClick={onOpenTrash}
        className={cn(trashPulse > 0 && "quorvel-trash-flash")}
      >
        <Trash2Icon className="size-4" />
      </Button>
      {announcementCount > 0 && (
        <Button variant="ghost" size="icon" aria-label={t`Open news`} title={t`News`} onClick={onOpenAnnouncements} className="relative">
          <NewspaperIcon className="size-4" />
          {announcementUnread > 0 && (
            <span className="absolute -top-0.5 -right-0.5 min-w-4 rounded-full bg-teal-600 px-1 text-[10px] leading-4 text-white">
              {announcementUnread}
            </span>
          )}
        </Button>
      )}
      <Button asChild variant="ghost" size="icon">
        <AppLink href="/docs" target="_blank" rel="noreferrer" aria-label={t`Help and docs`} title={t`Help & docs`}>
          <BookOpenIcon className="size-4" />
        </AppLink>
      </Button>
      <Button variant="ghost" size="icon" aria-label={t`Send feedback`} title={t`Send feedback`} onClick={onOpenFeedback}>
        <MessageSquareIcon className="size-4" />
      </Button>
      <div className="mt-2">
        <LanguageSwitcher collapsed />
      </div>
      {accountMenu}
    </nav>
  );
}

function CollapsedDeskRail({
  onExpand,
  onOpenAi,
  onOpenAiSettings,
}: {
  onExpand: () => void;
  onOpenAi: () => void;
  onOpenAiSettings: () => void;
}) {
  const { t } = useLingui();
  return (
    <div className="flex h-full w-[60px] flex-col items-center gap-2 py-3">
      <Button variant="ghost" size="icon" aria-label={t`Expand Editorial Desk`} title={t`Expand Editorial Desk`} onClick={onExpand}>
        <ChevronLeftIcon className="size-4" />
      </Button>
      <div className="flex-1" />
      <Button variant="ghost" size="icon" aria-label={t`Open Quorvel AI`} onClick={onOpenAi}>
        <SparklesIcon className="size-4 fill-current" />
      </Button>
      <Button variant="ghost" size="icon" aria-label={t`AI API keys`} title={t`AI API keys`} onClick={onOpenAiSettings}>
        <KeyRoundIcon className="size-4" />
      </Button>
    </div>
  );
}
