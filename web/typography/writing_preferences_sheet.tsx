// The side panel in which the writer edits the writing preferences. Every control writes its
// field at once; there is no apply or cancel step, so closing the panel loses nothing.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { msg } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import type { MessageDescriptor } from "@lingui/core";
import {
  DividedList,
  FieldButton,
  FieldRow,
  FieldSelect,
  ScrollEdgeFade,
  SectionLabel,
  Sheet,
  SheetContent,
  SheetDescription,
  SheetHeader,
  SheetTitle,
  useScrollEdges,
} from "@/shell/ui";
import { openFontPanel } from "./font_panel";
import { parseFontFamilyList, replacePrimaryFontFamily } from "./font_stack";
import { useWorkspaceLayoutStore } from "./workspace_layout";
import {
  defaultWritingPreferences,
  fontPresetLabels,
  fontPresets,
  markupPasteModeLabels,
  markupPasteModes,
  paragraphStyleLabels,
  paragraphStyles,
  resolveEditorFontFamily,
  useWritingPreferencesStore,
  type WritingPreferences,
} from "./writing_preferences";

/** An integer as it is, any other number with two decimals, then the unit. */
export function formatPreferenceValue(value: number, suffix = ""): string {
  return `${Number.isInteger(value) ? String(value) : value.toFixed(2)}${suffix}`;
}

/** The indent in force: a stored value that is not a finite number counts as the default. */
export function effectiveIndent(indent: unknown): number {
  return typeof indent === "number" && Number.isFinite(indent) ? indent : defaultWritingPreferences.paragraphIndent;
}

// Fixed text, the same in every interface language.
const SAMPLE_PARAGRAPHS = [
  "Daruvad attraversò la pagina con passo leggero. Quorvel teneva il filo senza disturbare.",
  "Un secondo paragrafo mostra il rientro mentre regoli lo stile di lettura.",
];

export interface WritingPreferencesSheetProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function WritingPreferencesSheet({ open, onOpenChange }: WritingPreferencesSheetProps) {
  const { t } = useLingui();
  const preferences = useWritingPreferencesStore();
  const { setPreference, resetPreferences } = preferences;
  const resetWidths = useWorkspaceLayoutStore((state) => state.resetWidths);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const edges = useScrollEdges(scroller);
  const indent = effectiveIndent(preferences.paragraphIndent);
  const isBook = preferences.paragraphStyle === "book";

  const pickFamily = (family: string) => {
    const current = useWritingPreferencesStore.getState().customFontFamily;
    setPreference("customFontFamily", replacePrimaryFontFamily(current, family));
  };

  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent side="right" className="w-[24rem] gap-0 border-0 bg-paper p-0 shadow-[0_28px_80px_-24px_rgb(0_0_0/0.38)] sm:max-w-md">
        <SheetHeader>
          <SectionLabel>
            <Trans>Editor</Trans>
          </SectionLabel>
          <SheetTitle className="text-[17px] font-semibold leading-6">
            <Trans>Writing Preferences</Trans>
          </SheetTitle>
          <SheetDescription className="text-xs leading-[1.5]">
            <Trans>Local display settings for the formatted editor.</Trans>
          </SheetDescription>
        </SheetHeader>
        <div ref={setScroller} className="h-full space-y-5 overflow-auto px-2 pb-5">
          <ScrollEdgeFade edge="top" visible={edges.top} />
          <PreferenceSection>
            <PreferenceSelectRow label={t`Font family`} field="fontPreset" values={fontPresets} labels={fontPresetLabels} />
            {preferences.fontPreset === "custom" && <FontPickerRow stack={preferences.customFontFamily} onPick={pickFamily} />}
            <PreferenceRangeRow label={t`Font size`} field="fontSize" min={14} max={40} step={1} suffix="px" />
            <PreferenceRangeRow label={t`Line height`} field="lineHeight" min={1.25} max={2.25} step={0.05} />
          </PreferenceSection>
          <PreferenceSection label={msg`Page`}>
            <PreferenceRangeRow label={t`Column width`} field="columnWidth" min={45} max={100} step={1} suffix="%" />
            <PreferenceRangeRow label={t`Max text width`} field="maxTextWidth" min={480} max={980} step={10} suffix="px" />
          </PreferenceSection>
          <PreferenceSection label={msg`Paragraphs`}>
            <PreferenceSelectRow label={t`Paragraph style`} field="paragraphStyle" values={paragraphStyles} labels={paragraphStyleLabels} />
            {isBook && (
              <PreferenceRangeRow
                label={t`Paragraph indent`}
                field="paragraphIndent"
                value={indent}
                min={0.5}
                max={3}
                step={0.05}
                suffix="em"
              />
            )}
            <PreferenceSelectRow label={t`Markup paste`} field="markupPasteMode" values={markupPasteModes} labels={markupPasteModeLabels} />
            <p className="px-3 py-2 text-[11px] leading-4 text-muted-foreground/70">
              <Trans>Use paragraphs for drafts pasted from Word, Ulysses and similar apps.</Trans>
            </p>
          </PreferenceSection>
          <PreferenceSection label={msg`Guides`}>
            <PreferenceToggleRow label={t`Show paragraph numbers`} field="showParagraphNumbers" />
            <PreferenceToggleRow label={t`Show spaces`} field="showSpaces" />
            <PreferenceToggleRow label={t`Show paragraph and line endings`} field="showBlockEndMarks" />
          </PreferenceSection>
          <PreferenceSection label={msg`Preview`}>
            <div
              data-testid="writing-preview"
              className="px-3 py-2 text-foreground"
              style={{
                fontFamily: resolveEditorFontFamily(preferences),
                fontSize: `${preferences.fontSize}px`,
                lineHeight: preferences.lineHeight,
              }}
            >
              {SAMPLE_PARAGRAPHS.map((text) => (
                <p key={text} style={{ textIndent: isBook ? `${indent}em` : 0 }}>
                  {text}
                </p>
              ))}
            </div>
          </PreferenceSection>
          <ScrollEdgeFade edge="bottom" visible={edges.bottom} />
        </div>
        <div className="flex items-center justify-between gap-3 px-3 pt-1">
          <FieldButton onClick={resetWidths}>
            <Trans>Reset workspace widths</Trans>
          </FieldButton>
          <FieldButton tone="destructive" onClick={resetPreferences}>
            <Trans>Reset preferences</Trans>
          </FieldButton>
        </div>
      </SheetContent>
    </Sheet>
  );
}

