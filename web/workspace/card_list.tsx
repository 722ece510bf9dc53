// The sidebar's list of the open card tab's cards: filterless rows by label with their sub-line,
// selection with Shift ranges and Ctrl toggles, deleting one or the selected ones, and
// reordering by drag and drop.
import { Trash2Icon } from "lucide-react";
import { memo, useDeferredValue, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent, type RefObject } from "react";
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

/** Every row has this height, so the list can draw only the rows in sight. */
const rowHeightRem = 3;
const overscanRows = 12;

function scrollParent(element: HTMLElement | null): HTMLElement | null {
  for (let node = element?.parentElement ?? null; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll") return node;
  }
  return null;
}

/**
 * The rows in sight in the sidebar's scrolling pane, with a margin. A cast of thousands laid out
 * at once would hold the window for a second when the tab opens and on every key of a search.
 */
function useRowsInSight(list: RefObject<HTMLUListElement | null>, count: number): { start: number; end: number; rowHeight: number } {
  const [range, setRange] = useState({ start: 0, end: Math.min(count, 60), rowHeight: 48 });
  useLayoutEffect(() => {
    const element = list.current;
    const scroller = scrollParent(element);
    if (!element || !scroller) {
      setRange({ start: 0, end: count, rowHeight: 48 });
      return;
    }
    let frame = 0;
    const measure = () => {
      frame = 0;
      const rowHeight = rowHeightRem * parseFloat(getComputedStyle(document.documentElement).fontSize || "16");
      const hiddenAbove = scroller.getBoundingClientRect().top - element.getBoundingClientRect().top;
      const start = Math.max(0, Math.floor(hiddenAbove / rowHeight) - overscanRows);
      const end = Math.min(count, Math.ceil((hiddenAbove + scroller.clientHeight) / rowHeight) + overscanRows);
      setRange((current) =>
        current.start === start && current.end === end && current.rowHeight === rowHeight ? current : { start, end, rowHeight },
      );
    };
    const later = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    measure();
    scroller.addEventListener("scroll", later, { passive: true });
    const resize = new ResizeObserver(later);
    resize.observe(scroller);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      scroller.removeEventListener("scroll", later);
      resize.disconnect();
    };
  }, [list, count]);
  return { ...range, end: Math.min(range.end, count) };
}

