import { MonitorIcon, MoonIcon, SunIcon, type LucideIcon } from "lucide-react";
import type { MessageId } from "@/i18n/catalogs";
import { useT } from "@/i18n/locale_provider";
import type { ThemeMode } from "../theme_store";
import { cn } from "./cn";

const modes: { mode: ThemeMode; icon: LucideIcon; label: MessageId }[] = [
  { mode: "light", icon: SunIcon, label: "s_fVw5" /* Light mode */ },
  { mode: "dark", icon: MoonIcon, label: "yB1YpA" /* Dark mode */ },
  { mode: "system", icon: MonitorIcon, label: "nnD_if" /* System theme */ },
];

export function ThemeModeToggle({
  themeMode,
  onThemeModeChange,
  className,
}: {
  themeMode: ThemeMode;
  onThemeModeChange: (mode: ThemeMode) => void;
  className?: string;
}) {
  const t = useT();
  return (
    <div
      role="group"
      aria-label={t("TmaAfv" /* Theme mode */)}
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
