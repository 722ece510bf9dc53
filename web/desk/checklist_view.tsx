// The project's checklist in the desk: every document's items and the project's own, the add
// form, and one item's editor. An item's edit sends only the field the user changed, so what
// another device changed in another field stays.
import { Plural, Trans, useLingui } from "@lingui/react/macro";
import { BanIcon, CheckCircle2Icon, CircleIcon, PlusIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { ChecklistItem, DocumentNode, Id, Project } from "@/api/model";
import * as routes from "@/api/routes";
import { knownChoice } from "@/cards/card_model";
import {
  checklistCategories,
  checklistCategoryLabels,
  checklistStateLabels,
  checklistStateOptions,
  isClosedState,
  type ChecklistCategory,
} from "@/cards/story_vocabulary";
import { reportSaveStatus } from "@/editor/saving/save_status";
import { useConfirm } from "@/shell/confirm";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { FieldButton, FieldRow, FieldSelect } from "@/shell/ui/fields";
import { Input, Textarea } from "@/shell/ui/input";
import { SectionLabel } from "@/shell/ui/rows";
import { checklistDocumentLabel, closedChecklistItems, openChecklistItems, type DeskMode, type DeskRoute } from "./desk_model";
import { VocabularyOptions, type usePendingWrites } from "./desk_parts";

type Writes = ReturnType<typeof usePendingWrites>;

interface ChecklistViewProps {
  project: Project;
  document: DocumentNode | null;
  mode: DeskMode;
  writes: Writes;
  onOpenItem: (route: DeskRoute) => void;
  onChanged: () => void | Promise<void>;
  onResync: () => void | Promise<void>;
}

export function ChecklistView({ project, document, mode, writes, onOpenItem, onChanged, onResync }: ChecklistViewProps) {
  const { t } = useLingui();
  const [formOpen, setFormOpen] = useState(false);
  const [title, setTitle] = useState("");
  const [note, setNote] = useState("");
  const [category, setCategory] = useState<ChecklistCategory>("risk");
  const [creating, setCreating] = useState(0);
  const [showClosed, setShowClosed] = useState(false);
  const open = openChecklistItems(project);
  const closed = closedChecklistItems(project);

  const create = () => {
    const trimmed = title.trim();
    if (!trimmed) return;
    const input = {
      projectId: project.id,
      documentId: mode === "projectBrief" ? null : (document?.id ?? null),
      title: trimmed,
      description: note,
      category,
    };
    setTitle("");
    setNote("");
    setCategory("risk");
    setFormOpen(false);
    setCreating((count) => count + 1);
    reportSaveStatus("saving", "project", t`Creating checklist item...`);
    void writes.run(async () => {
      try {
        await routes.createChecklistItem(input);
        reportSaveStatus("saved", "project", t`Created checklist item`);
        await onChanged();
      } catch (error) {
        console.error("Could not create checklist item", error);
        reportSaveStatus("error", "project", t`Could not create checklist item`);
        await onResync();
      } finally {
        setCreating((count) => count - 1);
      }
    });
  };

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-start justify-between gap-2">
        <div>
          <SectionLabel>
            <Trans>Checklist</Trans>
          </SectionLabel>
          <div className="mt-1 font-heading text-[17px]" data-testid="checklist-heading">
            {open.length === 0 ? <Trans>Nothing to check</Trans> : <Plural value={open.length} one="# open item" other="# open items" />}
          </div>
        </div>
        <Button variant="outline" size="sm" className="h-7 gap-1 px-2 text-[12px]" onClick={() => setFormOpen((value) => !value)}>
          <PlusIcon className="size-3.5" />
          <Trans>Add</Trans>
        </Button>
      </div>

      {formOpen && (
        <div className="flex flex-col gap-2 rounded-md border border-border p-2">
          <Input
            autoFocus
            aria-label={t`What to check…`}
            placeholder={t`What to check…`}
            value={title}
            onChange={(event) => setTitle(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                create();
              }
            }}
          />
          <Textarea
            rows={2}
            aria-label={t`Note (optional) — why this matters, what to look for…`}
            placeholder={t`Note (optional) — why this matters, what to look for…`}
            value={note}
            onChange={(event) => setNote(event.target.value)}
          />
          <div className="flex items-center justify-between gap-2">
            <FieldSelect
              aria-label={t`Category`}
              value={category}
              onChange={(event) => setCategory(event.target.value as ChecklistCategory)}
            >
              {checklistCategories.map((value) => (
                <option key={value} value={value}>
                  {t(checklistCategoryLabels[value])}
                </option>
              ))}
            </FieldSelect>
            <Button size="sm" className="h-7 px-3 text-[12px]" disabled={!title.trim() || writes.pending} onClick={create}>
              Add
            </Button>
          </div>
        </div>
      )}

      <div className="flex flex-col divide-y divide-border">
        {Array.from({ length: creating }, (_, i) => (
          <div key={`pending-checklist-${i}`} data-testid="pending-checklist-row" className="flex items-center gap-2 py-2.5">
            <span className="size-3 rounded-full bg-muted" />
            <span className="flex flex-1 flex-col gap-1">
              <span className="h-2.5 w-2/3 rounded bg-muted" />
              <span className="h-2 w-1/3 rounded bg-muted" />
            </span>
          </div>
        ))}
        {open.map((item) => (
          <ChecklistRow key={item.id} item={item} onOpen={() => onOpenItem({ view: "checklist-item", itemId: item.id })} />
        ))}
      </div>
      {open.length === 0 && creating === 0 && closed.length === 0 && (
        <p className="text-[12px] text-muted-foreground">
          <Trans>Add a check with the button above, or let Quorvel turn its chat suggestions and Scan findings into checklist items.</Trans>
        </p>
      )}
      {closed.length > 0 && (
        <>
          <button
            type="button"
            className="self-start text-[12px] text-muted-foreground hover:text-foreground"
            onClick={() => setShowClosed((v) => !v)}
          >
            <Plural value={closed.length} one="# done" other="# done" />
            {" · "}
            {showClosed ? t`hide` : t`show`}
          </button>
          {showClosed && (
            <div className="flex flex-col divide-y divide-border opacity-70">
              {closed.map((item) => (
                <ChecklistRow key={item.id} item={item} onOpen={() => onOpenItem({ view: "checklist-item", itemId: item.id })} />
              ))}
            </div>
          )}
        </>
      )}
    </div>
  );
}

