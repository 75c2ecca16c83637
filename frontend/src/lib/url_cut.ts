const longestShown = 80;

/** A URL as a tab row shows it: whole up to 80 characters, else 79 and "…". */
export function cutURL(url: string): string {
  // Counted in characters, so a cut never splits a surrogate pair.
  const characters = Array.from(url);
  if (characters.length <= longestShown) return url;
  return characters.slice(0, longestShown - 1).join("") + "…";
}
