import { NoticeList } from "../components/NoticeList";
import { useStore } from "../lib/store";
import { appStore } from "../state/app";
import { MainLayout } from "./main/MainLayout";
import { SetupScreen } from "./setup/SetupScreen";
import { SignInScreen } from "./sign_in/SignInScreen";

/** Nothing until start-up has finished; then sign-in, setup or the main layout. */
export function App() {
  const { ready, signedIn, setupCompleted } = useStore(appStore);
  return (
    <>
      {ready && (!signedIn ? <SignInScreen /> : !setupCompleted ? <SetupScreen /> : <MainLayout />)}
      <NoticeList />
    </>
  );
}
