// The stylesheet chooser of the PDF dialog: none, or a file of the "Styles" folder, made new
// from the starter text or from the current settings, opened in the outside editor or shown
// in the file manager.
import { useLingui } from "@lingui/react/macro";
import { useCallback, useEffect, useState } from "react";
import { errorText } from "@/shell/bridge";
import { FieldRow, FieldSelect } from "@/shell/ui/fields";
import {
  createStylesheet,
  listStylesheets,
  openStylesheet,
  revealStylesheet,
  stylesheetLabel,
  useExportStylesheetStore,
} from "./export_stylesheet";

export type StarterKind = "empty" | "current";

export interface StylesheetPanelProps {
  open: boolean;
  starter: (kind: StarterKind) => string;
  presetName: string;
}

const NONE = "";
const NEW_EMPTY = "\u0000new-empty";
const NEW_CURRENT = "\u0000new-current";

export function StylesheetPanel({ open, starter, presetName }: StylesheetPanelProps) {
  const { t } = useLingui();
  const { stylesheet, base, setStylesheet, setBase } = useExportStylesheetStore();
  const [names, setNames] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);

  const refresh = useCallback(async () => {
    try {
      const listed = await listStylesheets();
      setNames(listed);
      const chosen = useExportStylesheetStore.getState().stylesheet;
      if (chosen !== null && !listed.includes(chosen)) setStylesheet(null);
      setError(null);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, [setStylesheet]);

  useEffect(() => {
    if (open) void refresh();
  }, [open, refresh]);

  const create = async (kind: StarterKind) => {
    try {
      const name = await createStylesheet(kind === "empty" ? "Stylesheet.css" : `${presetName}.css`, starter(kind));
      setStylesheet(name);
      setBase(kind === "empty" ? "preset" : "none");
      await refresh();
      await openStylesheet(name);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const choose = (value: string) => {
    if (value === NEW_EMPTY) void create("empty");
    else if (value === NEW_CURRENT) void create("current");
    else setStylesheet(value === NONE ? null : value);
  };
  const act = (action: () => Promise<unknown>) => () => void action().catch((failure: unknown) => setError(errorText(failure)));

  return (
    <section className="flex flex-col gap-1" data-stylesheet-panel>
      <FieldRow label={t`Stylesheet`}>
        <FieldSelect value={stylesheet ?? NONE} onFocus={() => void refresh()} onChange={(event) => choose(event.target.value)}>
          <option value={NONE}>{t`None`}</option>
          {names.map((name) => (
            <option key={name} value={name}>
              {stylesheetLabel(name)}
            </option>
          ))}
          <option disabled>──────────</option>
          <option value={NEW_EMPTY}>{t`New empty stylesheet…`}</option>
          <option value={NEW_CURRENT}>{t`New from current settings…`}</option>
        </FieldSelect>
      </FieldRow>
      {stylesheet !== null && (
        <>
          <FieldRow label={t`Read on top of`}>
            <FieldSelect value={base} onChange={(event) => setBase(event.target.value as "preset" | "none")}>
              <option value="preset">{t`The preset and its settings`}</option>
              <option value="none">{t`Nothing`}</option>
            </FieldSelect>
          </FieldRow>
          <div className="flex gap-3 px-2 text-sm">
            <button
              type="button"
              className="text-teal-700 underline-offset-2 hover:underline dark:text-teal-400"
              onClick={act(() => revealStylesheet(stylesheet))}
            >
              {t`Show in Folder`}
            </button>
            <button
              type="button"
              className="text-teal-700 underline-offset-2 hover:underline dark:text-teal-400"
              onClick={act(() => openStylesheet(stylesheet))}
            >
              {t`Open in editor`}
            </button>
          </div>
        </>
      )}
      {error && (
        <p className="px-2 text-xs text-destructive" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
