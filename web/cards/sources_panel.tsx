// The Sources tab: the project's bibliography, one editable source at a time.
import { ExternalLinkIcon } from "lucide-react";
import { useState } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import type { BibliographyItem, DocumentNode } from "@/api/model";
import * as routes from "@/api/routes";
import { Badge } from "@/shell/ui/badge";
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
  selectClasses,
  useCardWrites,
  useConfirmedRemoval,
  useFieldKeys,
} from "./card_frame";
import { useCardListStore } from "./card_list_store";
import { chooseCard, knownChoice, normalizedQuery, searchText } from "./card_model";
import type { CardPanelCallbacks } from "./charter_panel";
import {
  sourceReliabilities,
  sourceReliabilityLabels,
  sourceTypeLabels,
  sourceTypes,
  type SourceReliability,
  type SourceType,
} from "./story_vocabulary";

interface SourceProps extends CardPanelCallbacks {
  documents: readonly DocumentNode[];
}

export function SourcesPanel({ items, ...props }: SourceProps & { items: readonly BibliographyItem[] }) {
  const { t } = useLingui();
  const query = useCardListStore((store) => store.query);
  const setQuery = useCardListStore((store) => store.setQuery);
  const selectedId = useCardListStore((store) => store.selectedCardId);
  const [type, setType] = useState("all");
  const search = normalizedQuery(query);
  const chosen = chooseCard(
    items,
    selectedId,
    (item) =>
      (type === "all" || item.type === type) &&
      (!search ||
        searchText([item.title, item.author, item.year, item.url, item.publisher, item.summary, item.relevance, item.quote]).includes(
          search,
        )),
  );
  return (
    <CardPanelArea label={t`Sources`}>
      <CardToolbar>
        <CardSearchBox value={query} onChange={setQuery} placeholder={t`Search sources`} />
        <CardFilter
          label={t`All sources`}
          value={type}
          options={sourceTypes.map((value) => ({ value, label: t(sourceTypeLabels[value]) }))}
          onChange={setType}
        />
      </CardToolbar>
      {items.length === 0 ? (
        <EmptyBox>
          <Trans>Add sources manually for now. Later, Quorvel will propose sources from verified research passes.</Trans>
        </EmptyBox>
      ) : chosen ? (
        <SourceCard key={chosen.id} item={chosen} {...props} />
      ) : (
        <EmptyBox>
          <Trans>Select a source to edit the card.</Trans>
        </EmptyBox>
      )}
    </CardPanelArea>
  );
}

type SourceField =
  "title" | "type" | "reliability" | "author" | "year" | "url" | "publisher" | "documentId" | "summary" | "relevance" | "quote";

