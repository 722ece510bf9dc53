import { MonitorIcon, MoonIcon, SunIcon, type LucideIcon } from "lucide-react";
import { msg } from "@lingui/core/macro";
import { useLingui } from "@lingui/react/macro";
import type { MessageDescriptor } from "@lingui/core";
import type { ThemeMode } from "../theme_store";
import { Button } from "./button";
import { cn } from "./cn";

const modes: { mode: ThemeMode; icon: LucideIcon; label: MessageDescriptor }[] = [
  { mode: "light", icon: SunIcon, label: msg`Light mode` },
  { mode: "dark", icon: MoonIcon, label: msg`Dark mode` },
  { mode: "system", icon: MonitorIcon, label: msg`System theme` },
];

interface ThemeControlProps {
  themeMode: ThemeMode;
  onThemeModeChange: (mode: ThemeMode) => void;
  className?: string;
}

export function ThemeModeToggle({ themeMode, onThemeModeChange, className }: ThemeControlProps) {
  const { t } = useLingui();
  return (
    <div
      role="group"
      aria-label={t`Theme mode`}
      className={cn("ml-auto inline-flex items-center gap-0.5 rounded-full bg-black/[.05] p-0.5 dark:bg-white/[.07]", className)}
    >
      {modes.map(({ mode, icon: Icon, label }) => {
        const pressed = mode === themeMode;
        const text = t(label);
        return (
          <button
            key={mode}
            type="button"
            aria-label={text}
            title={text}
            aria-pressed={pressed}
            onClick={() => onThemeModeChange(mode)}
            className={cn(
              "inline-flex size-7 items-center justify-center rounded-full text-muted-foreground transition-colors hover:text-foreground",
              pressed && "bg-background text-foreground shadow-sm",
            )}
          >
            <Icon className="size-3.5" />
          </button>
        );
      })}
    </div>
  );
}

const cycle: { mode: ThemeMode; icon: LucideIcon; name: string }[] = [
  { mode: "light", icon: SunIcon, name: "Light" },
  { mode: "dark", icon: MoonIcon, name: "Dark" },
  { mode: "system", icon: MonitorIcon, name: "System" },
];

/**
 * One button where a row of three does not fit: it shows the mode in force and moves on to
 * the next at each click. Its label is fixed English, not a catalog message.
 */
export function ThemeCycleButton({ themeMode, onThemeModeChange, className }: ThemeControlProps) {
  const at = Math.max(
    0,
    cycle.findIndex((entry) => entry.mode === themeMode),
  );
  const current = cycle[at];
  const next = cycle[(at + 1) % cycle.length];
  const label = `Theme: ${current.name}. Switch to ${next.name}`;
  const Icon = current.icon;
  return (
    <Button variant="ghost" size="icon" aria-label={label} title={label} onClick={() => onThemeModeChange(next.mode)} className={className}>
      <Icon className="size-4" />
    </Button>
  );
}
