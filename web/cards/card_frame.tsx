// What every card panel is built from: the scrolling shell, the toolbar with its search and
// filter, the labelled fields, the write runner that reports to the save status, the profile
// document button, the placeholder cards and the undo notice.
import { ExternalLinkIcon, PlusIcon, SearchIcon, Undo2Icon } from "lucide-react";
import type { MessageDescriptor } from "@lingui/core";
import { createContext, useContext, useEffect, useState, useTransition, type ReactNode } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import type { DocumentNode, Id, ProfileDocumentLink } from "@/api/model";
import * as routes from "@/api/routes";
import { useConfirm } from "@/shell/confirm";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { inputClasses } from "@/shell/ui/input";

export type SaveReport = (status: "saving" | "saved" | "error", scope: "project" | "document", message: string) => void;

// The save status belongs to a floor above the cards; the workspace hands its reporter in.
const SaveReportContext = createContext<SaveReport>((status, scope, message) => {
  if (status === "error") console.error(`${scope}: ${message}`);
});
export const CardSaveReportProvider = SaveReportContext.Provider;
export const useSaveReport = (): SaveReport => useContext(SaveReportContext);

export interface CardWriteTexts {
  saving: string;
  saved: string;
  error: string;
}

/**
 * Runs a card's writes as transitions, so the card can show "Saving..." while any is pending.
 * A failed write reports its text and calls `onFailure`; it never throws into the page.
 */
export function useCardWrites(scope: "project" | "document" = "project") {
  const report = useSaveReport();
  const [pending, startTransition] = useTransition();
  const run = (
    texts: CardWriteTexts,
    write: () => Promise<unknown>,
    after: { onSuccess?: () => unknown; onFailure?: () => unknown } = {},
  ) =>
    startTransition(async () => {
      report("saving", scope, texts.saving);
      try {
        await write();
      } catch (error) {
        console.error(texts.error, error);
        report("error", scope, texts.error);
        await after.onFailure?.();
        return;
      }
      report("saved", scope, texts.saved);
      await after.onSuccess?.();
    });
  return { pending, run };
}

export interface CardRemoval {
  title: string;
  description: string;
  ids: Id[];
  texts: CardWriteTexts;
  write: () => Promise<unknown>;
  /** What else goes at once with the cards, once the user has agreed (a selection of them). */
  alsoNow?: () => void;
}

/**
 * Deletes cards once the user agrees: they leave the panel at once, and a refused delete brings
 * them back through a resync.
 */
export function useConfirmedRemoval(
  run: ReturnType<typeof useCardWrites>["run"],
  callbacks: { onOptimisticRemove: (ids: Id[]) => void; onChanged: () => unknown; onResync: () => unknown },
) {
  const { t } = useLingui();
  const confirm = useConfirm();
  return async (removal: CardRemoval) => {
    const yes = await confirm({ title: removal.title, description: removal.description, confirmLabel: t`Delete`, destructive: true });
    if (!yes) return;
    callbacks.onOptimisticRemove(removal.ids);
    removal.alsoNow?.();
    run(removal.texts, removal.write, { onSuccess: callbacks.onChanged, onFailure: callbacks.onResync });
  };
}

/**
 * Keys for a card's fields, which keep what is typed in them themselves: a key changes with the
 * stored text and with putBack, so a refused save shows the stored text again.
 */
export function useFieldKeys(cardId: Id) {
  const [revision, setRevision] = useState(0);
  return {
    key: (field: string, stored: unknown) =>
      `${cardId}:${field}:${revision}:${typeof stored === "string" ? stored : JSON.stringify(stored ?? "")}`,
    putBack: () => setRevision((count) => count + 1),
  };
}

export function CardPanelShell({ children }: { children: ReactNode }) {
  return <section className="flex h-full min-h-0 flex-1 flex-col overflow-y-auto">{children}</section>;
}

/** The desk-coloured area a panel's parts sit on, centred in one column. */
export function CardPanelArea({ children, label }: { children: ReactNode; label: string }) {
  return (
    <div aria-label={label} role="region" className="min-h-full shrink-0 bg-desk px-6 py-8">
      <div className="mx-auto flex max-w-[72rem] flex-col gap-5">{children}</div>
    </div>
  );
}