export function SourceCard({
  projectId,
  item,
  documents,
  onChanged,
  onOpenDocument,
  onOptimisticRemove,
  onResync,
}: SourceProps & { item: BibliographyItem }) {
  const { t } = useLingui();
  const { pending, run } = useCardWrites();
  const removeAfterConfirm = useConfirmedRemoval(run, { onOptimisticRemove, onChanged, onResync });
  const loaded = {
    type: knownChoice<SourceType>(item.type, sourceTypes, "other"),
    reliability: knownChoice<SourceReliability>(item.reliability, sourceReliabilities, "medium"),
    documentId: documents.some((node) => node.id === item.documentId) ? (item.documentId ?? "") : "",
  };
  const [choices, setChoices] = useState(loaded);
  const [seen, setSeen] = useState(item);
  const { key, putBack } = useFieldKeys(item.id);
  if (
    seen !== item &&
    (seen.id !== item.id || seen.type !== item.type || seen.reliability !== item.reliability || seen.documentId !== item.documentId)
  ) {
    setSeen(item);
    setChoices(loaded);
  }

  const save = (field: SourceField, value: string | null) =>
    run(
      { saving: "Saving source...", saved: "Saved source", error: "Could not save source" },
      () => routes.updateBibliographyItem({ bibliographyItemId: item.id, [field]: value }),
      {
        onSuccess: onChanged,
        onFailure: () => {
          setChoices(loaded);
          putBack();
        },
      },
    );

  const remove = () =>
    removeAfterConfirm({
      title: `Delete "${item.title}"?`,
      description: "The source is removed from this project.",
      ids: [item.id],
      texts: { saving: "Deleting source...", saved: "Deleted source", error: "Could not delete source" },
      write: () => routes.deleteBibliographyItem(item.id),
    });

  const text = (
    field: Exclude<SourceField, "type" | "reliability" | "documentId">,
    label: string,
    options: { wide?: boolean; rows?: number; placeholder?: string } = {},
  ) => {
    const stored = String(item[field] ?? "");
    return (
      <Field label={label} wide={options.wide}>
        <CardTextField
          key={key(field, stored)}
          stored={stored}
          rows={options.rows}
          placeholder={options.placeholder}
          onSave={(value) => save(field, value)}
        />
      </Field>
    );
  };
  const choose = (field: "type" | "reliability" | "documentId", value: string) => {
    setChoices((current) => ({ ...current, [field]: value }));
    save(field, field === "documentId" && value === "" ? null : value);
  };
  const url = typeof item.url === "string" ? item.url.trim() : "";

  return (
    <CardBox label={item.title || t`Untitled`}>
      <CardHead
        title={item.title}
        badges={
          <>
            <Badge variant="outline">{t(sourceTypeLabels[loaded.type])}</Badge>
            <Badge variant="secondary">{t(sourceReliabilityLabels[loaded.reliability])}</Badge>
          </>
        }
        line={
          <>
            {pending ? t`Saving...` : item.createdBy === "ai" ? t`Suggested by Quorvel` : t`User source`}
            {url && (
              <a
                href={url}
                target="_blank"
                rel="noopener noreferrer"
                className="ml-3 inline-flex items-center gap-1 text-teal-700 hover:underline dark:text-teal-300"
              >
                <Trans>Open source</Trans>
                <ExternalLinkIcon className="size-3" />
              </a>
            )}
          </>
        }
        action={<CardDeleteButton label={t`Delete ${item.title}`} disabled={pending} onClick={() => void remove()} />}
      />
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <ProfileDocumentButton
          projectId={projectId}
          cardType="source"
          cardId={item.id}
          profileDocument={item.profileDocument}
          disabled={pending}
          onChanged={onChanged}
          onOpenDocument={onOpenDocument}
        />
        {text("title", t`Title`, { wide: true })}
        <Field label={t`Type`}>
          <ChoiceSelect value={choices.type} values={sourceTypes} labels={sourceTypeLabels} onChange={(value) => choose("type", value)} />
        </Field>
        <Field label={t`Reliability`}>
          <ChoiceSelect
            value={choices.reliability}
            values={sourceReliabilities}
            labels={sourceReliabilityLabels}
            onChange={(value) => choose("reliability", value)}
          />
        </Field>
        {text("author", t`Author`)}
        {text("year", t`Year`)}
        {text("url", "URL", { wide: true })}
        {text("publisher", t`Publisher`)}
        <Field label={t`Linked document`}>
          <select value={choices.documentId} onChange={(event) => choose("documentId", event.target.value)} className={selectClasses}>
            <option value="">{t`Project-level source`}</option>
            {documents.map((node) => (
              <option key={node.id} value={node.id}>
                {node.title}
              </option>
            ))}
          </select>
        </Field>
        {text("summary", t`Summary`, { wide: true, rows: 4, placeholder: t`What does this source establish?` })}
        {text("relevance", t`Relevance`, { wide: true, rows: 3, placeholder: t`Why is it useful for this project?` })}
        {text("quote", t`Quote / excerpt`, { wide: true, rows: 3, placeholder: t`Keep this short and source-specific.` })}
      </div>
    </CardBox>
  );
}
