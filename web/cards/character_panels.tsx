// The Characters and Locations tabs. Both kinds carry aliases and evidence and can swallow a
// duplicate card; a character also has a role, a point of view and characteristics.
import { MergeIcon } from "lucide-react";
import { memo, useCallback, useDeferredValue, useMemo, useState } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import type { Character, DocumentNode, EvidenceItem, Id, Location } from "@/api/model";
import * as routes from "@/api/routes";
import { useConfirm } from "@/shell/confirm";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import {
  CardBox,
  CardDeleteButton,
  CardDocumentFilter,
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
  useSaveReport,
} from "./card_frame";
import { useCardListStore } from "./card_list_store";
import {
  aliasesFromText,
  cardAliases,
  cardMatchesDocument,
  chooseCard,
  evidenceItems,
  knownChoice,
  normalizedQuery,
  searchText,
} from "./card_model";
import type { CardPanelCallbacks } from "./charter_panel";
import { EvidenceList, type EvidenceCheckRequest } from "./evidence_list";
import {
  cardStatusLabels,
  cardStatuses,
  characterPovLabels,
  characterPovValues,
  characterRoleLabels,
  characterRoles,
  type CardStatus,
  type CharacterPov,
  type CharacterRole,
} from "./story_vocabulary";

export interface EvidenceCardCallbacks extends CardPanelCallbacks {
  documents: readonly DocumentNode[];
  onOpenEvidence: (request: EvidenceCheckRequest) => void;
  /** A reload that leaves the selection alone: the user stays at the passage in the editor. */
  onEvidenceResolved: () => Promise<unknown> | unknown;
  /** Shows the card tab again and reloads it. */
  onReturnToPanel: () => Promise<unknown> | unknown;
  /** The ids whose evidence list is open; held by the workspace so it survives tab switches. */
  expandedEvidenceIds: ReadonlySet<Id>;
  onEvidenceExpandedChange: (id: Id, open: boolean) => void;
}

type Kind = "character" | "location";
type EvidenceCard = (Character | Location) & { id: Id };

interface IndexedCard<T> {
  id: Id;
  card: T;
  text: string;
}

function EvidenceCardPanel<T extends EvidenceCard>({
  kind,
  items,
  props,
  texts,
  renderCard,
}: {
  kind: Kind;
  items: readonly T[];
  props: EvidenceCardCallbacks;
  texts: { label: string; search: string; empty: string; select: string };
  renderCard: (card: T, shared: CardProps<T>) => React.ReactNode;
}) {
  const query = useCardListStore((store) => store.query);
  const setQuery = useCardListStore((store) => store.setQuery);
  const selectedId = useCardListStore((store) => store.selectedCardId);
  const [documentId, setDocumentId] = useState("all");
  // Parsed once per list, not once per keystroke: a long cast is searched as the user types.
  const indexed = useMemo<IndexedCard<T>[]>(
    () => items.map((card) => ({ id: card.id, card, text: searchText([card.name, ...cardAliases(card.aliasesJson)]) })),
    [items],
  );
  const documentsById = useMemo(() => new Map(props.documents.map((node) => [node.id, node])), [props.documents]);
  const search = normalizedQuery(useDeferredValue(query));
  const chosen =
    chooseCard(indexed, selectedId === null ? null : selectedId, (entry) => {
      if (documentId !== "all" && !cardMatchesDocument(entry.card, documentId)) return false;
      return !search || entry.text.includes(search);
    })?.card ?? null;
  return (
    <CardPanelArea label={texts.label}>
      <CardToolbar>
        <CardSearchBox value={query} onChange={setQuery} placeholder={texts.search} />
        <CardDocumentFilter value={documentId} documents={props.documents} onChange={setDocumentId} />
      </CardToolbar>
      {items.length === 0 ? (
        <EmptyBox>{texts.empty}</EmptyBox>
      ) : chosen ? (
        renderCard(chosen, { ...props, kind, card: chosen, mergeCandidates: items, documentsById })
      ) : (
        <EmptyBox>{texts.select}</EmptyBox>
      )}
    </CardPanelArea>
  );
}

export function CharactersPanel({ items, ...props }: EvidenceCardCallbacks & { items: readonly Character[] }) {
  const { t } = useLingui();
  return (
    <EvidenceCardPanel
      kind="character"
      items={items}
      props={props}
      texts={{
        label: t`Characters`,
        search: t`Search characters`,
        empty: t`Read a fiction document or the brief to start collecting characters here, or add one manually.`,
        select: t`Select a character to edit the card.`,
      }}
      renderCard={(card, shared) => <CharacterCard key={card.id} {...shared} />}
    />
  );
}

