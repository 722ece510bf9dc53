// The workspace's left column: the Library (projects and the current project's folder tree)
// beside the Documents pane (the selected folder's contents in reading order, or the cards of
// the open card tab). Every change goes through the workspace's actions, which show it at once
// and confirm it with a refresh.

import {
  ArrowLeftIcon,
  BookOpenIcon,
  CalendarRangeIcon,
  ChevronDownIcon,
  ChevronRightIcon,
  CircleCheckIcon,
  CircleDashedIcon,
  ClockIcon,
  CopyIcon,
  FileTextIcon,
  FolderIcon,
  FolderOpenIcon,
  FolderPlusIcon,
  LightbulbIcon,
  MapPinIcon,
  MessageSquareIcon,
  NewspaperIcon,
  PanelLeftCloseIcon,
  PencilIcon,
  PlusIcon,
  ScrollIcon,
  SearchIcon,
  Trash2Icon,
  UsersIcon,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useMemo, useState, type DragEvent, type ReactNode } from "react";
import { msg } from "@lingui/core/macro";
import { Plural, Trans, useLingui } from "@lingui/react/macro";
import type { DocumentNode, Id, Project } from "@/api/model";
import { documentStatusLabels, scanStateLabels } from "@/cards/story_vocabulary";
import { LanguageSwitcher } from "@/shell/language_switcher";
import { ProductLogo, ScanFreshIcon } from "@/shell/product_logo";
import { AppLink } from "@/shell/ui/app_link";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { Skeleton } from "@/shell/ui/skeleton";
import type { WorkspaceActions } from "./actions";
import { ImportDropTarget, ImportErrorDialog, ImportMenu, useImport } from "./import/import_controls";
import { workspaceTree } from "./rest_facade";
import { CardList } from "./card_list";
import { childNodes, flattenTree, isFolder, isSystemFolder, systemFolderInfo, systemFolderRank, type MoveTarget } from "./document_tree";
import { activeNodeGoal, activeProjectGoal, GoalRing, nodeGoalValue, projectGoalValue } from "./goal_ring";
import { creationParent as creationParentOf, isNewDocumentKey, showsPendingRow } from "./document_creation";
import type { BriefState, ProjectTab } from "./selection";
import {
  draggedIds,
  folderDropZone,
  hoverOver,
  noDrag,
  projectDropBefore,
  reorderedProjects,
  treeFolderMove,
  treeFolderPlace,
  type DocumentDrag,
  type DropPlace,
  type ProjectDrag,
} from "./sidebar_drag";

export interface ProjectSidebarProps {
  projects: Project[];
  selectedProjectId: Id | null;
  selectedFolderId: Id | null;
  selectedDocumentId: Id | null;
  selectedDocumentIds: Id[];
  activeProjectTab: ProjectTab | null;
  briefState: BriefState;
  actions: WorkspaceActions;
  onSelectProject(id: Id): void;
  onSelectProjectView(): void;
  onSelectFolder(id: Id | null, additive?: boolean): void;
  onSelectDocument(id: Id, flags: { additive: boolean; range: boolean }): void;
  onOpenProjectGoal(projectId: Id): void;
  onOpenDocumentGoal(id: Id): void;
  onCreateProject(): void;
  onOpenFeedback(): void;
  announcementCount: number;
  announcementUnread: number;
  onOpenAnnouncements(): void;
  onCollapse(): void;
  trashCount: number;
  trashPulse: number;
  /** Absent while the Trash dialog is not part of the build: the button is disabled. */
  onOpenTrash?: () => void;
  onOpenFind(): void;
  /** The account control at the end of the foot bar. */
  accountMenu?: ReactNode;
  /** The export button, first of the documents' header buttons. */
  exportMenu?: ReactNode;
}

const roleIcons: Record<string, LucideIcon> = {
  characters: UsersIcon,
  locations: MapPinIcon,
  periods: CalendarRangeIcon,
  charter: ScrollIcon,
  sources: BookOpenIcon,
};