export function CardToolbar({ children }: { children: ReactNode }) {
  return <div className="flex flex-col gap-2 rounded-xl bg-card p-2 shadow-sm sm:flex-row sm:items-center">{children}</div>;
}

export function CardSearchBox({ value, onChange, placeholder }: { value: string; onChange: (value: string) => void; placeholder: string }) {
  return (
    <label className="relative flex min-w-0 flex-1 items-center">
      <SearchIcon aria-hidden className="pointer-events-none absolute left-2.5 size-4 text-muted-foreground" />
      <input
        type="search"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(event) => onChange(event.target.value)}
        className={cn(inputClasses, "h-8 pl-8")}
      />
    </label>
  );
}

export const selectClasses = cn(inputClasses, "h-8 pr-6");

/** A toolbar filter: "all" first, under the filter's own label, then one option a value. */
export function CardFilter({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: string;
  options: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
}) {
  return (
    <select aria-label={label} value={value} onChange={(event) => onChange(event.target.value)} className={cn(selectClasses, "sm:w-56")}>
      <option value="all">{label}</option>
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

export function CardDocumentFilter({
  value,
  documents,
  onChange,
}: {
  value: string;
  documents: readonly DocumentNode[];
  onChange: (value: string) => void;
}) {
  const { t } = useLingui();
  return (
    <CardFilter
      label={t`All sources`}
      value={value}
      options={documents.map((node) => ({ value: node.id, label: node.title }))}
      onChange={onChange}
    />
  );
}

export function CardBox({ children, className, label }: { children: ReactNode; className?: string; label: string }) {
  return (
    <article aria-label={label} className={cn("flex flex-col gap-4 rounded-xl border border-border bg-card p-5 shadow-sm", className)}>
      {children}
    </article>
  );
}

export function CardHead({ title, badges, line, action }: { title?: ReactNode; badges: ReactNode; line: ReactNode; action: ReactNode }) {
  return (
    <header className="flex items-start gap-3">
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        {title !== undefined && <h2 className="truncate text-lg font-semibold">{title}</h2>}
        <div className="flex flex-wrap gap-1.5">{badges}</div>
        <p className="text-xs text-muted-foreground">{line}</p>
      </div>
      {action}
    </header>
  );
}

export function EmptyBox({ children }: { children: ReactNode }) {
  return <p className="rounded-xl border border-dashed border-border p-6 text-center text-sm text-muted-foreground">{children}</p>;
}

export function Field({
  label,
  children,
  wide = false,
  extra,
}: {
  label: ReactNode;
  children: ReactNode;
  wide?: boolean;
  extra?: ReactNode;
}) {
  return (
    <label className={cn("flex min-w-0 flex-col gap-1", wide && "md:col-span-2")}>
      <span className="flex items-center justify-between text-xs font-medium text-muted-foreground">
        <span>{label}</span>
        {extra}
      </span>
      {children}
    </label>
  );
}

export const textAreaClasses = cn(inputClasses, "resize-y py-2");

/** A card's text, saved when it loses the focus: a text area when it has rows, else one line. */
export function CardTextField({
  stored,
  rows,
  placeholder,
  onEdit,
  onSave,
}: {
  stored: string;
  rows?: number;
  placeholder?: string;
  onEdit?: (value: string) => void;
  onSave: (value: string) => void;
}) {
  const common = {
    defaultValue: stored,
    placeholder,
    onChange: onEdit && ((event: { target: { value: string } }) => onEdit(event.target.value)),
    onBlur: (event: { target: { value: string } }) => onSave(event.target.value),
  };
  return rows ? (
    <textarea rows={rows} {...common} className={textAreaClasses} />
  ) : (
    <input {...common} className={cn(inputClasses, "h-8")} />
  );
}

/** A select of one vocabulary: its values in their order, each under its label. */
export function ChoiceSelect<T extends string>({
  value,
  values,
  labels,
  onChange,
}: {
  value: T;
  values: readonly T[];
  labels: Record<T, MessageDescriptor>;
  onChange: (value: T) => void;
}) {
  const { t } = useLingui();
  return (
    <select value={value} onChange={(event) => onChange(event.target.value as T)} className={selectClasses}>
      {values.map((choice) => (
        <option key={choice} value={choice}>
          {t(labels[choice])}
        </option>
      ))}
    </select>
  );
}

/** The Delete button in a card's head, off while one of the card's writes runs. */
export function CardDeleteButton({ label, disabled, onClick }: { label: string; disabled: boolean; onClick: () => void }) {
  return (
    <Button variant="ghost" size="sm" aria-label={label} disabled={disabled} onClick={onClick}>
      <Trans>Delete</Trans>
    </Button>
  );
}

export function ProfileDocumentButton({
  cardType,
  cardId,
  profileDocument,
  disabled,
  onChanged,
  onOpenDocument,
}: {
  projectId: Id;
  cardType: "character" | "location" | "charter" | "source";
  cardId: Id;
  profileDocument: ProfileDocumentLink | null | undefined;
  disabled?: boolean;
  onChanged: () => Promise<unknown> | unknown;
  onOpenDocument: (documentId: Id, parentId?: Id | null) => void;
}) {
  const { t } = useLingui();
  const report = useSaveReport();
  const [busy, setBusy] = useState(false);
  if (profileDocument) {
    return (
      <Button
        size="sm"
        className="w-fit md:col-span-2"
        disabled={disabled}
        onClick={() => onOpenDocument(profileDocument.id, profileDocument.parentId)}
      >
        <ExternalLinkIcon className="size-3.5" />
        <Trans>Open profile document</Trans>
      </Button>
    );
  }
  const create = async () => {
    setBusy(true);
    report("saving", "document", t`Creating profile document...`);
    try {
      const created = await routes.createCardProfileDocument({ cardType, cardId });
      await onChanged();
      report("saved", "document", t`Created profile document`);
      onOpenDocument(created.documentId, created.parentId);
    } catch (error) {
      console.error("Could not create profile document", error);
      report("error", "document", t`Could not create profile document`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button size="sm" className="w-fit md:col-span-2" disabled={disabled || busy} onClick={() => void create()}>
      <PlusIcon className="size-3.5" />
      <Trans>Create profile document</Trans>
    </Button>
  );
}

export function PendingCardSkeletons({ count }: { count: number }) {
  if (count <= 0) return null;
  return (
    <>
      {Array.from({ length: count }, (_, i) => (
        <div key={`pending-card-${i}`} aria-hidden className="flex flex-col gap-2 rounded-xl border border-dashed border-border p-5">
          <div className="h-4 w-2/3 rounded bg-foreground/10" />
          <div className="flex gap-2">
            <div className="h-3 w-12 rounded-full bg-foreground/10" />
            <div className="h-3 w-12 rounded-full bg-foreground/10" />
          </div>
        </div>
      ))}
    </>
  );
}

export interface UndoNotice {
  key: number;
  label: string;
  undo: () => Promise<void>;
}

export const transientNoticeMs = 6_000;

export function TransientNotice({ notice, onDismiss }: { notice: UndoNotice | null; onDismiss: () => void }) {
  const [undoing, setUndoing] = useState(false);
  useEffect(() => {
    setUndoing(false);
    if (!notice) return;
    const timer = window.setTimeout(onDismiss, transientNoticeMs);
    return () => window.clearTimeout(timer);
  }, [notice, onDismiss]);
  if (!notice) return null;
  return (
    <div
      role="status"
      className="fixed bottom-4 left-1/2 z-[100] flex max-w-[min(36rem,90vw)] -translate-x-1/2 items-center gap-3 rounded-lg bg-foreground px-4 py-2 text-sm text-background shadow-lg"
    >
      <span className="min-w-0 truncate">{notice.label}</span>
      <Button
        size="sm"
        variant="secondary"
        disabled={undoing}
        onClick={async () => {
          setUndoing(true);
          try {
            await notice.undo();
          } catch (error) {
            console.error("Could not undo", error);
          } finally {
            onDismiss();
          }
        }}
      >
        <Undo2Icon className="size-3.5" />
        <Trans>Undo</Trans>
      </Button>
    </div>
  );
}
