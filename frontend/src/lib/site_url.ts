/** A page of a website given by its base address, however the slashes fall. */
export function sitePage(base: string, path: string): string {
  return base.replace(/\/+$/, "") + "/" + path.replace(/^\/+/, "");
}
