// The Charter tab: the project's reading rules, one editable card at a time.
import { useState } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import type { CharterItem, Id } from "@/api/model";
import * as routes from "@/api/routes";
import { Badge } from "@/shell/ui/badge";
import { cn } from "@/shell/ui/cn";
import {
  CardBox,
  CardDeleteButton,
  CardFilter,
  CardHead,
  CardPanelArea,
  CardSearchBox,
  CardTextField,
  CardToolbar,
  ChoiceSelect,
  EmptyBox,
  Field,
  ProfileDocumentButton,
  useCardWrites,
  useConfirmedRemoval,
  useFieldKeys,
} from "./card_frame";
import { useCardListStore } from "./card_list_store";
import { chooseCard, knownChoice, normalizedQuery, searchText } from "./card_model";
import {
  CHARTER_LAW_ITEM_LIMIT,
  CHARTER_RULE_MAX_LENGTH,
  charterCategories,
  charterCategoryLabels,
  charterItemsNotInForce,
  charterRuleText,
  charterStateLabels,
  charterStateOptions,
  type ItemState,
} from "./story_vocabulary";

export interface CardPanelCallbacks {
  projectId: Id;
  onChanged: () => Promise<unknown> | unknown;
  onResync: () => Promise<unknown> | unknown;
  onOptimisticRemove: (ids: Id[]) => void;
  onOpenDocument: (documentId: Id, parentId?: Id | null) => void;
}

export function CharterPanel({ items, ...callbacks }: CardPanelCallbacks & { items: readonly CharterItem[] }) {
  const { t } = useLingui();
  const query = useCardListStore((store) => store.query);
  const setQuery = useCardListStore((store) => store.setQuery);
  const selectedId = useCardListStore((store) => store.selectedCardId);
  const [category, setCategory] = useState("all");
  const search = normalizedQuery(query);
  const chosen = chooseCard(
    items,
    selectedId,
    (item) =>
      (category === "all" || item.category === category) &&
      (!search || searchText([item.title, item.content, item.evidence]).includes(search)),
  );
  const rulesOverTheLimit = charterItemsNotInForce(items);
  return (
    <CardPanelArea label={t`Charter`}>
      <CardToolbar>
        <CardSearchBox value={query} onChange={setQuery} placeholder={t`Search Charter`} />
        <CardFilter
          label={t`All categories`}
          value={category}
          options={charterCategories.map((value) => ({ value, label: t(charterCategoryLabels[value]) }))}
          onChange={setCategory}
        />
      </CardToolbar>
      {rulesOverTheLimit > 0 && (
        <p
          role="note"
          className="rounded-lg border border-amber-300 bg-amber-50 px-4 py-2 text-sm text-amber-900 dark:border-amber-800 dark:bg-amber-950 dark:text-amber-100"
        >
          {t`Only the ${CHARTER_LAW_ITEM_LIMIT} most recently edited accepted rules are sent with every reply. ${rulesOverTheLimit} more are accepted but not in force — editing one brings it back, and displaces another.`}
        </p>
      )}
      {items.length === 0 ? (
        <EmptyBox>
          <Trans>Run Read Document to let Quorvel propose the first project reading rules, or add one manually.</Trans>
        </EmptyBox>
      ) : chosen ? (
        <CharterItemCard key={chosen.id} item={chosen} {...callbacks} />
      ) : (
        <EmptyBox>
          <Trans>Select a charter item to edit the card.</Trans>
        </EmptyBox>
      )}
    </CardPanelArea>
  );
}

type CharterField = "title" | "content" | "evidence" | "state";