export function LocationsPanel({ items, ...props }: EvidenceCardCallbacks & { items: readonly Location[] }) {
  const { t } = useLingui();
  return (
    <EvidenceCardPanel
      kind="location"
      items={items}
      props={props}
      texts={{
        label: t`Locations`,
        search: t`Search locations`,
        empty: t`Read a fiction document or the brief to start collecting locations here, or add one manually.`,
        select: t`Select a location to edit the card.`,
      }}
      renderCard={(card, shared) => <LocationCard key={card.id} {...shared} />}
    />
  );
}

type CardProps<T> = Omit<EvidenceCardCallbacks, "documents"> & {
  kind: Kind;
  card: T;
  /** The cards of the kind; the card itself is left out of the merge choices. */
  mergeCandidates: readonly T[];
  documentsById: ReadonlyMap<Id, DocumentNode>;
};

const kindTexts = {
  character: {
    save: { saving: "Saving character...", saved: "Saved character", error: "Could not save character" },
    remove: { saving: "Deleting character...", saved: "Deleted character", error: "Could not delete character" },
    removed: "The character card is removed from this project.",
  },
  location: {
    save: { saving: "Saving location...", saved: "Saved location", error: "Could not save location" },
    remove: { saving: "Deleting location...", saved: "Deleted location", error: "Could not delete location" },
    removed: "The location card is removed from this project.",
  },
} as const;

const aliasTexts = { saving: "Saving aliases...", saved: "Saved aliases", error: "Could not save aliases" };

const kindRoutes = {
  character: {
    update: (id: Id, fields: Record<string, unknown>) => routes.updateCharacter({ characterId: id, ...fields }),
    remove: routes.deleteCharacter,
    merge: (target: Id, duplicate: Id) => routes.mergeCharacters({ targetCharacterId: target, duplicateCharacterId: duplicate }),
    setEvidence: (id: Id, evidenceId: string, status: string) => routes.setCharacterEvidenceStatus({ characterId: id, evidenceId, status }),
    deleteEvidence: (id: Id, evidenceId: string) => routes.deleteCharacterEvidence({ characterId: id, evidenceId }),
  },
  location: {
    update: (id: Id, fields: Record<string, unknown>) => routes.updateLocation({ locationId: id, ...fields }),
    remove: routes.deleteLocation,
    merge: (target: Id, duplicate: Id) => routes.mergeLocations({ targetLocationId: target, duplicateLocationId: duplicate }),
    setEvidence: (id: Id, evidenceId: string, status: string) => routes.setLocationEvidenceStatus({ locationId: id, evidenceId, status }),
    deleteEvidence: (id: Id, evidenceId: string) => routes.deleteLocationEvidence({ locationId: id, evidenceId }),
  },
} as const;

interface Choices {
  role: CharacterRole;
  pov: CharacterPov;
  status: CardStatus;
}

const choicesOf = (card: EvidenceCard): Choices => ({
  role: knownChoice<CharacterRole>((card as Character).role, characterRoles, "unknown"),
  pov: knownChoice<CharacterPov>((card as Character).pov, characterPovValues, "unknown"),
  status: knownChoice<CardStatus>(card.status, cardStatuses, "to_verify"),
});

