/**
 * Whether a side-bar entry is highlighted: the route is its path or lies
 * below it. The dashboard ("/") matches only itself, or it would match all.
 */
export function isNavActive(route: string, path: string): boolean {
  if (path === "/") return route === "/";
  return route === path || route.startsWith(path + "/");
}