function useDocumentLabel() {
  const { t } = useLingui();
  return (item: ChecklistItem) => {
    const label = checklistDocumentLabel(item);
    return label === "brief" ? t`Project Brief` : label === "project" ? t`Project-level` : label;
  };
}

function ChecklistRow({ item, onOpen }: { item: ChecklistItem; onOpen: () => void }) {
  const { t } = useLingui();
  const documentLabel = useDocumentLabel();
  const icon =
    item.state === "dismissed" ? (
      <BanIcon className="size-4 text-muted-foreground" />
    ) : item.state === "resolved" ? (
      <CheckCircle2Icon className="size-4 text-green-600" />
    ) : (
      <CircleIcon className="size-4" />
    );
  const category = knownChoice(item.category, checklistCategories, "risk");
  const meta = [
    isClosedState(item.state) && item.state in checklistStateLabels ? t(checklistStateLabels[item.state]) : null,
    t(checklistCategoryLabels[category]),
    documentLabel(item),
  ].filter(Boolean);
  return (
    <button
      type="button"
      data-testid={`checklist-row-${item.id}`}
      className="flex w-full items-start gap-2 py-2.5 text-left"
      onClick={onOpen}
    >
      <span className="mt-0.5 shrink-0">{icon}</span>
      <span className="flex min-w-0 flex-col gap-0.5">
        <span className="text-[13px] font-medium break-words">{item.title}</span>
        <span className="text-[11.5px] text-muted-foreground">{meta.join(" · ")}</span>
      </span>
    </button>
  );
}

interface ItemViewProps {
  project: Project;
  itemId: Id;
  writes: Writes;
  onRoute: (route: DeskRoute) => void;
  onChanged: () => void | Promise<void>;
  onResync: () => void | Promise<void>;
  onOptimisticRemoveCards: (key: "checklistItems" | "annotations", ids: Id[]) => void;
}

