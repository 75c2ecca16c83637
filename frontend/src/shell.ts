// What the page asks of the desktop around it: opening web addresses,
// choosing a folder, writing the clipboard.
//
// The native window provides `window.ovrinHost` before the page's scripts run:
//
//   interface OvrinHost {
//     // Opens url in the user's default browser.
//     openURL(url: string): void;
//     // Shows the system's folder dialog with this title, starting at start
//     // (may be empty); resolves to the chosen folder, or null when cancelled.
//     chooseFolder(title: string, start: string): Promise<string | null>;
//     // Puts text on the system clipboard.
//     copyText(text: string): Promise<void>;
//   }
//
// In a plain browser there is no host: addresses open in a new tab, and the
// folder's text field is the only way to choose one.

export interface OvrinHost {
  openURL(url: string): void;
  chooseFolder(title: string, start: string): Promise<string | null>;
  copyText(text: string): Promise<void>;
}

declare global {
  interface Window {
    ovrinHost?: OvrinHost;
  }
}

export function openURL(url: string): void {
  if (window.ovrinHost) window.ovrinHost.openURL(url);
  else window.open(url, "_blank", "noopener,noreferrer");
}

export function canChooseFolder(): boolean {
  return window.ovrinHost !== undefined;
}

export async function chooseFolder(title: string, start: string): Promise<string | null> {
  return window.ovrinHost ? window.ovrinHost.chooseFolder(title, start) : null;
}

export async function copyText(text: string): Promise<void> {
  if (window.ovrinHost) return window.ovrinHost.copyText(text);
  if (navigator.clipboard?.writeText) {
    try {
      return await navigator.clipboard.writeText(text);
    } catch {
      // Refused (no secure context, no permission): try the old way.
    }
  }
  copyWithSelection(text);
}

function copyWithSelection(text: string): void {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  const copied = document.execCommand("copy");
  area.remove();
  if (!copied) throw new Error("Could not copy to the clipboard");
}
