// The Periods tab: when each part of the story happens. Periods carry no profile document;
// their evidence is shown read-only.
import { useState } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import type { Period } from "@/api/model";
import * as routes from "@/api/routes";
import { Badge } from "@/shell/ui/badge";
import {
  CardBox,
  CardDeleteButton,
  CardHead,
  CardPanelArea,
  CardSearchBox,
  CardTextField,
  CardToolbar,
  ChoiceSelect,
  EmptyBox,
  Field,
  useCardWrites,
  useConfirmedRemoval,
  useFieldKeys,
} from "./card_frame";
import { useCardListStore } from "./card_list_store";
import { chooseCard, knownChoice, normalizedQuery, periodEvidenceExcerpts } from "./card_model";
import type { CardPanelCallbacks } from "./charter_panel";
import { cardStatusLabels, cardStatuses, type CardStatus } from "./story_vocabulary";

type PeriodCallbacks = Omit<CardPanelCallbacks, "onOpenDocument">;

export function PeriodsPanel({ items, onChanged, onResync, onOptimisticRemove }: PeriodCallbacks & { items: readonly Period[] }) {
  const { t } = useLingui();
  const { run } = useCardWrites();
  const removeAfterConfirm = useConfirmedRemoval(run, { onOptimisticRemove, onChanged, onResync });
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
    await removeAfterConfirm({
      title: ids.length === 1 ? t`Delete this period?` : t`Delete ${ids.length} selected periods?`,
      description: t`The documents are not touched — only this entry in the story's order.`,
      ids,
      texts: { saving: t`Deleting periods...`, saved: t`Deleted`, error: t`Could not delete periods` },
      write: () => routes.deletePeriods(ids),
      alsoNow: () => {
        store.setSelectedCardIds([]);
        store.selectCard(null);
      },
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
  const { key, putBack } = useFieldKeys(period.id);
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
          putBack();
          await onResync();
        },
      },
    );
  const excerpts = periodEvidenceExcerpts(period.evidenceJson);
  return (
    <CardBox label={period.name || t`Untitled period`}>
      <CardHead
        title={period.name || t`Untitled period`}
        badges={<Badge variant="secondary">{t(cardStatusLabels[loadedStatus])}</Badge>}
        line={pending ? t`Saving...` : t`Editable period card`}
        action={<CardDeleteButton label={t`Delete ${period.name}`} disabled={pending} onClick={onDelete} />}
      />
      <div className="flex flex-col gap-4">
        <Field label={t`Name`}>
          <CardTextField
            key={key("name", period.name ?? "")}
            stored={period.name ?? ""}
            placeholder={t`When does this part of the story happen?`}
            onSave={(value) => value !== (period.name ?? "") && save("name", value)}
          />
        </Field>
        <Field label={t`Status`}>
          <ChoiceSelect
            value={status}
            values={cardStatuses}
            labels={cardStatusLabels}
            onChange={(next) => {
              setStatus(next);
              save("status", next);
            }}
          />
        </Field>
        <Field label={t`Notes`}>
          <CardTextField
            key={key("summary", period.summary ?? "")}
            stored={period.summary ?? ""}
            rows={5}
            placeholder={t`Anything worth remembering about this period.`}
            onSave={(value) => value !== (period.summary ?? "") && save("summary", value)}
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
