import { useStore } from "../../lib/store";
import { appStore } from "../../state/app";
import { AttachedTabs } from "./AttachedTabs";
import { ConnectionSection } from "./ConnectionSection";
import { GetStarted } from "./GetStarted";

export function Dashboard() {
  const { connected } = useStore(appStore);
  if (!connected) return <GetStarted />;
  return (
    <div class="page">
      <h1 class="page__title">Dashboard</h1>
      <ConnectionSection />
      <AttachedTabs />
    </div>
  );
}
