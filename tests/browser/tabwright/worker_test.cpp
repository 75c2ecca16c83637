/*
 * Checks what happens to operations handed to a tab: they run one at a time, and a caller gets an
 * answer even when its deadline passes, the tab closes or the browser dies. Tests that need a busy
 * worker use Gate, whose operation signals that it has started and then stays until released, so
 * that what is enqueued next has to wait behind it. The demo mode test goes through a relay and
 * judges each step by the commands recorded there. The last test compares this process's thread
 * and descriptor counts before and after repeated connects and closes.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "browser/browser_fixture.h"
#include "browser/devtools_relay.h"
#include "browser/tabwright/snapshot_ids.h"
#include "devtools/json_fields.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tabwright/browser/connection_errors.h"
#include "support/error_text.h"
#include "tabwright/mcp/verbs/element_verbs.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin::test {
namespace {

using namespace std::chrono_literals;

class WorkerTest : public TabwrightTest {};

// An operation that holds the worker until released, or until its context ends.
struct Gate {
  // Set when the held operation starts. A promise can be set just once, so one Gate serves one run
  // of one operation.
  std::promise<void> entered;
  std::promise<void> open;
  // Must stay below open, since members are initialised in the order they are declared and this
  // one is built from it.
  std::shared_future<void> opened = open.get_future().share();

  // The returned function keeps a pointer to this Gate, so the Gate must outlive the job. The
  // tests declare it before the std::async future, whose destructor waits for the call to return.
  std::function<Result<std::string>(const Context&)> Hold() {
    return [this](const Context& ctx) -> Result<std::string> {
      entered.set_value();
      // Waits in slices of 10ms so that it notices both ways out: the release ends the loop, and
      // an ended context is seen at the next slice.
      while (opened.wait_for(10ms) != std::future_status::ready) {
        if (auto err = ctx.Err()) return fail(*err);
      }
      return std::string("held");
    };
  }
};

TEST_F(WorkerTest, OperationsOnOneTabRunOneAfterTheOther) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  std::atomic<int> running = 0;
  std::atomic<bool> overlapped = false;
  auto op = [&](const Context& ctx) -> Result<std::string> {
    // The first operation raises the count from 0 to 1 and passes. A second one entering during
    // the first one's 100ms sleep would raise it to 2 and set the flag.
    if (++running > 1) overlapped = true;
    (void)ctx.Sleep(100ms);
    --running;
    return std::string("done");
  };
  {
    // The jthreads join when this scope ends, so all four callers are done before overlapped is
    // read.
    std::vector<std::jthread> callers;
    for (int i = 0; i < 4; ++i) {
      // An error becomes "failed", so a call that never ran its operation can't pass unnoticed.
      callers.emplace_back([&] { EXPECT_EQ(tab->Enqueue(ctx(), op).value_or("failed"), "done"); });
    }
  }
  EXPECT_FALSE(overlapped);
}

TEST_F(WorkerTest, AJobWhoseDeadlinePassedWhileQueuedDoesNotRun) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  Gate gate;
  auto first = std::async(std::launch::async, [&] { return tab->Enqueue(ctx(), gate.Hold()); });
  // Without this wait the second job could reach the worker first and run, and there would be no
  // queue to expire in.
  gate.entered.get_future().wait();
  std::atomic<bool> ran = false;
  auto [short_ctx, cancel] = withTimeout(ctx(), 100ms);
  // The gate stays shut during this call, so the call can return only because its own 100ms ran
  // out.
  auto late = tab->Enqueue(short_ctx, [&](const Context&) -> Result<std::string> {
    ran = true;
    return std::string();
  });
  ASSERT_FALSE(late);
  EXPECT_TRUE(is<DeadlineExceeded>(late.error()));
  // Opened only after the late call has returned, so the worker was still held when that call's
  // deadline passed.
  gate.open.set_value();
  EXPECT_EQ(first.get().value_or(""), "held");
  // Once a later job has run, the expired one has been passed over.
  EXPECT_TRUE(mcp::eval(ctx(), *tab, "1"));
  EXPECT_FALSE(ran);
}

TEST_F(WorkerTest, ClosingTheTabReleasesRunningAndWaitingCallers) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  Gate gate;
  auto running = std::async(std::launch::async, [&] { return tab->Enqueue(ctx(), gate.Hold()); });
  gate.entered.get_future().wait();
  auto waiting = std::async(std::launch::async, [&] { return mcp::eval(ctx(), *tab, "1"); });
  std::this_thread::sleep_for(50ms);  // lets the second caller queue; correct either way
  // Nothing opens the gate in this test, so the held operation can end only through its context.
  // Its caller must then be told that the tab closed, as must the one still waiting.
  auto closed = browser().CloseTab(ctx(), tab->ID());
  EXPECT_TRUE(closed) << closed.error().Message();
  EXPECT_EQ(test::errorText(running.get()), "tab closed");
  EXPECT_EQ(test::errorText(waiting.get()), "tab closed");
  // A call made after the close gets the same answer as those it interrupted.
  EXPECT_EQ(test::errorText(mcp::eval(ctx(), *tab, "1")), "tab closed");
}

TEST_F(WorkerTest, ABlockedRequestDuringAnOperationBecomesItsError) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  // The operation itself returns "ok"; the policy error set while it ran must take the place of
  // that result.
  auto blocked = tab->Enqueue(ctx(), [&](const Context&) -> Result<std::string> {
    tab->Interception().SetPolicyErr(Error("request blocked by policy"));
    return std::string("ok");
  });
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().Message(), "request blocked by policy");
  // One blocked between operations is dropped when the next one starts.
  tab->Interception().SetPolicyErr(Error("stale"));
  // Success is the check here: had the stale error been kept, this call would have failed with it.
  EXPECT_TRUE(mcp::eval(ctx(), *tab, "1"));
}

TEST_F(WorkerTest, ABrowserThatDiesMidOperationGivesAConnectionError) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  auto pending = std::async(std::launch::async,
                            [&] { return mcp::eval(ctx(), *tab, "new Promise(resolve => setTimeout(resolve, 60000))"); });
  // Gives the evaluation time to reach the page. Its promise takes 60 seconds to resolve, so it is
  // still pending when the browser is killed.
  std::this_thread::sleep_for(300ms);
  chromium().Kill();
  auto out = pending.get();
  ASSERT_FALSE(out);
  EXPECT_TRUE(is<browser::ConnectionError>(out.error())) << out.error().Message();
  // The connection counts as lost from its end on, before anyone closes it.
  EXPECT_FALSE(browser().IsConnected());
  // A request to the browser as a whole, made after the loss, must fail with the same kind of
  // error as the one that was interrupted.
  auto version = browser().Version(ctx());
  ASSERT_FALSE(version);
  EXPECT_TRUE(is<browser::ConnectionError>(version.error()));
  (void)browser().Close();
  EXPECT_FALSE(browser().IsConnected());
}

// In demo mode a tab comes to the front before each action, once and ahead
// of the action's own commands, and activate does it once; evaluating,
// reading and screenshots never do, nor anything with demo mode off.
TEST_F(WorkerTest, DemoModeBringsTheTabForwardBeforeEveryActionButActivate) {
  settings()->Update([](config::Config& config) { config.demoMode = true; });
  auto started = startRelay();
  ASSERT_TRUE(started);
  const auto& relay = *started;
  auto relayed = relayedBrowser(relay);
  auto dir = TempDir::Create("ovrin-demo");
  ASSERT_TRUE(dir);
  const auto attachment = (dir->Path() / "notes.txt").string();
  std::ofstream(attachment) << "notes";

  browser::TabPtr tab;
  std::string page;
  // Looks the element up in page at the moment of the call. The steps call it inside their own
  // functions, so it sees the snapshot taken by an earlier step and not the empty string present
  // when the table is built.
  const auto id = [&](std::string_view element) { return idOf(page, element); };
  struct Step {
    std::string name;
    std::function<std::string()> run;  // its error, or <ok>
    std::size_t activations;
  };
  // The order matters: the first step fills the tab that the others use, forward needs the back
  // before it, and the snapshot comes after the navigations and before the first step that looks
  // up an element.
  const Step steps[] = {
      {"open a tab",
       [&] {
         auto opened = relayed->OpenTab(ctx(), url("/actions/form.html"));
         if (opened) tab = opened->first;
         return test::errorText(opened);
       },
       1},
      {"open", [&] { return test::errorText(tab->Open(ctx(), url("/actions/form.html"))); }, 1},
      {"back", [&] { return test::errorText(mcp::back(ctx(), *tab)); }, 1},
      {"forward", [&] { return test::errorText(mcp::forward(ctx(), *tab)); }, 1},
      {"reload", [&] { return test::errorText(mcp::reload(ctx(), *tab)); }, 1},
      {"wait", [&] { return test::errorText(mcp::wait(ctx(), *tab, "10ms")); }, 1},
      {"scroll", [&] { return test::errorText(mcp::scroll(ctx(), *tab, 100)); }, 1},
      {"scroll a page", [&] { return test::errorText(mcp::scrollPage(ctx(), *tab, true)); }, 1},
      {"snapshot",
       [&] {
         auto text = tab->Snapshot(ctx(), snapshot::SnapshotDefault, {});
         page = text.value_or("");
         return test::errorText(text);
       },
       0},
      {"click", [&] { return test::errorText(mcp::click(ctx(), *tab, id(R"(button "Search")"))); }, 1},
      {"hover", [&] { return test::errorText(mcp::hover(ctx(), *tab, id(R"(textbox "Name")"))); }, 1},
      {"type", [&] { return test::errorText(mcp::type(ctx(), *tab, id(R"(textbox "Name")"), "demo")); }, 1},
      {"select", [&] { return test::errorText(mcp::select(ctx(), *tab, id(R"(combobox "Country")"), "France")); }, 1},
      {"upload", [&] { return test::errorText(mcp::upload(ctx(), *tab, id(R"(button "Attachment")"), {attachment})); }, 1},
      {"key", [&] { return test::errorText(mcp::key(ctx(), *tab, "Escape")); }, 1},
      {"activate", [&] { return test::errorText(tab->Activate(ctx())); }, 1},
      {"eval", [&] { return test::errorText(mcp::eval(ctx(), *tab, "1")); }, 0},
      {"screenshot", [&] { return test::errorText(mcp::screenshot(ctx(), *tab, {})); }, 0},
      {"markdown", [&] { return test::errorText(tab->Extract(ctx(), false, {})); }, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Marks where this step's commands begin, so that those of earlier steps are not counted
    // again.
    const auto before = relay.Commands().size();
    // Stops at the first failing step, because later ones depend on the tab, history and page that
    // it leaves.
    ASSERT_EQ(step.run(), "<ok>");
    const auto sent = relay.Commands(before);
    // Counts activations of this tab only. For the first step, tab has been set by the run above,
    // so its target is known by now.
    const auto activations = std::ranges::count_if(sent, [&](const RelayedCommand& command) {
      return command.method == "Target.activateTarget" && devtools::stringField(command.params, "targetId") == tab->TargetID();
    });
    EXPECT_EQ(static_cast<std::size_t>(activations), step.activations);
    // A new tab is made before it can be brought forward; an existing one
    // is brought forward once it is known not to show one of Ovrin's pages
    // (and the tabs it opened so far are noted).
    if (step.activations == 1 && step.name != "open a tab") {
      const auto first = std::ranges::find_if(sent, [](const RelayedCommand& command) {
        return command.method != "Page.getFrameTree" && command.method != "Target.getTargetInfo" &&
               command.method != "Target.getTargets";
      });
      ASSERT_NE(first, sent.end());
      EXPECT_EQ(first->method, "Target.activateTarget");
      // At least one of the lookups skipped above must come before the activation. With a lookup,
      // then the activation, then the action, first is at index 1 and passes; at index 0 the check
      // was left out.
      EXPECT_NE(first, sent.begin());
    }
  }

  settings()->Update([](config::Config& config) { config.demoMode = false; });
  const auto before = relay.Commands().size();
  ASSERT_TRUE(mcp::click(ctx(), *tab, id(R"(button "Search")")));
  for (const auto& command : relay.Commands(before)) EXPECT_NE(command.method, "Target.activateTarget");
}

// Counts "." and ".." too, and for /proc/self/fd the descriptor that opendir itself holds. These
// extras are in every count alike, so comparing two counts stays valid. A directory that can't be
// opened counts as 0.
std::size_t entriesIn(const char* dir) {
  std::size_t count = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

TEST_F(WorkerTest, ConnectAndCloseCyclesLeaveNoThreadOrDescriptorBehind) {
  // The baselines are taken with the connection closed, the same state in which each cycle below
  // ends.
  ASSERT_TRUE(browser().Close());
  auto threads = entriesIn("/proc/self/task");
  auto fds = entriesIn("/proc/self/fd");
  // Blank tabs: pages from the fixture server would leave the browser's
  // keep-alive connections to it open in this process.
  auto blank = [&] { return browser().OpenTab(ctx(), "about:blank").value().first; };
  // Three cycles, so that something left behind each time adds up. Each covers a tab closed on its
  // own and one still open when the browser connection closes.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(browser().Connect(ctx()));
    auto tab = blank();
    EXPECT_TRUE(mcp::eval(ctx(), *tab, "1"));
    ASSERT_TRUE(tab->Close(ctx()));
    tab.reset();
    auto kept = blank();
    EXPECT_TRUE(mcp::eval(ctx(), *kept, "2"));
    kept.reset();
    ASSERT_TRUE(browser().Close());
  }
  // Polled, as threads and descriptors may take a moment to go. Fewer than before is fine, hence
  // <= and not equality.
  EXPECT_TRUE(waitUntil([&] { return entriesIn("/proc/self/task") <= threads; }, 10s))
      << entriesIn("/proc/self/task") << " threads, " << threads << " before";
  EXPECT_TRUE(waitUntil([&] { return entriesIn("/proc/self/fd") <= fds; }, 10s))
      << entriesIn("/proc/self/fd") << " descriptors, " << fds << " before";
  // Puts back the connection that the test closed at its start.
  ASSERT_TRUE(browser().Connect(ctx()));
}

}  // namespace
}  // namespace ovrin::test
