// The editorial desk in the workspace's right column: an index of short rows for the open
// document (or, on a project tab, the project brief) and one view at a time behind them. It
// keeps only its route and the optimistic values of its own writes; everything else comes in
// as props and goes out through the workspace's callbacks.
import type { MessageDescriptor } from "@lingui/core";
import { Trans, useLingui } from "@lingui/react/macro";
import { BarChart3Icon, CircleDotIcon, FileTextIcon, ListChecksIcon, MessageSquareTextIcon, TargetIcon } from "lucide-react";
import { useState, type ReactNode } from "react";
import { publishDocumentWritten } from "@/api/client";
import type { DocumentNode, Id, Project } from "@/api/model";
import * as routes from "@/api/routes";
import { documentStatuses, documentStatusLabels, projectKindLabels, projectKinds, scanStateLabels } from "@/cards/story_vocabulary";
import type { ReadingStats } from "@/editor/document/text_metrics";
import { reportSaveStatus } from "@/editor/saving/save_status";
import { FieldRow, FieldSelect } from "@/shell/ui/fields";
import { SectionLabel } from "@/shell/ui/rows";
import { ScrollArea } from "@/shell/ui/scroll_area";
import { ChecklistItemView, ChecklistView } from "./checklist_view";
import {
  activeGoal,
  commonStatus,
  deskStats,
  documentNotes,
  effectiveRoute,
  formatDeskNumber,
  openChecklistItems,
  openNoteCount,
  selectionSignature,
  type DeskMode,
  type DeskRoute,
  type SelectedDocument,
} from "./desk_model";
import { DeskBackButton, DeskIndexRow, DocumentStatusDot, ScanStateMark, usePendingWrites, VocabularyOptions } from "./desk_parts";
import { GoalView } from "./goal_editor";
import { NotesView } from "./notes_view";
import { parseDocumentIntake } from "./scan_result";
import { StatsView } from "./stats_view";
import { SummaryView } from "./summary_view";

/** What the desk hands the workspace to open a document at a passage. */
export interface DeskRevealRequest {
  documentId: Id;
  excerpt: string;
}

export interface EditorialDeskProps {
  project: Project | null;
  document: DocumentNode | null;
  documentSynopsis: string | null;
  onSaveSynopsis: (documentId: Id, synopsis: string | null) => void;
  goalDocument: DocumentNode | null;
  stats?: ReadingStats;
  goalStats?: ReadingStats;
  selectedDocumentCount?: number;
  selectedDocuments: SelectedDocument[];
  selectedText?: string;
  mode: DeskMode;
  initialView: "index" | "goal";
  onOpenEvidence: (request: DeskRevealRequest) => void;
  onChanged: () => void | Promise<void>;
  onOptimisticRemoveCards: (key: "checklistItems" | "annotations", ids: Id[]) => void;
  onResync: () => void | Promise<void>;
  onOpenAISettings: () => void;
  onOpenCharacterCard: (id: Id) => void;
  onOpenLocationCard: (id: Id) => void;
  onOpenPeriodCard: (id: Id) => void;
  /** The welcome chat, shown under the welcome while there is no project at all. */
  welcomeChat?: ReactNode;
}