const createCardLabels = {
  characters: msg`Create character`,
  locations: msg`Create location`,
  periods: msg`Create period`,
  "story-bible": msg`Create rule`,
  bibliography: msg`Create source`,
} as const;

// The pane is narrow and the words are longer in other languages: a label wraps inside its
// button rather than running out of the pane.
const wrappingButton = "h-auto min-h-8 max-w-full whitespace-normal py-1 text-left leading-tight";

export function ProjectSidebar(props: ProjectSidebarProps) {
  const { t } = useLingui();
  const { projects, selectedProjectId, selectedFolderId, actions } = props;
  const project = projects.find((candidate) => candidate.id === selectedProjectId) ?? null;
  const [drag, setDrag] = useState<DocumentDrag>(noDrag);
  const [pending, setPending] = useState(0);
  const [busy, setBusy] = useState(false);
  const [projectDrag, setProjectDrag] = useState<ProjectDrag | null>(null);

  const documents = project?.documents ?? [];
  const selectedFolder = documents.find((node) => node.id === selectedFolderId) ?? null;
  const inSystemFolder = !!selectedFolder && isSystemFolder(selectedFolder);
  const entries = useMemo(() => (project ? flattenTree(project.documents, selectedFolderId) : []), [project, selectedFolderId]);
  const cardTab = props.activeProjectTab && props.activeProjectTab !== "brief" ? props.activeProjectTab : null;

  const creationParent = creationParentOf(entries, props.selectedDocumentId, selectedFolderId);
  const importer = useImport({
    project,
    selectedFolder,
    tree: workspaceTree,
    onChanged: actions.changed,
    pending: (operation) => run(operation),
  });

  const run = async (operation: () => Promise<void>) => {
    setBusy(true);
    try {
      await operation();
    } finally {
      setBusy(false);
    }
  };

  const createDocument = async (parentId: Id | null) => {
    if (!project) return;
    const placeholder = showsPendingRow(parentId, selectedFolderId, entries, documents);
    if (placeholder) setPending((count) => count + 1);
    try {
      await run(() => actions.createDocument(parentId));
    } finally {
      if (placeholder) setPending((count) => count - 1);
    }
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isNewDocumentKey(event) || cardTab) return;
      event.preventDefault();
      void createDocument(creationParent);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  // ---- Moving

  const startDrag = (event: DragEvent, ids: Id[]) => {
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData("text/plain", ids.join(","));
    setDrag({ ...noDrag, ids });
  };
  const endDrag = () => setDrag(noDrag);
  const dropTo = (event: DragEvent, target: MoveTarget) => {
    event.preventDefault();
    event.stopPropagation();
    const ids = drag.ids;
    setDrag(noDrag);
    if (ids.length > 0) void actions.move(ids, target);
  };
  const allowDrop = (event: DragEvent, place: DropPlace) => {
    if (drag.ids.length === 0) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = "move";
    setDrag((current) => hoverOver(current, place));
  };
  const dragging = drag.ids.length > 0;
  const dragged = new Set(drag.ids);

  // ---- Rows

  const treeFolder = (folder: DocumentNode, depth: number): ReactNode => {
    const open = folder.id === selectedFolderId;
    const goal = activeNodeGoal(folder);
    const isDragged = dragged.has(folder.id);
    return (
      <div key={folder.id}>
        <div
          role="treeitem"
          aria-selected={open}
          draggable
          data-testid={`tree-folder-${folder.id}`}
          onDragStart={(event) => startDrag(event, [folder.id])}
          onDragEnd={endDrag}
          onDragOver={(event) => {
            if (isDragged) return;
            const box = event.currentTarget.getBoundingClientRect();
            allowDrop(event, treeFolderPlace(folder.id, event.clientY - box.top, box.height));
          }}
          onDrop={(event) => {
            if (isDragged) return;
            dropTo(event, treeFolderMove(drag, folder.id));
          }}
          onClick={(event) => props.onSelectFolder(folder.id, event.shiftKey)}
          style={{ paddingLeft: 8 + depth * 8 }}
          className={cn(
            "group relative flex cursor-pointer items-center gap-2 rounded-md py-1 pr-1 text-sm hover:bg-muted",
            open && "text-teal-700 dark:text-teal-400",
            isDragged && "opacity-50",
            drag.beforeId === folder.id && !isDragged && "before:absolute before:inset-x-2 before:-top-px before:h-0.5 before:bg-teal-600",
          )}
        >
          {open ? <FolderOpenIcon className="size-4 shrink-0" /> : <FolderIcon className="size-4 shrink-0" />}
          <span className="min-w-0 flex-1 truncate" title={folder.title}>
            {folder.title}
          </span>
          {drag.insideId === folder.id && !isDragged && (
            <span className="rounded bg-teal-600 px-1.5 text-[10px] font-semibold text-white">
              <Trans>Drop inside</Trans>
            </span>
          )}
          <RowAction
            label={t`Delete folder ${folder.title}`}
            title={t`Delete folder`}
            icon={Trash2Icon}
            destructive
            onClick={() => void actions.trash(folder.id)}
            className="hidden group-hover:block group-focus-within:block"
          />
          <GoalRing
            goal={goal}
            current={goal ? nodeGoalValue(documents, folder, goal) : 0}
            emptyLabel={t`Open writing goal for ${folder.title}`}
            onClick={() => props.onOpenDocumentGoal(folder.id)}
          />
        </div>
        {documentTree(folder.id, depth + 1)}
      </div>
    );
  };

  const documentTree = (parentId: Id | null, depth: number): ReactNode => {
    const folders = childNodes(documents, parentId).filter(isFolder);
    if (folders.length === 0) return null;
    const system =
      parentId === null
        ? folders.filter(isSystemFolder).sort((a, b) => systemFolderRank(a.systemRole) - systemFolderRank(b.systemRole))
        : [];
    const counts: Record<string, number> = project
      ? {
          characters: project.characters.length,
          locations: project.locations.length,
          periods: project.periods.length,
          charter: project.charterItems.length,
          sources: project.bibliographyItems.length,
        }
      : {};
    return (
      <div role="group">
        {parentId === null && (
          <div data-system-group className="mb-1 ml-2 border-l border-border pl-1">
            <SidebarRow
              icon={LightbulbIcon}
              active={props.activeProjectTab === "brief"}
              label={t`Brief`}
              onClick={props.onSelectProjectView}
              trailing={<BriefStateIcon state={props.briefState} />}
            />
            {system.map((folder) => {
              const info = systemFolderInfo(folder.systemRole);
              const count = counts[folder.systemRole ?? ""] ?? 0;
              return (
                <SidebarRow
                  key={folder.id}
                  icon={roleIcons[folder.systemRole ?? ""] ?? FolderIcon}
                  active={!!info && props.activeProjectTab === info.tab}
                  label={info ? t(info.label) : folder.title}
                  onClick={() => props.onSelectFolder(folder.id)}
                  trailing={count > 0 ? <span className="text-xs text-muted-foreground">{count}</span> : null}
                />
              );
            })}
          </div>
        )}
        {folders.filter((folder) => !isSystemFolder(folder)).map((folder) => treeFolder(folder, depth))}
      </div>
    );
  };

  const documentRow = (node: DocumentNode, depth: number) => {
    const selected = node.id === props.selectedDocumentId || props.selectedDocumentIds.includes(node.id);
    const isDragged = dragged.has(node.id);
    const goal = activeNodeGoal(node);
    const children = childNodes(documents, node.id).length;
    const select = (event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }) =>
      props.onSelectDocument(node.id, { additive: event.ctrlKey || event.metaKey, range: event.shiftKey });
    return (
      <div
        key={node.id}
        role="option"
        aria-selected={selected}
        tabIndex={0}
        draggable
        data-testid={`document-row-${node.id}`}
        onDragStart={(event) => startDrag(event, draggedIds(node.id, props.selectedDocumentIds))}
        onDragEnd={endDrag}
        onDragEnter={(event) => allowDrop(event, { beforeId: node.id })}
        onDragOver={(event) => allowDrop(event, { beforeId: node.id })}
        onDrop={(event) => dropTo(event, { targetDocumentId: node.id })}
        onClick={select}
        onKeyDown={(event) => {
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          select(event);
        }}
        style={{ paddingLeft: 8 + depth * 12 }}
        className={cn(
          "group relative flex cursor-pointer items-start gap-2 rounded-md py-1.5 pr-2 text-sm outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring",
          selected && "bg-teal-50 text-teal-900 dark:bg-teal-950 dark:text-teal-100",
          isDragged && "opacity-50",
          drag.beforeId === node.id && !isDragged && "before:absolute before:inset-x-2 before:-top-px before:h-0.5 before:bg-teal-600",
        )}
      >
        <FileTextIcon className="mt-0.5 size-4 shrink-0 text-muted-foreground" />
        <div className={cn("min-w-0 flex-1", node.status === "material" && "italic opacity-60")}>
          <div className="flex items-center gap-1.5">
            <span className="truncate font-medium" title={node.title}>
              {node.title}
            </span>
            {children > 0 && <span className="text-xs text-muted-foreground">{children}</span>}
            <StatusDot status={node.status} />
          </div>
          {(node.preview || node.scanState === "fresh") && (
            <div className="flex items-center gap-1 truncate text-xs text-muted-foreground">
              {node.scanState === "fresh" && <ScanFreshIcon className="size-3" title={t(scanStateLabels.fresh)} />}
              <span className="truncate">{node.preview.split("\n")[0]}</span>
            </div>
          )}
        </div>
        <div className="hidden items-center gap-1 group-hover:flex group-focus-within:flex">
          <RowAction label={t`Duplicate document`} icon={CopyIcon} onClick={() => void actions.duplicate(node.id)} />
          <RowAction label={t`Delete document`} icon={Trash2Icon} destructive onClick={() => void actions.trash(node.id)} />
        </div>
        {goal && (
          <GoalRing
            goal={goal}
            current={nodeGoalValue(documents, node, goal)}
            emptyLabel={t`Open writing goal for ${node.title}`}
            onClick={() => props.onOpenDocumentGoal(node.id)}
          />
        )}
      </div>
    );
  };

  const folderRow = (folder: DocumentNode, depth: number, count: number) => (
    <div
      key={folder.id}
      role="heading"
      aria-level={3}
      data-testid={`folder-row-${folder.id}`}
      onDragOver={(event) => allowDrop(event, { insideId: folder.id })}
      onDrop={(event) => dropTo(event, { parentId: folder.id })}
      onClick={() => props.onSelectFolder(folder.id)}
      style={{ paddingLeft: 8 + depth * 12 }}
      className={cn(
        "mt-2 flex cursor-pointer items-center gap-2 rounded-md py-1 text-xs font-semibold uppercase tracking-wide text-muted-foreground hover:text-foreground",
        drag.insideId === folder.id && "bg-teal-50 text-teal-800 dark:bg-teal-950",
      )}
    >
      <FolderIcon className="size-3.5" />
      <span className="truncate" title={folder.title}>
        {folder.title}
      </span>
      {count > 0 && <span>{count}</span>}
    </div>
  );

  const listedDocuments = entries.some((entry) => entry.kind === "document");
  const folderZone = folderDropZone(listedDocuments, inSystemFolder);
  const projectDocuments = project ? flattenTree(project.documents, null).filter((entry) => entry.kind === "document") : [];

  // ---- Library

  /** The dragged project goes before the drop project (or last); nothing is sent without a change. */
  const dropProject = (before: Id | "end" | null) => {
    if (!projectDrag) return;
    setProjectDrag(null);
    const order = reorderedProjects(
      projects.map((p) => p.id),
      projectDrag.id,
      before,
    );
    if (order) actions.reorderProjects(order);
  };

  const projectRow = (candidate: Project) => {
    const current = candidate.id === project?.id;
    const goal = activeProjectGoal(candidate);
    const itself = current && selectedFolderId === null && props.activeProjectTab === null;
    const before = projectDrag?.before === candidate.id && projectDrag.id !== candidate.id;
    return (
      <div key={candidate.id}>
        <div
          role="treeitem"
          aria-selected={current}
          aria-expanded={current}
          draggable
          data-testid={`project-row-${candidate.id}`}
          onDragStart={(event) => {
            event.dataTransfer.effectAllowed = "move";
            event.dataTransfer.setData("text/plain", candidate.id);
            setProjectDrag({ id: candidate.id, before: null });
          }}
          onDragEnd={() => setProjectDrag(null)}
          onDragOver={(event) => {
            if (dragging && current) return allowDrop(event, { rootZone: true });
            if (!projectDrag) return;
            event.preventDefault();
            const box = event.currentTarget.getBoundingClientRect();
            const lower = event.clientY - box.top > box.height / 2;
            const target = projectDropBefore(
              projects.map((p) => p.id),
              candidate.id,
              lower,
            );
            setProjectDrag((state) => state && { ...state, before: target });
          }}
          onDrop={(event) => {
            if (dragging && current) return dropTo(event, { parentId: null });
            if (!projectDrag) return;
            event.preventDefault();
            dropProject(projectDrag.before);
          }}
          onClick={() => props.onSelectProject(candidate.id)}
          className={cn(
            "group relative flex cursor-pointer items-center gap-1.5 rounded-md px-1.5 py-1 text-sm hover:bg-muted",
            projectDrag?.id === candidate.id && "opacity-50",
            drag.rootZone && current && "bg-teal-50 dark:bg-teal-950",
            before && "before:absolute before:inset-x-1 before:-top-px before:h-px before:bg-teal-600",
          )}
        >
          {current ? (
            <ChevronDownIcon className={cn("size-4 shrink-0", itself && "text-teal-600")} />
          ) : (
            <ChevronRightIcon className="size-4 shrink-0 text-muted-foreground" />
          )}
          <span className="min-w-0 flex-1 truncate font-semibold" title={candidate.name}>
            {candidate.name}
          </span>
          <RowAction
            label={t`Delete project`}
            icon={Trash2Icon}
            destructive
            onClick={() => void actions.removeProjectWithConfirm(candidate.id)}
            className="hidden group-hover:block group-focus-within:block"
          />
          <GoalRing
            goal={goal}
            current={goal ? projectGoalValue(candidate, goal) : 0}
            emptyLabel={t`Set writing goal for ${candidate.name}`}
            onClick={() => props.onOpenProjectGoal(candidate.id)}
          />
        </div>
        {current && (
          <div className="ml-3">
            <button
              type="button"
              onClick={() => props.onSelectProject(candidate.id)}
              className="px-1.5 text-xs italic text-muted-foreground"
            >
              <Plural value={projectDocuments.length} one="# document" other="# documents" />
            </button>
            {documentTree(null, 1)}
            {dragging && (
              <div
                data-testid="project-root-zone"
                onDragOver={(event) => allowDrop(event, { rootZone: true })}
                onDrop={(event) => dropTo(event, { parentId: null })}
                className={cn(
                  "min-h-10 rounded-md border border-dashed border-border",
                  drag.rootZone && "border-teal-600 bg-teal-50 dark:bg-teal-950",
                )}
              />
            )}
          </div>
        )}
      </div>
    );
  };

  return (
    <aside className="flex h-full min-h-0 border-r border-border">
      <ImportDropTarget handle={importer} enabled />
      <ImportErrorDialog handle={importer} />
      <section
        className="flex min-h-0 w-1/2 min-w-0 shrink-0 flex-col border-r border-border md:w-[48%] md:max-w-[15.5rem]"
        aria-label={t`Library`}
      >
        <header data-window-drag-region className="quorvel-window-corner quorvel-library-header flex flex-col gap-3 p-3">
          <div className="hidden items-center gap-2 md:flex">
            <ProductLogo className="size-6" decorative />
            <div className="min-w-0 flex-1">
              <div className="text-sm font-bold">
                <Trans>Quorvel</Trans>
              </div>
              <div className="text-xs text-muted-foreground">
                <Trans>Write quietly.</Trans>
              </div>
            </div>
            <Button
              variant="ghost"
              size="icon"
              aria-label={t`Collapse navigation`}
              title={t`Collapse navigation`}
              onClick={props.onCollapse}
            >
              <PanelLeftCloseIcon className="size-4" />
            </Button>
          </div>
          <Button
            disabled={busy}
            onClick={props.onCreateProject}
            // Longer in other languages than the narrow column: the words wrap rather than run out.
            className="h-auto min-h-9 whitespace-normal bg-teal-700 py-1.5 text-center leading-tight text-white hover:bg-teal-800"
          >
            <PlusIcon className="size-4 shrink-0" />
            <Trans>Start a project</Trans>
          </Button>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-2" role="tree" aria-label={t`Library`}>
          <div className="px-1.5 pb-1 text-xs font-semibold uppercase tracking-wide text-muted-foreground">
            <Trans>Library</Trans>
          </div>
          {projects.map(projectRow)}
          {projectDrag && (
            <div
              onDragOver={(event) => {
                event.preventDefault();
                setProjectDrag((state) => state && { ...state, before: "end" });
              }}
              onDrop={(event) => {
                event.preventDefault();
                dropProject("end");
              }}
              className={cn("h-6", projectDrag.before === "end" && "border-t border-teal-600")}
            />
          )}
        </div>
        <footer className="flex flex-col gap-0.5 border-t border-border p-1.5 text-sm">
          <button
            key={props.trashPulse}
            type="button"
            onClick={props.onOpenTrash}
            disabled={!props.onOpenTrash}
            title={props.onOpenTrash ? undefined : "The Trash dialog is not part of this build yet"}
            className={cn(
              "flex items-center gap-1.5 rounded-md px-1.5 py-1 text-muted-foreground hover:bg-muted hover:text-foreground disabled:opacity-60",
              props.trashPulse > 0 && "quorvel-trash-flash",
            )}
          >
            <Trash2Icon className="size-4 shrink-0" />
            <span className="min-w-0 whitespace-normal text-left">
              <Trans>Trash</Trans>
            </span>
            {props.trashCount > 0 && <span className="quorvel-trash-count ml-auto text-xs">{props.trashCount}</span>}
          </button>
          <button
            type="button"
            onClick={props.onOpenAnnouncements}
            className="flex items-center gap-1.5 rounded-md px-1.5 py-1 text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            <NewspaperIcon className="size-4 shrink-0" />
            <span className="min-w-0 whitespace-normal text-left">
              <Trans>News</Trans>
            </span>
            {props.announcementUnread > 0 && (
              <span data-testid="news-unread" className="ml-auto rounded-full bg-teal-600 px-1.5 text-[10px] leading-4 text-white">
                {props.announcementUnread}
              </span>
            )}
          </button>
          <AppLink
            href="/docs"
            target="_blank"
            rel="noreferrer"
            className="flex items-center gap-1.5 rounded-md px-1.5 py-1 text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            <BookOpenIcon className="size-4 shrink-0" />
            <span className="min-w-0 whitespace-normal text-left">
              <Trans>Help & docs</Trans>
            </span>
          </AppLink>
          <button
            type="button"
            onClick={props.onOpenFeedback}
            className="flex items-center gap-1.5 rounded-md px-1.5 py-1 text-muted-foreground hover:bg-muted hover:text-foreground disabled:opacity-60"
          >
            <MessageSquareIcon className="size-4 shrink-0" />
            <span className="min-w-0 whitespace-normal text-left">
              <Trans>Feedback</Trans>
            </span>
          </button>
          <LanguageSwitcher />
          {props.accountMenu}
        </footer>
      </section>

      <section className="flex min-h-0 min-w-0 flex-1 flex-col bg-[var(--paper,var(--background))]" aria-label={t`Documents`}>
        <header
          className="flex flex-col gap-2 border-b border-border p-3"
          onDragOver={(event) => folderZone === "header" && allowDrop(event, { endZone: true })}
          onDrop={(event) => folderZone === "header" && dropTo(event, { parentId: selectedFolderId })}
        >
          <div data-window-drag-region className="flex items-center gap-1">
            <span className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">
              <Trans>Documents</Trans>
            </span>
          </div>
          {project ? (
            <div className="flex items-center gap-1">
              {selectedFolder && (
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={t`Back`}
                  title={t`Back`}
                  onClick={() => props.onSelectFolder(selectedFolder.parentId)}
                >
                  <ArrowLeftIcon className="size-4" />
                </Button>
              )}
              <NameField
                key={`${project.id}:${selectedFolder?.id ?? ""}`}
                label={selectedFolder ? t`Folder name` : t`Project name`}
                value={
                  selectedFolder
                    ? inSystemFolder
                      ? t(systemFolderInfo(selectedFolder.systemRole)?.label ?? msg`Folder name`)
                      : selectedFolder.title
                    : project.name
                }
                disabled={inSystemFolder}
                onCommit={(name, old) =>
                  void actions.rename(selectedFolder ? { kind: "folder", id: selectedFolder.id } : { kind: "project" }, name, old)
                }
              />
            </div>
          ) : (
            <h2 className="text-base font-semibold">
              <Trans>Documents</Trans>
            </h2>
          )}
          <div className="flex flex-wrap items-center gap-1">
            {props.exportMenu}
            <Button
              size="icon-sm"
              variant="outline"
              aria-label={t`Find and replace in project`}
              title={t`Find and replace in project`}
              disabled={!project}
              onClick={props.onOpenFind}
            >
              <SearchIcon className="size-4" />
            </Button>
            <ImportMenu handle={importer} disabled={!project || busy || inSystemFolder} />
            {cardTab ? (
              <Button
                size="sm"
                variant="outline"
                className={wrappingButton}
                disabled={busy}
                onClick={() => void run(() => actions.createCard(cardTab))}
              >
                <PlusIcon className="size-4 shrink-0" />
                {t(createCardLabels[cardTab])}
              </Button>
            ) : (
              <>
                <Button
                  size="sm"
                  variant="outline"
                  className={wrappingButton}
                  disabled={!project || busy || inSystemFolder}
                  onClick={() => void run(() => actions.createFolder(selectedFolderId))}
                >
                  <FolderPlusIcon className="size-4 shrink-0" />
                  <Trans>Create folder</Trans>
                </Button>
                <Button
                  size="sm"
                  variant="outline"
                  className={wrappingButton}
                  disabled={!project || busy || inSystemFolder}
                  onClick={() => void createDocument(creationParent)}
                >
                  <PlusIcon className="size-4 shrink-0" />
                  <Trans>Create document</Trans>
                </Button>
              </>
            )}
          </div>
        </header>
        <div
          role="listbox"
          aria-multiselectable
          aria-label={t`Documents`}
          onDragOver={(event) => drag.beforeId && allowDrop(event, { beforeId: drag.beforeId })}
          onDrop={(event) => drag.beforeId && dropTo(event, { targetDocumentId: drag.beforeId })}
          className={cn(
            "min-h-0 flex-1 overflow-y-auto p-2 transition-opacity",
            props.activeProjectTab === "brief" && "opacity-30 hover:opacity-100 focus-within:opacity-100",
          )}
        >
          {!project ? (
            <p className="p-2 text-sm text-muted-foreground">
              <Trans>Create or select a project to begin.</Trans>
            </p>
          ) : cardTab ? (
            <CardList project={project} tab={cardTab} actions={actions} />
          ) : (
            <>
              {entries.map((entry) =>
                entry.kind === "section" ? folderRow(entry.folder, entry.depth, entry.count) : documentRow(entry.node, entry.depth),
              )}
              {inSystemFolder && entries.length === 0 && (
                <p className="p-2 text-sm text-muted-foreground">
                  <Trans>Create profile documents from the matching project cards.</Trans>
                </p>
              )}
              {!inSystemFolder && entries.length === 0 && pending === 0 && (
                <div className="flex flex-col items-start gap-2 p-2 text-sm text-muted-foreground">
                  <p>
                    <Trans>No documents here yet.</Trans>
                  </p>
                  <Button size="sm" variant="outline" onClick={() => void createDocument(creationParent)}>
                    <Trans>New document</Trans>
                  </Button>
                </div>
              )}
              <PendingDocumentSkeletons count={pending} />
              {folderZone === "end" && (
                <div
                  data-testid="documents-end-zone"
                  onDragOver={(event) => allowDrop(event, { endZone: true })}
                  onDrop={(event) => dropTo(event, { parentId: selectedFolderId })}
                  className={cn("min-h-24 rounded-md", drag.endZone && "border-t-2 border-teal-600")}
                />
              )}
            </>
          )}
        </div>
      </section>
    </aside>
  );
}