/** The state and writes both kinds share: choices, field saves, delete, evidence and merge. */
function useEvidenceCard<T extends EvidenceCard>(props: CardProps<T>) {
  const { t } = useLingui();
  const report = useSaveReport();
  const { pending, run } = useCardWrites();
  const removeAfterConfirm = useConfirmedRemoval(run, props);
  const { card, kind } = props;
  const api = kindRoutes[kind];
  const loaded = choicesOf(card);
  const [choices, setChoices] = useState(loaded);
  const [seen, setSeen] = useState(card);
  const { key, putBack: showStored } = useFieldKeys(card.id);
  const stored = card as Partial<Character>;
  if (
    seen !== card &&
    (seen.id !== card.id ||
      (seen as Character).role !== stored.role ||
      (seen as Character).pov !== stored.pov ||
      seen.status !== card.status)
  ) {
    setSeen(card);
    setChoices(loaded);
  }
  const putBack = () => {
    setChoices(loaded);
    showStored();
  };

  const saveField = (field: string, value: string) =>
    run(kindTexts[kind].save, () => api.update(card.id, { [field]: value }), { onSuccess: props.onChanged, onFailure: putBack });
  const choose = (field: keyof Choices, value: string) => {
    setChoices((current) => ({ ...current, [field]: value }));
    saveField(field, value);
  };
  const saveAliases = (text: string) =>
    run(aliasTexts, () => api.update(card.id, { aliases: aliasesFromText(text) }), {
      onSuccess: props.onChanged,
      onFailure: showStored,
    });

  const remove = () =>
    removeAfterConfirm({
      title: `Delete "${card.name}"?`,
      description: kindTexts[kind].removed,
      ids: [card.id],
      texts: kindTexts[kind].remove,
      write: () => api.remove(card.id),
    });

  // The check outlives the card: it ends in the editor, wherever the user has gone by then.
  const checkEvidence = (item: EvidenceItem) => {
    if (!item.documentId) return;
    props.onEvidenceExpandedChange(card.id, true);
    props.onOpenEvidence({
      documentId: item.documentId,
      excerpt: item.excerpt,
      onComplete: (found) => {
        const status = found ? "verified" : "missing";
        report("saving", "project", "Checking evidence...");
        void api.setEvidence(card.id, item.id, status).then(
          async () => {
            report("saved", "project", found ? "Evidence found" : "Evidence marked missing");
            await (found ? props.onEvidenceResolved() : props.onReturnToPanel());
          },
          (error: unknown) => {
            console.error("Could not check evidence", error);
            report("error", "project", "Could not check evidence");
          },
        );
      },
    });
  };
  const deleteEvidence = (item: EvidenceItem) =>
    run(
      { saving: "Deleting evidence...", saved: "Deleted evidence", error: "Could not delete evidence" },
      () => api.deleteEvidence(card.id, item.id),
      {
        onSuccess: props.onChanged,
      },
    );

  const evidence = useMemo(() => evidenceItems(card.evidenceJson), [card.evidenceJson]);
  const onOpenChange = useCallback((open: boolean) => props.onEvidenceExpandedChange(card.id, open), [props, card.id]);
  const evidenceList = (
    <EvidenceList
      items={evidence}
      documentsById={props.documentsById}
      evidenceOpen={props.expandedEvidenceIds.has(card.id)}
      onEvidenceOpenChange={onOpenChange}
      onOpenEvidence={checkEvidence}
      onDeleteEvidence={deleteEvidence}
    />
  );

  // The fields and blocks both kinds show alike.
  const profileButton = (
    <ProfileDocumentButton
      projectId={props.projectId}
      cardType={kind}
      cardId={card.id}
      profileDocument={card.profileDocument}
      disabled={pending}
      onChanged={props.onChanged}
      onOpenDocument={props.onOpenDocument}
    />
  );
  const nameField = (
    <Field label={t`Name`}>
      <CardTextField key={key("name", card.name)} stored={card.name ?? ""} onSave={(value) => saveField("name", value)} />
    </Field>
  );
  const statusField = (
    <Field label={t`Status`}>
      <ChoiceSelect value={choices.status} values={cardStatuses} labels={cardStatusLabels} onChange={(value) => choose("status", value)} />
    </Field>
  );
  const aliases = cardAliases(card.aliasesJson);
  const aliasesField = (wide: boolean) => (
    <Field label={t`Aliases`} wide={wide}>
      <CardTextField
        key={key("aliases", aliases)}
        stored={aliases.join("\n")}
        rows={4}
        placeholder={t`One alias per line`}
        onSave={saveAliases}
      />
    </Field>
  );
  const longText = (field: "summary" | "characteristics", rows: number, placeholder: string) => (
    <CardTextField
      key={key(field, stored[field])}
      stored={stored[field] ?? ""}
      rows={rows}
      placeholder={placeholder}
      onSave={(value) => saveField(field, value)}
    />
  );
  const mergeBlock = (
    <MergeBlock kind={kind} card={card} candidates={props.mergeCandidates} pending={pending} run={run} onChanged={props.onChanged} />
  );
  return { pending, choices, choose, remove, profileButton, nameField, statusField, aliasesField, longText, evidenceList, mergeBlock };
}