export function EditorialDesk(props: EditorialDeskProps) {
  const { project, document, mode } = props;
  const { t } = useLingui();
  const [route, setRoute] = useState<DeskRoute>(props.initialView === "goal" ? { view: "goal" } : { view: "index" });
  const writes = usePendingWrites();

  // Optimistic values, each guarded by what it was made for so a late reload cannot carry it
  // to another document, selection or project.
  const [pendingStatus, setPendingStatus] = useState<{ documentId: Id; status: string; from: string } | null>(null);
  const [pendingMulti, setPendingMulti] = useState<{ signature: string; status: string } | null>(null);
  const [pendingKind, setPendingKind] = useState<{ projectId: Id; kind: string; replacing: string } | null>(null);

  if (!project) return <DeskWelcome welcomeChat={props.welcomeChat} />;

  const selectedCount = props.selectedDocumentCount ?? (document ? 1 : 0);
  const multi = mode === "document" && selectedCount > 1;
  const shown = effectiveRoute(route, multi);
  const signature = selectionSignature(props.selectedDocuments);
  const multiStatus = pendingMulti?.signature === signature ? pendingMulti.status : commonStatus(props.selectedDocuments);
  const documentStatus =
    document && pendingStatus?.documentId === document.id && pendingStatus.from === document.status
      ? pendingStatus.status
      : document?.status;
  const projectKind = pendingKind?.projectId === project.id && pendingKind.replacing === project.kind ? pendingKind.kind : project.kind;

  const writeStatus = (status: string) =>
    void writes.run(async () => {
      if (multi) {
        const ids = props.selectedDocuments.map((entry) => entry.id);
        setPendingMulti({ signature, status });
        try {
          await routes.setDocumentsStatus({ documentIds: ids, status });
          await props.onChanged();
          reportSaveStatus("saved", "document", "Saved status");
        } catch (error) {
          console.error("Could not change the selection's status", error);
          setPendingMulti(null);
          reportSaveStatus("error", "document", "Could not change status");
        }
        return;
      }
      if (!document) return;
      setPendingStatus({ documentId: document.id, status, from: document.status });
      try {
        const written = await routes.updateDocument({ documentId: document.id, status });
        if (mode === "document") publishDocumentWritten(written);
        await props.onChanged();
      } catch (error) {
        console.error("Could not change the document's status", error);
        setPendingStatus(null);
      }
    });

  const writeKind = (kind: string) =>
    void writes.run(async () => {
      setPendingKind({ projectId: project.id, kind, replacing: project.kind });
      try {
        await routes.setProjectKind(project.id, kind);
        await props.onChanged();
        reportSaveStatus("saved", "project", "Saved project kind");
      } catch (error) {
        console.error("Could not change project kind", error);
        setPendingKind(null);
        reportSaveStatus("error", "project", "Could not change project kind");
      }
    });

  const back = (target: DeskRoute) => setRoute(target);
  const view = (() => {
    switch (shown.view) {
      case "index":
        return (
          <DeskIndex
            {...props}
            multi={multi}
            multiStatus={multiStatus}
            documentStatus={documentStatus}
            projectKind={projectKind}
            onOpen={setRoute}
          />
        );
      case "document":
        return (
          <DocumentView
            mode={mode}
            document={document}
            multi={multi}
            selectedCount={selectedCount}
            multiStatus={multiStatus}
            documentStatus={documentStatus}
            projectKind={projectKind}
            onStatus={writeStatus}
            onKind={writeKind}
          />
        );
      case "checklist":
        return <ChecklistView {...props} project={project} document={document} mode={mode} writes={writes} onOpenItem={setRoute} />;
      case "checklist-item":
        return <ChecklistItemView {...props} project={project} itemId={shown.itemId} writes={writes} onRoute={setRoute} />;
      case "notes":
        return <NotesView {...props} project={project} document={document} writes={writes} />;
      case "summary":
        return <SummaryView {...props} project={project} document={document} mode={mode} writes={writes} />;
      case "stats":
        return <StatsView document={document} stats={props.stats} selectedText={props.selectedText ?? ""} />;
      case "goal":
        return (
          <GoalView
            project={project}
            mode={mode}
            target={mode === "projectBrief" ? null : (props.goalDocument ?? document)}
            stats={props.stats}
            goalStats={props.goalStats}
            onChanged={props.onChanged}
          />
        );
    }
  })();

  return (
    <aside aria-label={t`Editorial Desk`} data-testid="editorial-desk" className="flex h-full min-h-0 flex-col">
      <ScrollArea className="min-h-0 flex-1">
        <div className="p-4">
          {shown.view !== "index" && <DeskBackButton route={shown} mode={mode} onBack={back} />}
          {view}
        </div>
      </ScrollArea>
    </aside>
  );
}

function DeskWelcome({ welcomeChat }: { welcomeChat?: ReactNode }) {
  const { t } = useLingui();
  return (
    <aside aria-label={t`Editorial Desk`} data-testid="editorial-desk" className="flex h-full min-h-0 flex-col gap-3 p-4">
      <div className="rounded-lg border border-dashed border-border px-4 py-5 text-center">
        <div className="text-[13px] font-medium">
          <Trans>No project yet</Trans>
        </div>
        <p className="mt-1 text-[12px] text-muted-foreground">
          <Trans>Create a project to start writing — or ask Quorvel below.</Trans>
        </p>
      </div>
      <div data-testid="desk-welcome-chat" className="flex min-h-0 flex-1 flex-col">
        {welcomeChat}
      </div>
    </aside>
  );
}