function RowAction({
  label,
  title = label,
  icon: Icon,
  destructive = false,
  onClick,
  className,
}: {
  label: string;
  title?: string;
  icon: LucideIcon;
  destructive?: boolean;
  onClick: () => void;
  className?: string;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={title}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
      className={cn("text-muted-foreground", destructive ? "hover:text-destructive" : "hover:text-foreground", className)}
    >
      <Icon className="size-3.5" />
    </button>
  );
}

function SidebarRow({
  icon: Icon,
  label,
  active,
  onClick,
  trailing,
}: {
  icon: LucideIcon;
  label: string;
  active: boolean;
  onClick: () => void;
  trailing?: ReactNode;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-current={active || undefined}
      className={cn(
        "flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-sm hover:bg-muted",
        active && "bg-muted font-medium text-teal-700 dark:text-teal-400",
      )}
    >
      <Icon className="size-4 shrink-0" />
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {trailing}
    </button>
  );
}

function BriefStateIcon({ state }: { state: BriefState }) {
  if (state === "final") return <CircleCheckIcon className="size-3.5 text-emerald-600" />;
  if (state === "draft") return <ClockIcon className="size-3.5 text-amber-600" />;
  return <CircleDashedIcon className="size-3.5 text-muted-foreground" />;
}

function StatusDot({ status }: { status: DocumentNode["status"] }) {
  const { t } = useLingui();
  const label = t(documentStatusLabels[status] ?? documentStatusLabels.draft);
  return (
    <span
      title={label}
      aria-label={label}
      className={cn(
        "inline-block size-1.5 shrink-0 rounded-full",
        status === "canon" && "bg-teal-600",
        status === "draft" && "bg-stone-400",
        status === "material" && "border border-amber-500",
      )}
    />
  );
}

