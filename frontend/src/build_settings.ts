import { sitePage } from "./lib/site_url";

// The websites this build links to, fixed when it was built.

export function accountWebsitePage(path: string): string {
  return sitePage(__OVRIN_ACCOUNT_WEBSITE__, path);
}

export function docsWebsitePage(path: string): string {
  return sitePage(__OVRIN_DOCS_WEBSITE__, path);
}
