// The sidebar's list of the open card tab's cards: filterless rows by label with their sub-line,
// selection with Shift ranges and Ctrl toggles, deleting one or the selected ones, and
// reordering by drag and drop.
import { Trash2Icon } from "lucide-react";
import { useState, type DragEvent } from "react";
import { msg, ph } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import type { Id, Project } from "@/api/model";
import {
  cardStatusLabels,
  characterRoleLabels,
  charterCategoryLabels,
  charterIdsInForce,
  charterStateLabels,
  sourceTypeLabels,
} from "@/cards/story_vocabulary";
import type { Translate } from "@/i18n/locale_provider";
import { useConfirm } from "@/shell/confirm";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { useCardListStore } from "@/cards/card_list_store";
import type { WorkspaceActions } from "./actions";
import { cardKindTable, type CardListKey } from "./document_tree";
import type { ProjectTab } from "./selection";
import { cardOrderAfterDrop } from "./sidebar_drag";

type CardTab = Exclude<ProjectTab, "brief">;

export interface CardRow {
  id: Id;
  label: string;
  detail: string;
}

type Card = Record<string, unknown> & { id: Id };

const labelOf = <K extends string>(labels: Record<K, Parameters<Translate>[0]>, value: unknown, t: Translate): string =>
  typeof value === "string" && value in labels ? t(labels[value as K]) : "";

/** The rows of a tab as the sidebar lists them, in the project's order. */
export function cardRows(project: Project, tab: CardTab, t: Translate): CardRow[] {
  const row = cardKindTable.find((candidate) => candidate.tab === tab)!;
  const cards = (project[row.listKey] ?? []) as unknown as Card[];
  const inForce = tab === "story-bible" ? charterIdsInForce(project.charterItems) : new Set<string>();
  const join = (...parts: string[]) => parts.filter(Boolean).join(" · ");
  return cards.map((card) => {
    const name = String((tab === "characters" || tab === "locations" || tab === "periods" ? card.name : card.title) ?? "");
    let detail = "";
    if (tab === "characters") detail = join(labelOf(characterRoleLabels, card.role, t), labelOf(cardStatusLabels, card.status, t));
    else if (tab === "locations" || tab === "periods") detail = labelOf(cardStatusLabels, card.status, t);
    else if (tab === "story-bible") {
      const overLimit = card.state === "accepted" && !inForce.has(card.id) ? t(msg`over the limit`) : "";
      detail = join(labelOf(charterCategoryLabels, card.category, t), labelOf(charterStateLabels, card.state, t), overLimit);
    } else detail = labelOf(sourceTypeLabels, card.type, t);
    return { id: card.id, label: name || t(msg`Untitled`), detail };
  });
}

