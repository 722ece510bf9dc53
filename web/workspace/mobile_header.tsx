// The narrow layout's header: the sidebar and the editorial desk do not fit beside the editor,
// so each waits in a sheet that a header button slides in, and the project's tabs are reached
// from a small switcher instead of the sidebar.
import { ChevronDownIcon, HouseIcon, MenuIcon, PanelRightOpenIcon } from "lucide-react";
import type { ReactNode } from "react";
import type { MessageDescriptor } from "@lingui/core";
import { msg } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import type { Project } from "@/api/model";
import { ProductLogo } from "@/shell/product_logo";
import { isInsideSignInUi } from "@/shell/sign_in_sdk";
import type { ThemeMode } from "@/shell/theme_store";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/shell/ui/dropdown_menu";
import { Sheet, SheetContent, SheetTitle, SheetTrigger } from "@/shell/ui/sheet";
import { ThemeCycleButton } from "@/shell/ui/theme_mode_toggle";
import { cardKindTable } from "./document_tree";
import { projectTabs, type BriefState, type ProjectTab, type SelectionMode } from "./selection";

const tabLabels: Record<ProjectTab, MessageDescriptor> = {
  brief: msg`Brief`,
  ...(Object.fromEntries(cardKindTable.map((row) => [row.tab, row.label])) as Record<Exclude<ProjectTab, "brief">, MessageDescriptor>),
};

export const projectTabLabel = (tab: ProjectTab): MessageDescriptor => tabLabels[tab];

export function ProjectTabBadge({ project, tab, briefState }: { project: Project; tab: ProjectTab; briefState: BriefState }) {
  if (tab === "brief") {
    return (
      <span
        aria-hidden
        data-brief-state={briefState}
        className={cn(
          "size-2.5 shrink-0 rounded-full",
          briefState === "final" ? "bg-emerald-500" : briefState === "draft" ? "bg-amber-500" : "bg-muted-foreground/30",
        )}
      />
    );
  }
  const listKey = cardKindTable.find((row) => row.tab === tab)!.listKey;
  return <span className="shrink-0 rounded-full bg-muted px-1.5 text-[10px] leading-4 tabular-nums">{project[listKey].length}</span>;
}

export interface MobileProjectSwitcherProps {
  project: Project | null;
  selectionMode: SelectionMode;
  projectTab: ProjectTab;
  briefState: BriefState;
  onHome: () => void;
  onOpenTab: (tab: ProjectTab) => void;
}

export function MobileProjectSwitcher({ project, selectionMode, projectTab, briefState, onHome, onOpenTab }: MobileProjectSwitcherProps) {
  const { t } = useLingui();
  if (!project) {
    return (
      <span className="truncate px-2 text-sm text-muted-foreground">
        <Trans>No project</Trans>
      </span>
    );
  }
  const active = selectionMode === "project" ? projectTab : null;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="sm" data-testid="mobile-project-switcher" className="min-w-0">
          {active ? <ProjectTabBadge project={project} tab={active} briefState={briefState} /> : <HouseIcon className="size-4" />}
          <span className="truncate">{active ? t(projectTabLabel(active)) : t`Project`}</span>
          <ChevronDownIcon className="size-3.5 text-muted-foreground" />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        {active && (
          <DropdownMenuItem onSelect={onHome}>
            <HouseIcon />
            <Trans>Project</Trans>
          </DropdownMenuItem>
        )}
        {projectTabs
          .filter((tab) => tab !== active)
          .map((tab) => (
            <DropdownMenuItem key={tab} onSelect={() => onOpenTab(tab)}>
              <ProjectTabBadge project={project} tab={tab} briefState={briefState} />
              {t(projectTabLabel(tab))}
            </DropdownMenuItem>
          ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export interface MobileHeaderProps {
  /** Hidden, not unmounted, while the on-screen keyboard is up: an open sheet stays as it was. */
  hidden: boolean;
  projectsOpen: boolean;
  onProjectsOpenChange: (open: boolean) => void;
  deskOpen: boolean;
  onDeskOpenChange: (open: boolean) => void;
  sidebar: ReactNode;
  desk: ReactNode;
  switcher: ReactNode;
  themeMode: ThemeMode;
  onThemeModeChange: (mode: ThemeMode) => void;
}

// The account menu and the sign-in SDK's widgets open in portals outside the sheet; a press in
// one of them is not a press beside the sheet.
const keepOpenForSignIn = (event: { target: EventTarget | null; preventDefault: () => void }) => {
  if (isInsideSignInUi(event.target)) event.preventDefault();
};

export function MobileHeader(props: MobileHeaderProps) {
  const { t } = useLingui();
  return (
    <header
      data-window-drag-region
      data-testid="mobile-header"
      className={cn("flex h-12 shrink-0 items-center gap-1 border-b border-border px-2", props.hidden && "hidden")}
    >
      <Sheet open={props.projectsOpen} onOpenChange={props.onProjectsOpenChange}>
        <SheetTrigger asChild>
          <Button variant="ghost" size="icon" aria-label={t`Projects`} title={t`Projects`}>
            <MenuIcon className="size-4" />
          </Button>
        </SheetTrigger>
        <SheetContent
          side="left"
          showCloseButton={false}
          aria-describedby={undefined}
          onPointerDownOutside={keepOpenForSignIn}
          onFocusOutside={keepOpenForSignIn}
          className="w-[88vw] max-w-none gap-0 overflow-hidden sm:max-w-none"
        >
          <SheetTitle className="sr-only">
            <Trans>Projects and documents</Trans>
          </SheetTitle>
          {props.sidebar}
        </SheetContent>
      </Sheet>
      <div className="flex min-w-0 flex-1 items-center gap-2">
        <ProductLogo className="size-5" decorative />
        <div className="min-w-0 leading-tight">
          <p className="truncate text-sm font-semibold">Quorvel</p>
          <p className="truncate text-[11px] text-muted-foreground">
            <Trans>Write quietly.</Trans>
          </p>
        </div>
      </div>
      {props.switcher}
      <ThemeCycleButton themeMode={props.themeMode} onThemeModeChange={props.onThemeModeChange} />
      <Sheet open={props.deskOpen} onOpenChange={props.onDeskOpenChange}>
        <SheetTrigger asChild>
          <Button variant="ghost" size="icon" aria-label={t`Editorial Desk`} title={t`Editorial Desk`}>
            <PanelRightOpenIcon className="size-4" />
          </Button>
        </SheetTrigger>
        <SheetContent side="right" aria-describedby={undefined} className="w-[90vw] max-w-none gap-0 overflow-hidden pt-12 sm:max-w-none">
          <SheetTitle className="sr-only">
            <Trans>Editorial Desk</Trans>
          </SheetTitle>
          <div data-testid="mobile-desk-sheet" className="min-h-0 flex-1">
            {props.desk}
          </div>
        </SheetContent>
      </Sheet>
    </header>
  );
}
