// The editing view's toolbar row: the three surface buttons, Undo and Redo of the shared history,
// the find toggle, focus mode and the writing preferences.
import { Code, FileText, Focus, Redo2, Search, SlidersHorizontal, Type, Undo2, type LucideIcon } from "lucide-react";
import type { MessageId } from "@/i18n/catalogs";
import { useT } from "@/i18n/locale_provider";
import { Button, cn } from "@/shell/ui";
import type { Surface } from "../editing/surface_switch";

const surfaceButtons: { mode: Surface; label: MessageId; name: MessageId; Icon: LucideIcon }[] = [
  { mode: "formatted", label: "AVTSmL", name: "3rcbha", Icon: Type },
  { mode: "hybrid", label: "3zq25c", name: "Z2hVSb", Icon: Code },
  { mode: "markup", label: "gruhvX", name: "setyY0", Icon: FileText },
];

export interface EditorToolbarProps {
  className: string;
  surface: Surface;
  onSwitch(surface: Surface): void;
  canUndo: boolean;
  canRedo: boolean;
  onHistory(direction: "undo" | "redo"): void;
  findOpen: boolean;
  onToggleFind(): void;
  /** Absent in focus mode and where the workspace has none. */
  onFocusMode?: () => void;
  onOpenPreferences(): void;
}

export function EditorToolbar(props: EditorToolbarProps) {
  const t = useT();
  const { surface } = props;
  return (
    <div className={cn("relative items-center justify-between gap-2 px-6 py-2", props.className)}>
      <div className="flex items-center gap-1" role="group">
        {surfaceButtons.map(({ mode, label, name, Icon }) => (
          <Button
            key={mode}
            variant={surface === mode ? "secondary" : "ghost"}
            size="sm"
            aria-label={t(label)}
            aria-pressed={surface === mode}
            onClick={() => props.onSwitch(mode)}
          >
            <Icon aria-hidden />
            {surface === mode ? <span className="hidden md:inline">{t(name)}</span> : null}
          </Button>
        ))}
      </div>
      <div className="flex items-center gap-1">
        <Button variant="ghost" size="icon-sm" aria-label={t("9uI_rE")} title={t("9uI_rE")} disabled={!props.canUndo} onClick={() => props.onHistory("undo")}>
          <Undo2 aria-hidden />
        </Button>
        <Button variant="ghost" size="icon-sm" aria-label={t("H3oH0g")} title={t("H3oH0g")} disabled={!props.canRedo} onClick={() => props.onHistory("redo")}>
          <Redo2 aria-hidden />
        </Button>
        <Button
          variant={props.findOpen ? "secondary" : "ghost"}
          size="icon-sm"
          aria-label={t("MVxpbf")}
          title={t("MVxpbf")}
          aria-pressed={props.findOpen}
          onClick={props.onToggleFind}
        >
          <Search aria-hidden />
        </Button>
        {props.onFocusMode ? (
          <Button variant="ghost" size="icon-sm" aria-label={t("ynYwHn")} title={t("ynYwHn")} onClick={props.onFocusMode}>
            <Focus aria-hidden />
          </Button>
        ) : null}
        <Button variant="ghost" size="icon-sm" aria-label={t("NPQlZj")} title={t("NPQlZj")} onClick={props.onOpenPreferences}>
          <SlidersHorizontal aria-hidden />
        </Button>
      </div>
      <div aria-hidden className="pointer-events-none absolute inset-x-0 top-full h-10 bg-gradient-to-b from-background to-transparent" />
    </div>
  );
}