export function CardList({ project, tab, actions }: { project: Project; tab: CardTab; actions: WorkspaceActions }) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const query = useCardListStore((store) => store.query).trim().toLowerCase();
  const current = useCardListStore((store) => store.selectedCardId);
  const selected = useCardListStore((store) => store.selectedCardIds);
  const anchor = useCardListStore((store) => store.selectionAnchorId);
  const { selectCard: setCurrent, setSelectionAnchor: setAnchor } = useCardListStore.getState();
  const setSelected = (next: Id[] | ((list: Id[]) => Id[])) => {
    const store = useCardListStore.getState();
    store.setSelectedCardIds(typeof next === "function" ? next(store.selectedCardIds) : next);
  };
  const allRows = cardRows(project, tab, t);
  const rows = query ? allRows.filter((row) => row.label.toLowerCase().includes(query)) : allRows;
  const kind = cardKindTable.find((candidate) => candidate.tab === tab)!;
  const [dragged, setDragged] = useState<Id | null>(null);
  const [over, setOver] = useState<{ id: Id | "end"; after: boolean } | null>(null);

  const select = (id: Id, event: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }) => {
    const ids = rows.map((row) => row.id);
    if (event.shiftKey && anchor && ids.includes(anchor)) {
      const [from, to] = [ids.indexOf(anchor), ids.indexOf(id)].sort((a, b) => a - b);
      setSelected(ids.slice(from, to + 1));
      setCurrent(id);
    } else if (event.ctrlKey || event.metaKey) {
      setSelected((list) => (list.includes(id) ? list.filter((other) => other !== id) : [...list, id]));
      setAnchor(id);
      setCurrent(id);
    } else {
      setCurrent(id);
      setSelected([]);
      setAnchor(id);
    }
  };

  const allSelected = rows.length > 0 && rows.every((row) => selected.includes(row.id));

  const drop = (event: DragEvent, target: Id | "end", after: boolean) => {
    event.preventDefault();
    const moving = dragged;
    setDragged(null);
    setOver(null);
    const order = moving ? cardOrderAfterDrop(rows.map((row) => row.id), moving, target, after) : null;
    if (order) void actions.reorderCards(project.id, kind.listKey as CardListKey, kind.cardKind, order);
  };

  if (rows.length === 0) return <p className="p-2 text-sm text-muted-foreground"><Trans>No cards here yet. Create one with the + above.</Trans></p>;
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center gap-2 px-1">
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            setSelected(allSelected ? [] : rows.map((row) => row.id));
            if (allSelected) setAnchor(null);
          }}
        >
          {allSelected ? t`Clear` : t`Select all`}
        </Button>
        {selected.length >= 2 && (
          <Button
            size="sm"
            variant="destructive"
            aria-label={t`Delete selected cards`}
            onClick={async () => {
              const ids = [...selected];
              const yes = await confirm({
                title: ids.length === 1 ? t`Delete the selected card?` : t`Delete ${ph({ count: ids.length })} selected cards?`,
                description: t`The selected cards are removed from this project.`,
                confirmLabel: t`Delete`,
                destructive: true,
              });
              if (!yes) return;
              await actions.deleteCards(tab, ids);
            }}
          >
            <Trash2Icon className="size-3.5" />
            {selected.length}
          </Button>
        )}
      </div>
      <ul role="listbox" aria-multiselectable aria-label={t(kind.label)} className="flex flex-col">
        {rows.map((row) => (
          <li
            key={row.id}
            role="option"
            aria-selected={row.id === current || selected.includes(row.id)}
            data-testid={`card-row-${row.id}`}
            draggable
            onDragStart={(event) => {
              event.dataTransfer.effectAllowed = "move";
              event.dataTransfer.setData("text/plain", row.id);
              setDragged(row.id);
            }}
            onDragEnd={() => {
              setDragged(null);
              setOver(null);
            }}
            onDragOver={(event) => {
              if (!dragged) return;
              event.preventDefault();
              const box = event.currentTarget.getBoundingClientRect();
              setOver({ id: row.id, after: event.clientY - box.top > box.height / 2 });
            }}
            onDrop={(event) => drop(event, row.id, over?.id === row.id && over.after)}
            onClick={(event) => select(row.id, event)}
            className={cn(
              "group relative flex cursor-pointer items-start gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-muted",
              (row.id === current || selected.includes(row.id)) && "bg-teal-50 text-teal-900 dark:bg-teal-950 dark:text-teal-100",
              dragged === row.id && "opacity-50",
              over?.id === row.id && !over.after && "before:absolute before:inset-x-2 before:-top-px before:h-0.5 before:bg-teal-600",
              over?.id === row.id && over.after && "after:absolute after:inset-x-2 after:-bottom-px after:h-0.5 after:bg-teal-600",
            )}
          >
            <div className="min-w-0 flex-1">
              <div className="truncate font-medium">{row.label}</div>
              {row.detail && <div className="truncate text-xs text-muted-foreground">{row.detail}</div>}
            </div>
            <button
              type="button"
              aria-label={t`Delete`}
              onClick={(event) => {
                event.stopPropagation();
                void actions.deleteCard(tab, row.id);
              }}
              className="hidden text-muted-foreground group-hover:block hover:text-destructive"
            >
              <Trash2Icon className="size-3.5" />
            </button>
          </li>
        ))}
      </ul>
      <div
        onDragOver={(event) => {
          if (!dragged) return;
          event.preventDefault();
          setOver({ id: "end", after: false });
        }}
        onDrop={(event) => drop(event, "end", false)}
        className={cn("min-h-16", over?.id === "end" && "border-t-2 border-teal-600")}
      />
    </div>
  );
}
