// What the last Scan of a document found: its evidence, the cards that name the document as a
// source, and, for non-fiction, its thematic area and core theme.
import { useLingui } from "@lingui/react/macro";
import type { ReactNode } from "react";
import type { Character, Id, Location, Period } from "@/api/model";
import { SectionLabel } from "@/shell/ui/rows";
import type { ScanResult } from "./scan_result";

export interface ScanSummaryViewProps {
  result: ScanResult;
  isStale: boolean;
  characters: Character[];
  locations: Location[];
  periods: Period[];
  onOpenCharacter: (id: Id) => void;
  onOpenPeriod: (id: Id) => void;
  onOpenLocation: (id: Id) => void;
}

const shownEvidence = 5;

export function ScanSummaryView({
  result,
  isStale,
  characters,
  locations,
  periods,
  onOpenCharacter,
  onOpenPeriod,
  onOpenLocation,
}: ScanSummaryViewProps) {
  const { t } = useLingui();
  const fiction = result.contentKind === "fiction" || result.contentKind === "mixed";
  const nonfiction = result.contentKind === "nonfiction" || result.contentKind === "mixed";
  return (
    <div className="flex flex-col gap-4" data-testid="scan-summary">
      {isStale && (
        <p className="rounded-md border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-[12px] text-amber-800 dark:text-amber-300">
          {t`This was written for an earlier version of the document. Scan it again to bring it up to date.`}
        </p>
      )}
      {result.evidence.length > 0 && (
        <section>
          <SectionLabel>{t`Evidence`}</SectionLabel>
          <ul className="mt-1 flex flex-col gap-1.5 border-t border-border pt-2">
            {result.evidence.slice(0, shownEvidence).map((excerpt, index) => (
              <li key={index} className="text-[12.5px] break-words">
                {excerpt}
              </li>
            ))}
          </ul>
        </section>
      )}
      {fiction && (
        <>
          <ScanItemList
            caption={t`Characters`}
            items={characters.map((card) => ({ id: card.id, name: card.name, detail: card.summary || card.characteristics }))}
            onOpen={onOpenCharacter}
          />
          <ScanItemList
            caption={t`Periods`}
            items={periods.map((card) => ({ id: card.id, name: card.name, detail: card.summary }))}
            onOpen={onOpenPeriod}
          />
          <ScanItemList
            caption={t`Locations`}
            items={locations.map((card) => ({ id: card.id, name: card.name, detail: card.summary }))}
            onOpen={onOpenLocation}
          />
        </>
      )}
      {nonfiction && (
        <section>
          <SectionLabel>{t`Nonfiction`}</SectionLabel>
          <dl className="mt-1 flex flex-col gap-1.5 border-t border-border pt-2 text-[12.5px]">
            <LabelledValue label={t`Thematic area`} value={result.nonfiction.thematicArea ?? t`Unknown`} />
            <LabelledValue label={t`Core theme`} value={result.nonfiction.coreTheme ?? t`Unknown`} />
          </dl>
        </section>
      )}
    </div>
  );
}

function LabelledValue({ label, value }: { label: ReactNode; value: ReactNode }) {
  return (
    <div>
      <dt className="text-[11px] text-muted-foreground">{label}</dt>
      <dd className="break-words">{value}</dd>
    </div>
  );
}

function ScanItemList({
  caption,
  items,
  onOpen,
}: {
  caption: string;
  items: { id: Id; name: string; detail?: string }[];
  onOpen: (id: Id) => void;
}) {
  const { t } = useLingui();
  return (
    <section>
      <SectionLabel>{caption}</SectionLabel>
      <div className="mt-1 flex flex-col divide-y divide-border border-t border-border">
        {items.length === 0 && <p className="py-2 text-[12px] text-muted-foreground">{t`Nothing saved yet.`}</p>}
        {items.map((item) => (
          <button
            key={item.id}
            type="button"
            className="flex flex-col py-2 text-left hover:bg-black/[.03] dark:hover:bg-white/[.04]"
            onClick={() => onOpen(item.id)}
          >
            <span className="text-[13px] font-medium">{item.name || "—"}</span>
            {item.detail && <span className="line-clamp-2 text-[12px] text-muted-foreground">{item.detail}</span>}
          </button>
        ))}
      </div>
    </section>
  );
}