function MergeBlock<T extends EvidenceCard>({
  kind,
  card,
  candidates,
  pending,
  run,
  onChanged,
}: {
  kind: Kind;
  card: T;
  candidates: readonly T[];
  pending: boolean;
  run: ReturnType<typeof useCardWrites>["run"];
  onChanged: () => Promise<unknown> | unknown;
}) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const [choice, setChoice] = useState("");
  // A long cast's names are only laid out once the writer reaches for the list.
  const [listed, setListed] = useState(false);
  const others = useMemo(() => candidates.filter((candidate) => candidate.id !== card.id), [candidates, card.id]);
  if (others.length === 0) return null;
  const duplicate = others.find((candidate) => candidate.id === choice) ?? null;
  const merge = async () => {
    if (!duplicate) return;
    const yes = await confirm({
      title: t`Merge "${duplicate.name}" into "${card.name}"?`,
      description: t`The duplicate card is deleted after its details are merged.`,
      confirmLabel: t`Merge`,
      destructive: true,
    });
    if (!yes) return;
    const texts =
      kind === "character"
        ? { saving: t`Merging characters...`, saved: t`Merged characters`, error: t`Could not merge characters` }
        : { saving: t`Merging locations...`, saved: t`Merged locations`, error: t`Could not merge locations` };
    run(texts, () => kindRoutes[kind].merge(card.id, duplicate.id), {
      onSuccess: async () => {
        setChoice("");
        await onChanged();
      },
    });
  };
  return (
    <section className="flex flex-col gap-1 md:col-span-2">
      <span className="text-xs font-medium text-muted-foreground">
        <Trans>Merge duplicate</Trans>
      </span>
      <div className="flex gap-2">
        <select
          aria-label={t`Merge duplicate`}
          value={choice}
          onChange={(event) => setChoice(event.target.value)}
          onFocus={() => setListed(true)}
          onPointerDown={() => setListed(true)}
          className={cn(selectClasses, "flex-1")}
        >
          <option value="" disabled>
            {kind === "character" ? t`Select character` : t`Select location`}
          </option>
          {(listed || choice ? others : []).map((candidate) => (
            <option key={candidate.id} value={candidate.id}>
              {candidate.name || t`Untitled`}
            </option>
          ))}
        </select>
        <Button variant="outline" size="sm" className="h-8" disabled={pending || !duplicate} onClick={() => void merge()}>
          <MergeIcon className="size-3.5" />
          <Trans>Merge</Trans>
        </Button>
      </div>
    </section>
  );
}

export const CharacterCard = memo(function CharacterCard(props: CardProps<Character>) {
  const { card } = props;
  const { t } = useLingui();
  const { pending, choices, choose, remove, profileButton, nameField, statusField, aliasesField, longText, evidenceList, mergeBlock } =
    useEvidenceCard(props);
  return (
    <CardBox label={card.name || t`Untitled`}>
      <CardHead
        title={card.name}
        badges={
          <>
            <Badge variant="outline">{t(characterRoleLabels[choices.role])}</Badge>
            <Badge variant="secondary">{t(cardStatusLabels[choices.status])}</Badge>
          </>
        }
        line={pending ? t`Saving...` : t`Editable character card`}
        action={<CardDeleteButton label={`Delete ${card.name}`} disabled={pending} onClick={() => void remove()} />}
      />
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        {profileButton}
        {nameField}
        <Field label={t`Role`}>
          <ChoiceSelect
            value={choices.role}
            values={characterRoles}
            labels={characterRoleLabels}
            onChange={(value) => choose("role", value)}
          />
        </Field>
        {aliasesField(false)}
        <Field label="POV">
          <ChoiceSelect
            value={choices.pov}
            values={characterPovValues}
            labels={characterPovLabels}
            onChange={(value) => choose("pov", value)}
          />
        </Field>
        {statusField}
        <Field label={t`Function`} wide>
          {longText("summary", 4, t`Role in the story.`)}
        </Field>
        <Field label={t`Characteristics`} wide>
          {longText("characteristics", 4, t`Physical and psychological description.`)}
        </Field>
        {evidenceList}
        {mergeBlock}
      </div>
    </CardBox>
  );
});

export const LocationCard = memo(function LocationCard(props: CardProps<Location>) {
  const { card } = props;
  const { t } = useLingui();
  const { pending, choices, remove, profileButton, nameField, statusField, aliasesField, longText, evidenceList, mergeBlock } =
    useEvidenceCard(props);
  return (
    <CardBox label={card.name || t`Untitled`}>
      <CardHead
        title={card.name}
        badges={<Badge variant="secondary">{t(cardStatusLabels[choices.status])}</Badge>}
        line={pending ? t`Saving...` : t`Editable location card`}
        action={<CardDeleteButton label={t`Delete ${card.name}`} disabled={pending} onClick={() => void remove()} />}
      />
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        {profileButton}
        {nameField}
        {statusField}
        {aliasesField(true)}
        <Field label={t`Summary`} wide>
          {longText("summary", 5, t`No summary yet.`)}
        </Field>
        {evidenceList}
        {mergeBlock}
      </div>
    </CardBox>
  );
});
