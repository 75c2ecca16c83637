import { useStore } from "../lib/store";
import { dismissNotice, noticeStore } from "../state/notices";

export function NoticeList() {
  const notices = useStore(noticeStore);
  return (
    <div class="notices">
      {notices.map((notice) => (
        <div
          key={notice.id}
          class={`notice notice--${notice.kind}`}
          role={notice.kind === "error" ? "alert" : "status"}
        >
          <div class="notice__body">
            {notice.title && <strong class="notice__title">{notice.title}</strong>}
            <span class="notice__text">{notice.text}</span>
          </div>
          <button type="button" class="notice__close" aria-label="Close" onClick={() => dismissNotice(notice.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