export function ChecklistItemView({ project, itemId, writes, onRoute, onChanged, onResync, onOptimisticRemoveCards }: ItemViewProps) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const documentLabel = useDocumentLabel();
  const item = project.checklistItems.find((candidate) => candidate.id === itemId) ?? null;
  const [title, setTitle] = useState(item?.title ?? "");
  const [note, setNote] = useState(item?.description ?? "");
  // What the user picked, shown until the reload carries it or the service refuses it.
  const [picked, setPicked] = useState<{ category?: string; state?: string }>({});
  const stored = useRef(item);
  stored.current = item;

  // A reload (this device or another) brings new stored values; fields not being edited follow.
  const focused = useRef<"title" | "note" | null>(null);
  useEffect(() => {
    if (!item) return;
    if (focused.current !== "title") setTitle(item.title);
    if (focused.current !== "note") setNote(item.description);
    setPicked({});
  }, [item?.title, item?.description, item?.category, item?.state]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!item) return <p className="text-[13px] text-muted-foreground">{t`Checklist item not found.`}</p>;

  const refused = (error: unknown) => {
    console.error("Could not save checklist item", error);
    reportSaveStatus("error", "project", t`Could not save checklist item`);
    const now = stored.current;
    if (now) {
      setTitle(now.title);
      setNote(now.description);
    }
    setPicked({});
  };

  const save = (fields: { title?: string; description?: string; category?: string }) =>
    void writes.run(async () => {
      try {
        await routes.updateChecklistItem({ itemId: item.id, ...fields });
        await onChanged();
      } catch (error) {
        refused(error);
      }
    });

  const saveState = (state: string) => {
    setPicked((current) => ({ ...current, state }));
    void writes.run(async () => {
      try {
        await routes.setChecklistItemState(item.id, state);
        await onChanged();
      } catch (error) {
        refused(error);
      }
    });
  };

  const remove = async () => {
    const yes = await confirm({
      title: t`Delete this checklist item?`,
      description: t`The item is removed from this project.`,
      confirmLabel: t`Delete`,
      destructive: true,
    });
    if (!yes) return;
    onOptimisticRemoveCards("checklistItems", [item.id]);
    onRoute({ view: "checklist" });
    reportSaveStatus("saving", "project", t`Deleting checklist item...`);
    void writes.run(async () => {
      try {
        await routes.deleteChecklistItem(item.id);
        reportSaveStatus("saved", "project", t`Deleted checklist item`);
        await onChanged();
      } catch (error) {
        console.error("Could not delete checklist item", error);
        reportSaveStatus("error", "project", t`Could not delete checklist item`);
        await onResync();
      }
    });
  };

  const state = picked.state ?? item.state;
  const category = picked.category ?? item.category;
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between">
        <SectionLabel>
          {t`Item`} · {state in checklistStateLabels ? t(checklistStateLabels[state as keyof typeof checklistStateLabels]) : state}
        </SectionLabel>
        <FieldButton tone="destructive" aria-label={t`Delete checklist item`} disabled={writes.pending} onClick={() => void remove()}>
          {t`Delete`}
        </FieldButton>
      </div>
      <Textarea
        rows={2}
        aria-label={t`Title`}
        value={title}
        className="text-[14px] font-medium"
        onFocus={() => (focused.current = "title")}
        onChange={(event) => setTitle(event.target.value)}
        onBlur={() => {
          focused.current = null;
          const trimmed = title.trim();
          if (!trimmed) setTitle(item.title);
          else if (trimmed !== item.title) save({ title: trimmed });
        }}
      />
      <label className="flex flex-col gap-1">
        <span className="text-[12px] text-muted-foreground">{t`Note`}</span>
        <Textarea
          rows={4}
          aria-label={t`Note`}
          placeholder={t`Optional note`}
          value={note}
          onFocus={() => (focused.current = "note")}
          onChange={(event) => setNote(event.target.value)}
          onBlur={() => {
            focused.current = null;
            if (note !== item.description) save({ description: note });
          }}
        />
      </label>
      <FieldRow label={t`Category`}>
        <FieldSelect
          aria-label={t`Category`}
          value={category}
          onChange={(event) => {
            setPicked((current) => ({ ...current, category: event.target.value }));
            save({ category: event.target.value });
          }}
        >
          <VocabularyOptions value={category} values={checklistCategories} labels={checklistCategoryLabels} />
        </FieldSelect>
      </FieldRow>
      <FieldRow label={t`State`}>
        <FieldSelect aria-label={t`State`} value={state} onChange={(event) => saveState(event.target.value)}>
          <VocabularyOptions value={state} values={checklistStateOptions} labels={checklistStateLabels} />
        </FieldSelect>
      </FieldRow>
      {item.documentId !== null && item.document && (
        <FieldRow as="div" label={t`Document`}>
          <span className={cn("truncate text-[13px]")}>{documentLabel(item)}</span>
        </FieldRow>
      )}
    </div>
  );
}
