import type { JSX } from "preact";
import { createStore, useStore } from "./lib/store";

// Routes live in the address's path; the server answers every route with
// the page, so reloading or opening one directly works.

const pathStore = createStore(window.location.pathname);

export function startRouter(): void {
  window.addEventListener("popstate", () => pathStore.set(window.location.pathname));
}

export function navigate(path: string, options: { replace?: boolean } = {}): void {
  if (options.replace) window.history.replaceState(null, "", path);
  else window.history.pushState(null, "", path);
  pathStore.set(path);
}

export function usePath(): string {
  return useStore(pathStore);
}

type LinkProps = JSX.HTMLAttributes<HTMLAnchorElement> & { href: string };

/** An ordinary link that changes the route without loading the page again. */
export function Link({ href, onClick, ...rest }: LinkProps) {
  const follow = (event: JSX.TargetedMouseEvent<HTMLAnchorElement>) => {
    onClick?.(event);
    const modified = event.metaKey || event.ctrlKey || event.shiftKey || event.altKey || event.button !== 0;
    if (event.defaultPrevented || modified) return;
    event.preventDefault();
    navigate(href);
  };
  return <a href={href} onClick={follow} {...rest} />;
}