export function CardList({ project, tab, actions }: { project: Project; tab: CardTab; actions: WorkspaceActions }) {
  const { t } = useLingui();
  const confirm = useConfirm();
  // The list follows the search a little behind the keys, so typing never waits on it.
  const query = useDeferredValue(useCardListStore((store) => store.query))
    .trim()
    .toLowerCase();
  const current = useCardListStore((store) => store.selectedCardId);
  const selected = useCardListStore((store) => store.selectedCardIds);
  const anchor = useCardListStore((store) => store.selectionAnchorId);
  const { selectCard: setCurrent, setSelectionAnchor: setAnchor } = useCardListStore.getState();
  const setSelected = (next: Id[] | ((list: Id[]) => Id[])) => {
    const store = useCardListStore.getState();
    store.setSelectedCardIds(typeof next === "function" ? next(store.selectedCardIds) : next);
  };
  const cards = project[cardKindTable.find((candidate) => candidate.tab === tab)!.listKey];
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the rows depend on the tab's cards only
  const allRows = useMemo(() => cardRows(project, tab, t), [cards, tab, t]);
  const rows = useMemo(() => (query ? allRows.filter((row) => row.label.toLowerCase().includes(query)) : allRows), [allRows, query]);
  const listRef = useRef<HTMLUListElement>(null);
  const inSight = useRowsInSight(listRef, rows.length);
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

  // The rows are drawn once each; their handlers read the list's state as it is when they run.
  const latest = useRef({
    select,
    dragged,
    over,
    drop: (_event: DragEvent, _target: Id | "end", _after: boolean) => {},
    deleteCard: (_id: Id) => {},
  });
  const events = useMemo<RowEvents>(
    () => ({
      dragStart: (id) => setDragged(id),
      dragEnd: () => {
        setDragged(null);
        setOver(null);
      },
      dragOver: (id, after) => {
        if (!latest.current.dragged) return false;
        setOver((current) => (current?.id === id && current.after === after ? current : { id, after }));
        return true;
      },
      drop: (event, id) => latest.current.drop(event, id, latest.current.over?.id === id && latest.current.over.after),
      click: (id, event) => latest.current.select(id, event),
      remove: (id) => latest.current.deleteCard(id),
    }),
    [],
  );

  const allSelected = rows.length > 0 && rows.every((row) => selected.includes(row.id));

  const drop = (event: DragEvent, target: Id | "end", after: boolean) => {
    event.preventDefault();
    const moving = dragged;
    setDragged(null);
    setOver(null);
    const order = moving
      ? cardOrderAfterDrop(
          rows.map((row) => row.id),
          moving,
          target,
          after,
        )
      : null;
    if (order) void actions.reorderCards(project.id, kind.listKey as CardListKey, kind.cardKind, order);
  };

  latest.current = { select, dragged, over, drop, deleteCard: (id) => void actions.deleteCard(tab, id) };

  if (rows.length === 0)
    return (
      <p className="p-2 text-sm text-muted-foreground">
        <Trans>No cards here yet. Create one with the + above.</Trans>
      </p>
    );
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
      <ul ref={listRef} role="listbox" aria-multiselectable aria-label={t(kind.label)} className="flex flex-col">
        {inSight.start > 0 && <li role="presentation" aria-hidden style={{ height: inSight.start * inSight.rowHeight }} />}
        {rows.slice(inSight.start, inSight.end).map((row, index) => (
          <CardRowItem
            key={row.id}
            position={inSight.start + index + 1}
            setSize={rows.length}
            row={row}
            selected={row.id === current || selected.includes(row.id)}
            dragged={dragged === row.id}
            mark={over?.id === row.id ? (over.after ? "after" : "before") : null}
            events={events}
          />
        ))}
        {inSight.end < rows.length && (
          <li role="presentation" aria-hidden style={{ height: (rows.length - inSight.end) * inSight.rowHeight }} />
        )}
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

interface RowEvents {
  dragStart(id: Id): void;
  dragEnd(): void;
  /** False when no card of this list is being dragged. */
  dragOver(id: Id, after: boolean): boolean;
  drop(event: DragEvent, id: Id): void;
  click(id: Id, event: MouseEvent): void;
  remove(id: Id): void;
}

const CardRowItem = memo(function CardRowItem({
  position,
  setSize,
  row,
  selected,
  dragged,
  mark,
  events,
}: {
  position: number;
  setSize: number;
  row: CardRow;
  selected: boolean;
  dragged: boolean;
  mark: "before" | "after" | null;
  events: RowEvents;
}) {
  const { t } = useLingui();
  return (
    <li
      role="option"
      aria-selected={selected}
      aria-posinset={position}
      aria-setsize={setSize}
      data-testid={`card-row-${row.id}`}
      draggable
      onDragStart={(event) => {
        event.dataTransfer.effectAllowed = "move";
        event.dataTransfer.setData("text/plain", row.id);
        events.dragStart(row.id);
      }}
      onDragEnd={events.dragEnd}
      onDragOver={(event) => {
        const box = event.currentTarget.getBoundingClientRect();
        if (events.dragOver(row.id, event.clientY - box.top > box.height / 2)) event.preventDefault();
      }}
      onDrop={(event) => events.drop(event, row.id)}
      onClick={(event) => events.click(row.id, event)}
      className={cn(
        "group relative flex h-12 shrink-0 cursor-pointer items-start gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-muted",
        selected && "bg-teal-50 text-teal-900 dark:bg-teal-950 dark:text-teal-100",
        dragged && "opacity-50",
        mark === "before" && "before:absolute before:inset-x-2 before:-top-px before:h-0.5 before:bg-teal-600",
        mark === "after" && "after:absolute after:inset-x-2 after:-bottom-px after:h-0.5 after:bg-teal-600",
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
          events.remove(row.id);
        }}
        className="hidden text-muted-foreground group-hover:block hover:text-destructive"
      >
        <Trash2Icon className="size-3.5" />
      </button>
    </li>
  );
});
