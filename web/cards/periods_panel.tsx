// The Periods tab: when each part of the story happens. Periods carry no profile document;
// their evidence is shown read-only.
import { useState } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import type { Id, Period } from "@/api/model";
import * as routes from "@/api/routes";
import { useConfirm } from "@/shell/confirm";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { inputClasses } from "@/shell/ui/input";
import {
  CardBox,
  CardHead,
  CardPanelArea,
  CardSearchBox,
  CardToolbar,
  EmptyBox,
  Field,
  selectClasses,
  textAreaClasses,
  useCardWrites,
} from "./card_frame";
import { useCardListStore } from "./card_list_store";
import { chooseCard, knownChoice, normalizedQuery, periodEvidenceExcerpts } from "./card_model";
import type { CardPanelCallbacks } from "./charter_panel";
import { cardStatusLabels, cardStatuses, type CardStatus } from "./story_vocabulary";

type PeriodCallbacks = Omit<CardPanelCallbacks, "onOpenDocument">;

export function PeriodsPanel({ items, onChanged, onResync, onOptimisticRemove }: PeriodCallbacks & { items: readonly Period[] }) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const { run } = useCardWrites();
  const query = useCardListStore((store) => store.query);
  const setQuery = useCardListStore((store) => store.setQuery);
  const selectedId = useCardListStore((store) => store.selectedCardId);
  const search = normalizedQuery(query);
  const matches = (period: Period) => !search || (period.name ?? "").toLowerCase().includes(search);
  const anyMatch = items.some(matches);
  const chosen = chooseCard(items, selectedId, matches);

  // The sidebar's multi-selection wins over the period on screen.
  const deleteFor = (period: Period) => async () => {
    const store = useCardListStore.getState();
    const ids = store.selectedCardIds.length > 0 ? [...store.selectedCardIds] : [period.id];
    if (ids.length === 0) return;
    const yes = await confirm({
      title: ids.length === 1 ? t`Delete this period?` : t`Delete ${ids.length} selected periods?`,
      description: t`The documents are not touched — only this entry in the story's order.`,
      confirmLabel: t`Delete`,
      destructive: true,
    });
    if (!yes) return;
    onOptimisticRemove(ids);
    store.setSelectedCardIds([]);
    store.selectCard(null);
    run({ saving: t`Deleting periods...`, saved: t`Deleted`, error: t`Could not delete periods` }, () => routes.deletePeriods(ids), {
      onSuccess: onChanged,
      onFailure: onResync,
    });
  };

  return (
    <CardPanelArea label={t`Periods`}>
      <CardToolbar>
        <CardSearchBox value={query} onChange={setQuery} placeholder={t`Search periods`} />
      </CardToolbar>
      {items.length === 0 ? (
        <EmptyBox>
          {t`Scan a chapter to record when it happens, or add a period yourself — then drag them in the documents column into the order the story runs in, which is not always the order it is read in.`}
        </EmptyBox>
      ) : !anyMatch || !chosen ? (
        <EmptyBox>
          <Trans>No periods match this search.</Trans>
        </EmptyBox>
      ) : (
        <PeriodCard key={chosen.id} period={chosen} onChanged={onChanged} onResync={onResync} onDelete={deleteFor(chosen)} />
      )}
    </CardPanelArea>
  );
}

export function PeriodCard({
  period,
  onChanged,
  onResync,
  onDelete,
}: {
  period: Period;
  onChanged: () => Promise<unknown> | unknown;
  onResync: () => Promise<unknown> | unknown;
  onDelete: () => void;
}) {
  const { t } = useLingui();
  const { pending, run } = useCardWrites();
  const loadedStatus = knownChoice<CardStatus>(period.status, cardStatuses, "to_verify");
  const [status, setStatus] = useState(loadedStatus);
  const [revision, setRevision] = useState(0);
  const [seen, setSeen] = useState(period);
  if (seen !== period && (seen.id !== period.id || seen.status !== period.status)) {
    setSeen(period);
    setStatus(loadedStatus);
  }
  const save = (field: "name" | "summary" | "status", value: string) =>
    run(
      { saving: t`Saving...`, saved: t`Saved`, error: t`Could not save` },
      () => routes.updatePeriod({ periodId: period.id, [field]: value }),
      {
        onSuccess: onChanged,
        onFailure: async () => {
          setStatus(loadedStatus);
          setRevision((count) => count + 1);
          await onResync();
        },
      },
    );
  const excerpts = periodEvidenceExcerpts(period.evidenceJson);
  const key = (field: string, stored: string) => `${period.id}:${field}:${revision}:${stored}`;
  return (
    <CardBox label={period.name || t`Untitled period`}>
      <CardHead
        title={period.name || t`Untitled period`}
        badges={<Badge variant="secondary">{t(cardStatusLabels[loadedStatus])}</Badge>}
        line={pending ? t`Saving...` : t`Editable period card`}
        action={
          <Button variant="ghost" size="sm" aria-label={t`Delete ${period.name}`} disabled={pending} onClick={onDelete}>
            <Trans>Delete</Trans>
          </Button>
        }
      />
      <div className="flex flex-col gap-4">
        <Field label={t`Name`}>
          <input
            key={key("name", period.name ?? "")}
            defaultValue={period.name ?? ""}
            placeholder={t`When does this part of the story happen?`}
            onBlur={(event) => event.target.value !== (period.name ?? "") && save("name", event.target.value)}
            className={cn(inputClasses, "h-8")}
          />
        </Field>
        <Field label={t`Status`}>
          <select
            value={status}
            onChange={(event) => {
              const next = event.target.value as CardStatus;
              setStatus(next);
              save("status", next);
            }}
            className={selectClasses}
          >
            {cardStatuses.map((value) => (
              <option key={value} value={value}>
                {t(cardStatusLabels[value])}
              </option>
            ))}
          </select>
        </Field>
        <Field label={t`Notes`}>
          <textarea
            key={key("summary", period.summary ?? "")}
            rows={5}
            defaultValue={period.summary ?? ""}
            placeholder={t`Anything worth remembering about this period.`}
            onBlur={(event) => event.target.value !== (period.summary ?? "") && save("summary", event.target.value)}
            className={textAreaClasses}
          />
        </Field>
        {excerpts.length > 0 && (
          <section className="flex flex-col gap-2">
            <h3 className="text-xs font-medium text-muted-foreground">
              <Trans>Evidence</Trans>
            </h3>
            <ul className="flex flex-col gap-1.5 text-sm">
              {excerpts.map((excerpt, index) => (
                <li key={index} className="rounded-md border border-dashed border-border px-3 py-2">
                  {excerpt}
                </li>
              ))}
            </ul>
          </section>
        )}
      </div>
    </CardBox>
  );
}