export function CharterItemCard({
  projectId,
  item,
  onChanged,
  onOpenDocument,
  onOptimisticRemove,
  onResync,
}: CardPanelCallbacks & { item: CharterItem }) {
  const { t } = useLingui();
  const { pending, run } = useCardWrites();
  const removeAfterConfirm = useConfirmedRemoval(run, { onOptimisticRemove, onChanged, onResync });
  const loadedState = knownChoice<ItemState>(item.state, charterStateOptions, "open");
  const [state, setState] = useState<ItemState>(loadedState);
  const [title, setTitle] = useState(item.title ?? "");
  const [rule, setRule] = useState(item.content ?? "");
  // A refused write puts the fields back as loaded: the uncontrolled inputs remount.
  const { key, putBack } = useFieldKeys(item.id);
  const [seen, setSeen] = useState(item);
  if (seen !== item && (seen.id !== item.id || seen.title !== item.title || seen.content !== item.content || seen.state !== item.state)) {
    setSeen(item);
    setState(loadedState);
    setTitle(item.title ?? "");
    setRule(item.content ?? "");
  }

  const save = (field: CharterField, value: string) =>
    run(
      { saving: "Saving Charter item...", saved: "Saved Charter item", error: "Could not save Charter item" },
      () => routes.updateCharterItem({ charterItemId: item.id, [field]: value }),
      {
        onSuccess: onChanged,
        onFailure: () => {
          setState(loadedState);
          setTitle(item.title ?? "");
          setRule(item.content ?? "");
          putBack();
        },
      },
    );

  const remove = () =>
    removeAfterConfirm({
      title: `Delete "${item.title}"?`,
      description: "The Charter item is removed from this project.",
      ids: [item.id],
      texts: { saving: "Deleting Charter item...", saved: "Deleted Charter item", error: "Could not delete Charter item" },
      write: () => routes.deleteCharterItem(item.id),
    });

  const ruleLength = charterRuleText(title, rule).length;
  const overLimit = ruleLength > CHARTER_RULE_MAX_LENGTH;
  const category = knownChoice(item.category, charterCategories, "watchlist");
  return (
    <CardBox label={item.title || t`Untitled`}>
      <CardHead
        badges={
          <>
            <Badge variant="outline">{t(charterCategoryLabels[category])}</Badge>
            <Badge variant={loadedState === "accepted" ? "default" : "secondary"}>{t(charterStateLabels[loadedState])}</Badge>
          </>
        }
        line={pending ? t`Saving...` : (item.document?.title ?? t`Project-level suggestion`)}
        action={<CardDeleteButton label={t`Delete ${item.title}`} disabled={pending} onClick={() => void remove()} />}
      />
      <div className="flex flex-col gap-4">
        <ProfileDocumentButton
          projectId={projectId}
          cardType="charter"
          cardId={item.id}
          profileDocument={item.profileDocument}
          disabled={pending}
          onChanged={onChanged}
          onOpenDocument={onOpenDocument}
        />
        <Field label={t`Title`}>
          <CardTextField
            key={key("title", item.title)}
            stored={item.title ?? ""}
            onEdit={setTitle}
            onSave={(value) => save("title", value)}
          />
        </Field>
        <Field
          label={t`Rule`}
          extra={
            <span
              title={t`Title and rule together, as the assistant reads them. Past the limit the rule is cut.`}
              className={cn("tabular-nums", overLimit && "text-destructive")}
            >
              {ruleLength}/{CHARTER_RULE_MAX_LENGTH}
            </span>
          }
        >
          <CardTextField
            key={key("content", item.content)}
            stored={item.content ?? ""}
            rows={4}
            onEdit={setRule}
            onSave={(value) => save("content", value)}
          />
        </Field>
        {overLimit && (
          <p className="-mt-3 text-xs text-destructive">
            <Trans>Past this the rule is cut short before the assistant reads it. Title and rule count together.</Trans>
          </p>
        )}
        <Field label={t`Evidence`}>
          <CardTextField
            key={key("evidence", item.evidence)}
            stored={item.evidence ?? ""}
            rows={2}
            placeholder={t`No evidence recorded.`}
            onSave={(value) => save("evidence", value)}
          />
        </Field>
        <Field label={t`State`}>
          <ChoiceSelect
            value={state}
            values={charterStateOptions}
            labels={charterStateLabels}
            onChange={(next) => {
              setState(next);
              save("state", next);
            }}
          />
        </Field>
      </div>
    </CardBox>
  );
}
