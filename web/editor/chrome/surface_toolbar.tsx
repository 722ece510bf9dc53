// The editing view's toolbar row: the three surface buttons, Undo and Redo of the shared history,
// the find toggle, the Scan (a menu with the chat in the narrow layout), focus mode and the
// writing preferences.
import { Code, FileText, Focus, Redo2, ScanText, Search, SlidersHorizontal, Type, Undo2, type LucideIcon } from "lucide-react";
import { msg } from "@lingui/core/macro";
import { useLingui } from "@lingui/react/macro";
import type { MessageDescriptor } from "@lingui/core";
import { Button, cn } from "@/shell/ui";
import type { Surface } from "../editing/surface_switch";
import { AssistantActionsMenu } from "./assistant_actions_menu";

const surfaceButtons: { mode: Surface; label: MessageDescriptor; name: MessageDescriptor; Icon: LucideIcon }[] = [
  { mode: "formatted", label: msg`Formatted view`, name: msg`Formatted`, Icon: Type },
  { mode: "hybrid", label: msg`Hybrid view`, name: msg`Hybrid`, Icon: Code },
  { mode: "markup", label: msg`Markup view`, name: msg`Markup`, Icon: FileText },
];

export interface SurfaceToolbarProps {
  className: string;
  surface: Surface;
  onSwitch(surface: Surface): void;
  canUndo: boolean;
  canRedo: boolean;
  onHistory(direction: "undo" | "redo"): void;
  findOpen: boolean;
  onToggleFind(): void;
  /** Absent where nothing takes a Scan. */
  onScan?: () => void;
  onAsk?: () => void;
  /** Absent in focus mode and where the workspace has none. */
  onFocusMode?: () => void;
  onOpenPreferences(): void;
}

export function SurfaceToolbar(props: SurfaceToolbarProps) {
  const { t } = useLingui();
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
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label={t`Undo`}
          title={t`Undo`}
          disabled={!props.canUndo}
          onClick={() => props.onHistory("undo")}
        >
          <Undo2 aria-hidden />
        </Button>
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label={t`Redo`}
          title={t`Redo`}
          disabled={!props.canRedo}
          onClick={() => props.onHistory("redo")}
        >
          <Redo2 aria-hidden />
        </Button>
        <Button
          variant={props.findOpen ? "secondary" : "ghost"}
          size="icon-sm"
          aria-label={t`Find and replace`}
          title={t`Find and replace`}
          aria-pressed={props.findOpen}
          onClick={props.onToggleFind}
        >
          <Search aria-hidden />
        </Button>
        {props.onScan ? (
          <>
            <Button className="hidden md:inline-flex" variant="accent" size="sm" onClick={props.onScan}>
              <ScanText aria-hidden />
              {t`Scan`}
            </Button>
            <div className="md:hidden">
              <AssistantActionsMenu onReview={props.onScan} onAsk={props.onAsk} />
            </div>
          </>
        ) : null}
        {props.onFocusMode ? (
          <Button variant="ghost" size="icon-sm" aria-label={t`Focus mode`} title={t`Focus mode`} onClick={props.onFocusMode}>
            <Focus aria-hidden />
          </Button>
        ) : null}
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label={t`Writing preferences`}
          title={t`Writing preferences`}
          onClick={props.onOpenPreferences}
        >
          <SlidersHorizontal aria-hidden />
        </Button>
      </div>
      <div aria-hidden className="pointer-events-none absolute inset-x-0 top-full h-10 bg-gradient-to-b from-background to-transparent" />
    </div>
  );
}