function PreferenceSection({ label, children }: { label?: MessageDescriptor; children: ReactNode }) {
  const { t } = useLingui();
  return (
    <section>
      {label && <SectionLabel className="px-3 pb-1 pt-3">{t(label)}</SectionLabel>}
      <DividedList>{children}</DividedList>
    </section>
  );
}

type ChoiceField = "fontPreset" | "paragraphStyle" | "markupPasteMode";

interface PreferenceSelectRowProps<K extends ChoiceField> {
  label: string;
  field: K;
  values: readonly WritingPreferences[K][];
  labels: Record<WritingPreferences[K], MessageDescriptor>;
}

function PreferenceSelectRow<K extends ChoiceField>({ label, field, values, labels }: PreferenceSelectRowProps<K>) {
  const { t } = useLingui();
  const value = useWritingPreferencesStore((state) => state[field]);
  const setPreference = useWritingPreferencesStore((state) => state.setPreference);
  return (
    <FieldRow label={label} plain>
      <FieldSelect value={value} onChange={(event) => setPreference(field, event.target.value as WritingPreferences[K])}>
        {values.map((choice) => (
          <option key={choice} value={choice}>
            {t(labels[choice])}
          </option>
        ))}
      </FieldSelect>
    </FieldRow>
  );
}

type NumberField = { [K in keyof WritingPreferences]: WritingPreferences[K] extends number ? K : never }[keyof WritingPreferences];
type FlagField = { [K in keyof WritingPreferences]: WritingPreferences[K] extends boolean ? K : never }[keyof WritingPreferences];

interface PreferenceRangeRowProps {
  label: string;
  field: NumberField;
  /** The value to show when it differs from the stored one (the indent's default). */
  value?: number;
  min: number;
  max: number;
  step: number;
  suffix?: string;
}

function PreferenceRangeRow({ label, field, value, min, max, step, suffix = "" }: PreferenceRangeRowProps) {
  const stored = useWritingPreferencesStore((state) => state[field]);
  const setPreference = useWritingPreferencesStore((state) => state.setPreference);
  const shown = value ?? stored;
  return (
    <FieldRow label={label} plain>
      <span className="shrink-0 text-[13px] font-medium tabular-nums text-foreground">{formatPreferenceValue(shown, suffix)}</span>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={shown}
        onChange={(event) => setPreference(field, Number(event.target.value))}
        className="h-1 w-[7.5rem] shrink-0 accent-teal-600 dark:accent-teal-400"
      />
    </FieldRow>
  );
}

function PreferenceToggleRow({ label, field }: { label: string; field: FlagField }) {
  const checked = useWritingPreferencesStore((state) => state[field]);
  const setPreference = useWritingPreferencesStore((state) => state.setPreference);
  return (
    <FieldRow label={label} wideLabel className="cursor-pointer">
      <input
        type="checkbox"
        checked={checked}
        onChange={(event) => setPreference(field, event.target.checked)}
        className="size-3.5 accent-teal-600 dark:accent-teal-400"
      />
    </FieldRow>
  );
}

export interface FontPickerRowProps {
  /** A CSS font-family list. */
  stack: string;
  /** Called with each family picked in the system Fonts panel. */
  onPick: (family: string) => void;
}

/**
 * Shows the stack's first installed family and opens the desktop's font chooser on it; each
 * family picked there reaches onPick. Opening it again replaces the row's earlier
 * subscription, so a pick is heard once.
 */
export function FontPickerRow({ stack, onPick }: FontPickerRowProps) {
  const family = parseFontFamilyList(stack)[0];
  const stopListening = useRef<(() => void) | null>(null);
  const latestOnPick = useRef(onPick);
  useEffect(() => {
    latestOnPick.current = onPick;
  }, [onPick]);
  useEffect(() => () => stopListening.current?.(), []);
  const browse = () => {
    stopListening.current?.();
    stopListening.current = openFontPanel(family ?? "", (picked) => latestOnPick.current(picked));
  };
  return (
    <div className="flex items-center gap-3 px-2 py-1.5">
      {family ? (
        <span className="min-w-0 flex-1 truncate text-[17px] leading-7 text-foreground" style={{ fontFamily: stack }} title={family}>
          {family}
        </span>
      ) : (
        <span className="min-w-0 flex-1 truncate text-[13px] text-muted-foreground">
          <Trans>No font chosen</Trans>
        </span>
      )}
      <FieldButton tone="primary" onClick={browse}>
        <Trans>Browse…</Trans>
      </FieldButton>
    </div>
  );
}
