// A plain link to a page of the hosted service's site (help, docs). The link routing sends such
// addresses to the system browser; the router-style options other links take mean nothing here.
import type { ComponentProps } from "react";

export interface AppLinkProps extends ComponentProps<"a"> {
  href: string;
  prefetch?: boolean;
  replace?: boolean;
  scroll?: boolean;
}

export function AppLink({ prefetch: _prefetch, replace: _replace, scroll: _scroll, children, ...anchor }: AppLinkProps) {
  return <a {...anchor}>{children}</a>;
}
