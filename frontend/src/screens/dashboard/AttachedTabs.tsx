import { useEffect, useState } from "preact/hooks";
import { startPolling } from "../../lib/polling";
import { cutURL } from "../../lib/url_cut";
import { service } from "../../service/methods";
import type { TabInfo } from "../../service/records";

const pollMs = 2000;

/** Shown only while connected: polling starts with it and stops when it goes. */
export function AttachedTabs() {
  const [tabs, setTabs] = useState<TabInfo[]>([]);
  useEffect(() => startPolling(() => service.Tabs().catch(() => []), setTabs, pollMs), []);

  return (
    <section class="section" aria-labelledby="tabs-heading">
      <h2 id="tabs-heading">Attached Tabs</h2>
      {tabs.length === 0 ? (
        <p class="empty">No tabs attached yet.</p>
      ) : (
        <ul class="rows">
          {tabs.map((tab) => (
            <li key={tab.Prefix}>
              <button
                type="button"
                class="row row--button"
                onClick={() => void service.ActivateTab(tab.Prefix).catch(() => {})}
              >
                <span class="row__main">
                  <span class="tab-title">{tab.Title || "(untitled)"}</span>
                  <span class="tab-url" title={tab.URL}>
                    {cutURL(tab.URL)}
                  </span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