interface IndexProps extends EditorialDeskProps {
  multi: boolean;
  multiStatus: string | null;
  documentStatus: string | undefined;
  projectKind: string;
  onOpen: (route: DeskRoute) => void;
}

const labelOf = (table: Record<string, MessageDescriptor>, value: string | null | undefined) =>
  value && value in table ? table[value] : null;

function StatusDetail({ status }: { status: string }) {
  const { t } = useLingui();
  const label = labelOf(documentStatusLabels, status);
  return (
    <span className="inline-flex items-center gap-1.5">
      <DocumentStatusDot status={status} />
      {label ? t(label) : status}
    </span>
  );
}

function DeskIndex(props: IndexProps) {
  const { t } = useLingui();
  const { project, document, mode, multi, onOpen } = props;
  const openChecklistCount = openChecklistItems(project).length;
  const openAnnotationCount = openNoteCount(documentNotes(project, document?.id));
  const intake = parseDocumentIntake(document?.intakes?.[0]);
  const summaryDetail = intake ? (document?.scanState === "outdated" ? t`Outdated` : t`Saved`) : t`Not scanned`;
  const goal = activeGoal(mode, project, mode === "projectBrief" ? null : (props.goalDocument ?? document));
  const checklistDetail = openChecklistCount > 0 ? t`${openChecklistCount} open` : "—";
  const notesDetail = openAnnotationCount > 0 ? t`${openAnnotationCount} open` : "—";
  const goalRow = (
    <DeskIndexRow
      testId="desk-row-goal"
      icon={<TargetIcon className="size-4" />}
      title={t`Goal`}
      detail={multi ? t`Select one document to edit its goal` : goal ? t`Active target` : t`Set a target`}
      accentDetail={!multi && !goal}
      disabled={multi}
      onClick={() => onOpen({ view: "goal" })}
    />
  );
  const checklistRow = (
    <DeskIndexRow
      testId="desk-row-checklist"
      icon={<ListChecksIcon className="size-4" />}
      title={t`Checklist`}
      detail={checklistDetail}
      onClick={() => onOpen({ view: "checklist" })}
    />
  );
  const summaryRow = (
    <DeskIndexRow
      testId="desk-row-summary"
      icon={<FileTextIcon className="size-4" />}
      title={t`Summary`}
      detail={multi ? t`Select one document to see its summary` : summaryDetail}
      disabled={multi}
      onClick={() => onOpen({ view: "summary" })}
    />
  );

  const notesRow = (
    <DeskIndexRow
      testId="desk-row-notes"
      icon={<MessageSquareTextIcon className="size-4" />}
      title={t`Notes`}
      detail={multi ? t`Select one document to view notes` : notesDetail}
      disabled={multi}
      onClick={() => onOpen({ view: "notes" })}
    />
  );

  if (mode === "projectBrief") {
    const kindLabel = labelOf(projectKindLabels, props.projectKind);
    return (
      <DeskIndexList>
        <DeskIndexRow
          testId="desk-row-kind"
          icon={<CircleDotIcon className="size-4" />}
          title={t`Kind`}
          detail={kindLabel ? t(kindLabel) : "—"}
          onClick={() => onOpen({ view: "document" })}
        />
        {checklistRow}
        {notesRow}
        {summaryRow}
        {goalRow}
      </DeskIndexList>
    );
  }

  const stats = deskStats(props.stats, document);
  const statusDetail = multi ? (
    props.multiStatus ? (
      <StatusDetail status={props.multiStatus} />
    ) : (
      t`Mixed`
    )
  ) : document && props.documentStatus ? (
    <span className="flex flex-col items-end gap-0.5">
      <StatusDetail status={props.documentStatus} />
      {document.scanState !== "empty" && (
        <span className="inline-flex items-center gap-1.5">
          <ScanStateMark state={document.scanState} />
          {labelOf(scanStateLabels, document.scanState) ? t(labelOf(scanStateLabels, document.scanState)!) : null}
        </span>
      )}
    </span>
  ) : (
    "—"
  );
  return (
    <DeskIndexList>
      <DeskIndexRow
        testId="desk-row-status"
        icon={<CircleDotIcon className="size-4" />}
        title={t`Status`}
        detail={statusDetail}
        onClick={() => onOpen({ view: "document" })}
      />
      {checklistRow}
      {notesRow}
      {document && (
        <>
          <DeskIndexRow
            testId="desk-row-stats"
            icon={<BarChart3Icon className="size-4" />}
            title={t`Stats`}
            detailItems={[
              { value: formatDeskNumber(stats.words), label: t`words` },
              { value: formatDeskNumber(stats.chars), label: t`characters` },
            ]}
            onClick={() => onOpen({ view: "stats" })}
          />
          {summaryRow}
        </>
      )}
      {goalRow}
    </DeskIndexList>
  );
}