export function PendingDocumentSkeletons({ count }: { count: number }) {
  return (
    <>
      {Array.from({ length: count }, (_, i) => (
        <div
          key={`pending-document-${i}`}
          data-testid="pending-document"
          className="my-1 flex items-center gap-2 rounded-md border border-dashed border-border p-2"
        >
          <Skeleton className="size-4" />
          <Skeleton className="h-3 flex-1" />
        </div>
      ))}
    </>
  );
}

function NameField({
  label,
  value,
  disabled,
  onCommit,
}: {
  label: string;
  value: string;
  disabled: boolean;
  onCommit: (name: string, old: string) => void;
}) {
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  return (
    <label className="flex min-w-0 flex-1 items-center gap-1">
      <input
        aria-label={label}
        value={text}
        disabled={disabled}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") event.currentTarget.blur();
          if (event.key === "Escape") {
            setText(value);
            event.currentTarget.dataset.cancelled = "1";
            event.currentTarget.blur();
          }
        }}
        onBlur={(event) => {
          const cancelled = event.currentTarget.dataset.cancelled === "1";
          delete event.currentTarget.dataset.cancelled;
          if (!cancelled) onCommit(text, value);
        }}
        className="min-w-0 flex-1 truncate rounded bg-transparent px-1 text-base font-semibold outline-none focus:ring-1 focus:ring-ring disabled:opacity-100"
      />
      {!disabled && <PencilIcon className="size-3.5 shrink-0 text-muted-foreground" aria-hidden />}
    </label>
  );
}
