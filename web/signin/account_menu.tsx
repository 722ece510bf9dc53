// Who is signed in, the account pages and signing out. The menu opens upward from its avatar
// button (it sits in the sidebar's bottom bar) and is drawn into the document body so that no
// scrolling column clips it.

import { LogOut, Settings, type LucideIcon } from "lucide-react";
import {
  Children,
  isValidElement,
  useEffect,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type ReactElement,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { useLingui } from "@lingui/react/macro";
import { openExternal } from "@/shell/bridge";
import { isUsablePublishableKey, profileInitials } from "./account_rules";
import { accountPagesOrigin, signInPublishableKey } from "./config";
import { getUserProfile, signOut, type UserProfile } from "./session";

/** The web sign-in SDK is configured for this build. */
export const signInConfigured = true;

export interface AccountActionProps {
  label: ReactNode;
  labelIcon?: LucideIcon;
  onClick: () => void;
}

/** An extra entry of the menu, listed between "Manage account" and "Sign out". */
function Action(_props: AccountActionProps): null {
  return null;
}

/** Holds `Action` elements; they are found at any depth. */
function MenuItems({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

function collectActions(children: ReactNode): AccountActionProps[] {
  const actions: AccountActionProps[] = [];
  Children.forEach(children, (child) => {
    if (!isValidElement(child)) return;
    const element = child as ReactElement<{ children?: ReactNode } & AccountActionProps>;
    if (element.type === Action) actions.push(element.props);
    else actions.push(...collectActions(element.props.children));
  });
  return actions;
}

function Avatar({ profile, size }: { profile: UserProfile | null; size: number }) {
  const [failedPicture, setFailedPicture] = useState<string | null>(null);
  const picture = profile?.picture ?? null;
  // A picture that failed shows the initials until the address changes.
  const showPicture = picture !== null && picture !== "" && picture !== failedPicture;
  return (
    <span
      style={{ width: size, height: size }}
      className="flex shrink-0 items-center justify-center overflow-hidden rounded-full border border-primary/50 bg-muted text-[11px] font-semibold"
    >
      {showPicture ? (
        <img src={picture} alt="" className="size-full object-cover" onError={() => setFailedPicture(picture)} />
      ) : (
        profileInitials(profile)
      )}
    </span>
  );
}

interface Anchor {
  left: number;
  bottom: number;
}

export function AccountMenu({ children }: { children?: ReactNode }) {
  const { t } = useLingui();
  const [profile, setProfile] = useState<UserProfile | null>(null);
  const [anchor, setAnchor] = useState<Anchor | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const open = anchor !== null;

  useEffect(() => {
    let mounted = true;
    getUserProfile().then(
      (answer) => mounted && setProfile(answer),
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, []);

  useEffect(() => {
    if (!open) return;
    const closeOutside = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (button.current?.contains(target) || menu.current?.contains(target))) return;
      setAnchor(null);
    };
    document.addEventListener("click", closeOutside, true);
    return () => document.removeEventListener("click", closeOutside, true);
  }, [open]);

  const toggle = (event: ReactMouseEvent<HTMLButtonElement>) => {
    event.stopPropagation();
    if (open) {
      setAnchor(null);
      return;
    }
    const rect = event.currentTarget.getBoundingClientRect();
    setAnchor({ left: rect.left, bottom: window.innerHeight - rect.top + 8 });
  };

  const close = () => setAnchor(null);
  const entries: Array<AccountActionProps & { key: string }> = [
    {
      key: "manage",
      label: t`Manage account`,
      labelIcon: Settings,
      onClick: () => void openExternal(`${accountPagesOrigin}/user`),
    },
    ...collectActions(children).map((action, index) => ({ ...action, key: `extra-${index}` })),
    {
      key: "sign-out",
      label: t`Sign out`,
      labelIcon: LogOut,
      // The reload starts again at checking; with the keychain item gone it ends signed out.
      onClick: () => void signOut().finally(() => window.location.reload()),
    },
  ];

  return (
    <>
      <button
        ref={button}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={profile?.name || profile?.email || t`Signed in`}
        onClick={toggle}
        className="rounded-full outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
      >
        <Avatar profile={profile} size={32} />
      </button>
      {open &&
        createPortal(
          <div
            ref={menu}
            role="menu"
            style={{ left: anchor.left, bottom: anchor.bottom }}
            className="fixed z-[300] w-[19.5rem] overflow-hidden rounded-xl border bg-paper shadow-2xl"
          >
            <div className="flex items-center gap-3 px-3 py-3">
              <Avatar profile={profile} size={36} />
              <div className="min-w-0">
                <p className="truncate text-[13.5px] font-medium">{profile?.name || t`Signed in`}</p>
                {profile?.email && <p className="truncate text-xs text-muted-foreground">{profile.email}</p>}
              </div>
            </div>
            <div className="divide-y border-t">
              {entries.map(({ key, label, labelIcon: Icon, onClick }) => (
                <button
                  key={key}
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    close();
                    onClick();
                  }}
                  className="flex w-full items-center gap-2.5 px-3 py-2.5 text-left text-[13.5px] hover:bg-muted"
                >
                  {Icon && <Icon aria-hidden className="size-4 text-muted-foreground" />}
                  {label}
                </button>
              ))}
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}

AccountMenu.MenuItems = MenuItems;
AccountMenu.Action = Action;

/** The account menu, when this build's sign-in SDK key can be used; nothing otherwise. */
export function AccountMenuButton() {
  return isUsablePublishableKey(signInPublishableKey) ? <AccountMenu /> : null;
}