function DeskIndexList({ children }: { children: ReactNode }) {
  return (
    <div>
      <SectionLabel className="mb-2">
        <Trans>Editorial Desk</Trans>
      </SectionLabel>
      <div className="divide-y divide-border">{children}</div>
    </div>
  );
}

interface DocumentViewProps {
  mode: DeskMode;
  document: DocumentNode | null;
  multi: boolean;
  selectedCount: number;
  multiStatus: string | null;
  documentStatus: string | undefined;
  projectKind: string;
  onStatus: (status: string) => void;
  onKind: (kind: string) => void;
}

function DocumentView({
  mode,
  document,
  multi,
  selectedCount,
  multiStatus,
  documentStatus,
  projectKind,
  onStatus,
  onKind,
}: DocumentViewProps) {
  const { t } = useLingui();
  const note = (text: ReactNode) => (
    <p className="mt-3 rounded-md border border-border px-3 py-2 text-[12px] text-muted-foreground">{text}</p>
  );

  if (mode === "projectBrief") {
    if (!document) return <Empty>{t`Select or create a project to write its brief.`}</Empty>;
    const briefStatus = documentStatus === "canon" ? "canon" : "draft";
    return (
      <div className="flex flex-col gap-1">
        <FieldRow label={t`Kind`}>
          <FieldSelect aria-label={t`Kind`} value={projectKind} onChange={(event) => onKind(event.target.value)}>
            <VocabularyOptions value={projectKind} values={projectKinds} labels={projectKindLabels} />
          </FieldSelect>
        </FieldRow>
        <FieldRow label={t`Status`}>
          <FieldSelect aria-label={t`Status`} value={briefStatus} onChange={(event) => onStatus(event.target.value)}>
            <option value="draft">{t(documentStatusLabels.draft)}</option>
            <option value="canon">{t`Final`}</option>
          </FieldSelect>
        </FieldRow>
        {note(
          briefStatus === "canon"
            ? t`Settled direction. Quorvel uses it as a stable reference in chat and in project analyses.`
            : t`Working direction. Quorvel reads it as loose guidance — it follows your intent without treating the brief as fixed, and may flag a check when a chapter drifts from it. Change it whenever you like.`,
        )}
      </div>
    );
  }

  const options = documentStatuses.map((status) => (
    <option key={status} value={status}>
      {t(documentStatusLabels[status])}
    </option>
  ));
  if (multi) {
    const label = t`Status of ${selectedCount.toString()} documents`;
    return (
      <div className="flex flex-col gap-1">
        <FieldRow label={label}>
          <FieldSelect
            aria-label={label}
            value={multiStatus ?? ""}
            onChange={(event) => event.target.value && onStatus(event.target.value)}
          >
            {multiStatus === null && (
              <option value="" disabled>
                {t`Mixed`}
              </option>
            )}
            {options}
          </FieldSelect>
        </FieldRow>
        {note(t`Picking one sets it on every selected document, replacing whatever each of them is now.`)}
      </div>
    );
  }
  if (!document) return <Empty>{t`Select a document to classify it.`}</Empty>;
  return (
    <div className="flex flex-col gap-1">
      <FieldRow label={t`Status`}>
        <FieldSelect aria-label={t`Status`} value={documentStatus} onChange={(event) => onStatus(event.target.value)}>
          {options}
        </FieldSelect>
      </FieldRow>
      {documentStatus === "material" &&
        note(
          t`Material stays out of the manuscript export and out of the AI's project memory. The AI still reads it when you ask about it directly.`,
        )}
    </div>
  );
}

export function Empty({ children }: { children: ReactNode }) {
  return <p className="text-[13px] text-muted-foreground">{children}</p>;
}
